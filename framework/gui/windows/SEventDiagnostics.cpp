/*
 * Returns string literals, which callers must neither free nor modify; the input functions ignore
 * their arguments.
 */
#include "framework/gui/windows/SEventDiagnostics.h"

namespace vorn::gui {

char const* SWindowEventType(int type) { return type == 16 ? "Eventtype: CreateNotify" : "Eventtype: (unknown)"; }

void SendKey(int, char, bool) {}

void SendText(int, char*) {}

void SendMouse(int, int, int, int, int) {}

}  // namespace vorn::gui
