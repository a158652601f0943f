// `vqhost gui`: a plug-in's editor in a host window, with the audio thread
// running, driven by the command line or by a person.
#pragma once

#include "host/CommandLine.h"

namespace vqhost {

class PluginLibrary;

// Opens the editor in the host style asked for, waits for its first paint,
// takes the screenshot, plays the pointer actions through XTest and the
// automation on the audio thread, closes and reopens, then keeps running for
// --duration ms (500 by default) when anything was scripted, else until the
// window is closed. Returns the exit status.
int RunGuiCommand(CommandLine const& line, PluginLibrary& library);

}  // namespace vqhost
