// One entry of a window's child list.
#pragma once

namespace vorn::gui {

class SControl;

struct SWindowID {
    SControl* control = nullptr;  // owned by the window
    unsigned int id = 0;
};

}  // namespace vorn::gui
