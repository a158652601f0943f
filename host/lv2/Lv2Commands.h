// `vqhost info`, `run` and `gui` for an LV2 plug-in (a bundle folder or a
// plug-in URI), printing what the VST 2 commands print where the formats
// agree.
#pragma once

#include "host/CommandLine.h"

namespace vqhost {

int RunLv2Info(CommandLine const& line);
int RunLv2Run(CommandLine const& line);
// The plug-in's X11 UI embedded in a host window as a suil-embedding host
// does it: the window is handed over as ui:parent, the host's GUI thread
// calls the UI's idle and tells it of control changes, and the UI's writes
// reach the audio thread at its next block.
int RunLv2Gui(CommandLine const& line);

}  // namespace vqhost
