// `vqhost run`: drive a plug-in like a host's audio thread.
#pragma once

#include "host/CommandLine.h"

namespace vqhost {

class PluginLibrary;

// Reads the --midi-file and --load-chunk inputs into line.run. Returns 0, or
// kExitNoInput after a message on stderr.
int ReadRunInputs(CommandLine& line);

// Runs, prints the report on stdout, writes the output files. Returns the
// exit status.
int RunRunCommand(CommandLine const& line, PluginLibrary& library);

}  // namespace vqhost
