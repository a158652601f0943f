// Diagnostics and input stubs of the toolkit; nothing in the plug-in calls them.
#pragma once

namespace vorn::gui {

// "Eventtype: CreateNotify" for X event type 16, "Eventtype: (unknown)" otherwise.
char const* SWindowEventType(int type);

// Synthetic input is not offered: these do nothing.
void SendKey(int window, char key, bool pressed);
void SendText(int window, char* text);
void SendMouse(int window, int x, int y, int button, int state);

}  // namespace vorn::gui
