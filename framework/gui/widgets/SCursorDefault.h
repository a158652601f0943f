// The left pointer of the X cursor font, remembering whether it is defined.
#pragma once

#include "framework/gui/widgets/SCursor.h"

namespace vorn::gui {

class SCursorDefault : public SCursor {
public:
    // Editor thread: made on the current display; no window yet.
    SCursorDefault();

    void Set() override;
    void Free() override;

    bool IsActive() const { return active; }

private:
    bool active = false;
};

}  // namespace vorn::gui
