// The process-wide X display connections. Every X request of the framework
// goes to ActiveDisplay(): the host's display once an editor was opened with
// one, else the library's own connection opened at load.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace vorn::gui {

// Loading thread, before any other Xlib call: makes Xlib safe for the
// editor and idle threads that share the connections later.
void InitThreads();

// Loading thread: opens the library's own connection from "DISPLAY" (else
// ":0.0"). Returns false, with the error line on stderr, when it fails.
bool OpenLibraryDisplay();
// Unloading thread.
void CloseLibraryDisplay();

// The thread that opens a connection for a thread of the library: makes Xlib
// load the helper library it otherwise loads the first time a process makes a
// bitmap, puts an image into one or makes a cursor. Loading takes the dynamic
// loader's lock, which the unload step holds while it joins the library's
// threads, so none of them may be the first to do it.
void LoadXlibHelpers(_XDisplay* display);

// The library's own connection, or null.
_XDisplay* LibraryDisplay();
// The display name the library tried at load.
char const* LibraryDisplayName();

// Host's editor thread: keeps the latest non-null display a host hands over
// (a host may close its connection after an editor closes and hand over a new
// one at the next open); null leaves it as it is. Any thread may read it.
void AdoptHostDisplay(_XDisplay* display);
// The same for the display as the host passes it in a request's value
// field, so that callers outside the framework need no X type.
void AdoptHostDisplayValue(std::intptr_t value);
// Host's editor thread, when the last open editor closed: the host may close
// that connection now, so nothing may reach it through ActiveDisplay() any
// more; the next open hands over a display again.
void ReleaseHostDisplay();
_XDisplay* HostDisplay();

// The calling thread's own display (SThreadDisplay) when one is set, else the
// host's display when it gave one, else the library's own.
_XDisplay* ActiveDisplay();

// Any thread: the display ActiveDisplay() returns on this thread only (null:
// none). Threads that serve a connection of their own (the message box) set it
// through SThreadDisplay.
void SetThreadDisplay(_XDisplay* display);
_XDisplay* ThreadDisplay();

}  // namespace vorn::gui
