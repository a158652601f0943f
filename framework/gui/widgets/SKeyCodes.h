// The toolkit's key codes, key classes and modifier bits: what a control's
// KeyStateChanged(code, pressed, modifiers, keyClass) receives.
#pragma once

namespace vorn::gui {

// Codes of the editing and navigation keys (class KEYCLASS_SPECIAL) and of the
// modifier keys (class KEYCLASS_MODIFIER). They overlap with characters of
// class KEYCLASS_CHARACTER; the class tells them apart.
enum SKeyCode {
    KEY_ENTER = 0,
    KEY_ESCAPE = 1,
    KEY_TAB = 2,
    KEY_BACKSPACE = 3,
    KEY_DELETE = 4,
    KEY_INSERT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_LEFT = 8,
    KEY_RIGHT = 9,
    KEY_PAGE_UP = 10,
    KEY_PAGE_DOWN = 11,
    KEY_HOME = 12,
    KEY_END = 13,
    KEY_CAPS_LOCK = 14,
    KEY_PRINT = 15,
    KEY_PAUSE = 16,
    KEY_SHIFT = 17,
    KEY_CONTROL = 18,
    KEY_ALT = 19,
};

enum SKeyClass {
    KEYCLASS_CHARACTER = 0,  // the code is a character or a key symbol
    KEYCLASS_MODIFIER = 3,  // Shift, Control, Alt
    KEYCLASS_SPECIAL = 4,  // editing and navigation keys with a code above
    KEYCLASS_FUNCTION = 5,  // function keys: the code is the key symbol
};

// Modifier bits of KeyStateChanged and of the shortcut event. Not X's layout
// (the input state's key state word uses 1 shift, 4 control, 8 alt).
enum SKeyModifier {
    KEYMOD_SHIFT = 1,
    KEYMOD_CONTROL = 2,
    KEYMOD_ALT = 4,
};

}  // namespace vorn::gui
