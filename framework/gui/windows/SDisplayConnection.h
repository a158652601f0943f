// The process-wide X display connections. Every X request of the framework
// goes to ActiveDisplay(): the host's display once an editor was opened with
// one, else the library's own connection opened at load.
#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

namespace vorn::gui {

// Loading thread, before any other Xlib call: makes Xlib safe for the
// editor and idle threads that share the connections later.
void InitThreads();

// How long a server may take to answer a connection before it counts as
// absent: Xlib itself would wait for it for ever.
constexpr int kServerAnswerMs = 2000;

// Any thread: XOpenDisplay(name), unless the server would keep it waiting:
// one that takes the connection (or leaves it pending) and says nothing to
// its set-up within timeoutMs gives null at once. A socket of its own asks
// first; no Xlib call is made on a server that hangs.
_XDisplay* OpenDisplayUnlessHung(char const* name, int timeoutMs = kServerAnswerMs);
// Any thread: true when the last look at this server found it hanging (and no
// later look found it answering); such a server is not asked again by callers
// that would wait for it for ever.
bool ServerSeenHanging(char const* name);

// Loading thread: opens the library's own connection from "DISPLAY" (else
// ":0.0"). Returns false, with the error line on stderr, when it fails.
bool OpenLibraryDisplay();
// The same on the named server, for a set-up after load (one thread at a
// time), silent on failure; only a server that answers is opened, so the call
// never waits for long. Returns true at once when the connection is open.
bool OpenLibraryDisplay(char const* name);
// The name of the server of a display a host passes in a request's value
// field (no request is made), or null for none.
char const* HostDisplayName(std::intptr_t value);
// Unloading thread.
void CloseLibraryDisplay();

// The step that sets up what needs a server when the library was loaded
// without one (given the display a host hands over, 0 for none); true when
// the X side is ready. The library's load-time set-up installs it.
typedef bool (*XSideSetUp)(std::intptr_t hostDisplay);
void SetXSideSetUp(XSideSetUp setUp);
// Host's editor thread, before an editor opens: runs the installed step;
// true without one (a program that opened the connection itself).
bool PrepareXSide(std::intptr_t hostDisplay);

// The thread that opens a connection for a thread of the library: makes Xlib
// load the helper library it otherwise loads the first time a process makes a
// bitmap, puts an image into one or makes a cursor. Loading takes the dynamic
// loader's lock, which the unload step holds while it joins the library's
// threads, so none of them may be the first to do it.
void LoadXlibHelpers(_XDisplay* display);

// The library's own connection, or null.
_XDisplay* LibraryDisplay();
// Any thread: the display name the library tried last (at load, or at the
// editor open that set its X side up), a copy.
std::string LibraryDisplayName();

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
