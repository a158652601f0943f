// From an X key event to its key symbol, and from the key symbol to the
// toolkit's key code and key class.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

class SKeyTranslation {
public:
    struct Key {
        int code;
        int keyClass;
        // The input flag a modifier key switches (MOUSE_SHIFT, MOUSE_CONTROL,
        // MOUSE_ALT), or -1 for every other key.
        int modifierFlag;
    };

    // Any thread; no X call.
    static Key Translate(unsigned long keySymbol);

    // The thread that reads the event's connection. The key symbol
    // XLookupString gives for the event (Shift and the layout applied; no
    // compose state), 0 when none.
    static unsigned long LookUp(XKeyEvent* event);

    // Any thread; no X call. The modifier bits (1 Shift, 2 Control, 4 Alt) of a control's
    // input flags, indexed by the mouse-state codes.
    static int Modifiers(bool const* flags);
};

}  // namespace vorn::gui
