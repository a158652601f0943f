// Messages for the user (load refusals, version warnings).
#pragma once

namespace vorn::gui {

// Any thread; returns at once. The text is also written to standard error,
// because hosts and plug-in scanners often run where nobody sees the screen.
void SInfo(char const* text, char const* title);

}  // namespace vorn::gui
