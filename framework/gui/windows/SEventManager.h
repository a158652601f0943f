// A control's switchboard: thirteen event handlers and the delivery rule.
// Every call with a type outside 0 to 12 does nothing and returns false, -1 or null.
#pragma once

#include "framework/gui/windows/SEvent.h"
#include "framework/gui/windows/SEventHandler.h"

namespace vorn::gui {

class SControl;

class SEventManager {
public:
    // Handler i gets type i, handled false.
    SEventManager();

    void EnableHandler(int type);
    void DisableHandler(int type);
    bool EventHandled(int type) const;
    SEventHandler* GetEventHandler(int type);

    // Appends listener to the type's list unless it is there; returns its index
    // (-1 for null or a bad type).
    int EnableListener(SControl* listener, int type);
    void DisableListener(SControl* listener, int type);

    // Sender's thread. Calls ParseEvent(record) of every listener of the record's
    // type in list order, the list's length read again before each step; holds
    // record->lock around each call when set. Returns the number of listeners the
    // record was given to; 0 for a null record or a bad type.
    int Deliver(SEvent* record);

private:
    SEventHandler handlers[EVENT_TYPE_COUNT];
};

}  // namespace vorn::gui
