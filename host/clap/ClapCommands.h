// `vqhost info|run|gui` for a CLAP plug-in file.
#pragma once

#include "host/CommandLine.h"

namespace vqhost::clap {

// Loads the file, runs the command, prints as the VST 2 side does (in CLAP's
// terms) and returns the exit status; a thread rule broken gives kExitThreadRule.
int RunClapCommand(CommandLine const& line);

}  // namespace vqhost::clap
