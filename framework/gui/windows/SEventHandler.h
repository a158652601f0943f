// One event type's list of listeners.
#pragma once

#include <cstddef>
#include <vector>

namespace vorn::gui {

class SControl;

class SEventHandler {
public:
    SEventHandler() = default;

    // Appends a control not yet in the list (null is ignored); returns its index,
    // or -1 for null.
    int RegisterControl(SControl* control);
    // Removes the first entry equal to control, keeping the order of the rest.
    void UnRegisterControl(SControl* control);

    // The list is read again at every step of a delivery, so a listener added
    // during delivery receives the record too.
    std::size_t Count() const { return listeners.size(); }
    SControl* Listener(std::size_t index) const { return listeners[index]; }

    std::vector<SControl*> listeners;  // not owned, registration order, no duplicates
    int type = -1;
    bool handled = false;
};

}  // namespace vorn::gui
