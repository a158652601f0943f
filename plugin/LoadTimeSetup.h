// The process-wide state built when the library is loaded and freed when it
// is unloaded, shared by every instance.
#pragma once

#include "framework/system/SSystemData.h"

extern vorn::system::SSystemData sd;

// True when the library's own X display could be opened at load.
bool LibraryDisplayReady();
