// `vqhost info`: what a plug-in says about itself.
#pragma once

#include "host/CommandLine.h"

namespace vqhost {

class PluginLibrary;

// Prints the facts on stdout; returns the exit status (0, or 1 when refused).
int RunInfoCommand(CommandLine const& line, PluginLibrary& library);

}  // namespace vqhost
