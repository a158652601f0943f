// The process-wide state built when the library is loaded and freed when it
// is unloaded, shared by every instance.
#pragma once

#include "framework/system/SSystemData.h"

#include <cstdint>

extern vorn::system::SSystemData sd;

// True when the library's own X display is open (at load, or since an editor
// first opened).
bool LibraryDisplayReady();

// Host's editor thread, before an editor opens: the X side the load left out
// for want of a server (the library's connection, the monitor facts, the
// shared colours), on the server of the display the host hands over (0:
// none), else of "DISPLAY" as it is now. True when it is ready; false, with
// a line on stderr, when no server answers.
bool SetUpXSide(std::intptr_t hostDisplay);
