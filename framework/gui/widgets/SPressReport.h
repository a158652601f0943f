// What labels and image labels report for a mouse-state code: presses and
// double presses of the three buttons, as event type 3 with the button number.
#pragma once

#include "framework/gui/context/SInput.h"

namespace vorn::gui {

// 1 left, 2 middle, 3 right; 0 for every other code (releases, crossings,
// motion, wheel, capture).
inline int PressedButton(int code)
{
    switch (code) {
    case MOUSE_DOWN_LEFT:
    case MOUSE_DOUBLE_LEFT:
        return 1;
    case MOUSE_DOWN_MIDDLE:
    case MOUSE_DOUBLE_MIDDLE:
        return 2;
    case MOUSE_DOWN_RIGHT:
    case MOUSE_DOUBLE_RIGHT:
        return 3;
    default:
        return 0;
    }
}

}  // namespace vorn::gui
