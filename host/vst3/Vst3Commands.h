// `vqhost info|run|gui` for a VST 3 bundle.
#pragma once

#include "host/CommandLine.h"

namespace vqhost::vst3 {

// Loads the bundle, runs the command, prints as the other formats do (MIDI
// as a host makes it of the plug-in's events) and returns the exit status.
int RunVst3Command(CommandLine const& line);

}  // namespace vqhost::vst3
