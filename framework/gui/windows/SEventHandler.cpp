/*
 * Adds a control at most once, found by pointer in a linear search.
 */
#include "framework/gui/windows/SEventHandler.h"

#include <algorithm>

namespace vorn::gui {

int SEventHandler::RegisterControl(SControl* control)
{
    if (control == nullptr) return -1;
    auto const found = std::find(listeners.begin(), listeners.end(), control);
    if (found != listeners.end()) return static_cast<int>(found - listeners.begin());
    listeners.push_back(control);
    return static_cast<int>(listeners.size() - 1);
}

void SEventHandler::UnRegisterControl(SControl* control)
{
    auto const found = std::find(listeners.begin(), listeners.end(), control);
    // Later controls move down: removing A from A, B, C puts B at 0, so indexes RegisterControl
    // returned earlier can go stale.
    if (found != listeners.end()) listeners.erase(found);
}

}  // namespace vorn::gui
