/*
 * Turns X key events into the toolkit's key codes in two steps: LookUp takes the key symbol out of
 * the event, and Translate turns that symbol into code, key class and modifier flag through a
 * fixed table and two symbol ranges. Modifiers stands apart from this path and packs a control's
 * input flags into modifier bits. Nothing here keeps state between calls.
 */
#include "framework/gui/widgets/SKeyTranslation.h"

#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SKeyCodes.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vorn::gui {
namespace {

struct Row {
    // Compared for equality, so the left, right or keypad twin of a key needs a row of its own.
    unsigned long symbol;
    int code;
    int keyClass;
    int modifierFlag;
};

// Keys with a code of their own; everything else is its key symbol.
Row const kRows[] = {
    {XK_Return, KEY_ENTER, KEYCLASS_SPECIAL, -1},
    {XK_KP_Enter, KEY_ENTER, KEYCLASS_SPECIAL, -1},
    {XK_Escape, KEY_ESCAPE, KEYCLASS_SPECIAL, -1},
    {XK_Tab, KEY_TAB, KEYCLASS_SPECIAL, -1},
    {XK_KP_Tab, KEY_TAB, KEYCLASS_SPECIAL, -1},
    {XK_BackSpace, KEY_BACKSPACE, KEYCLASS_SPECIAL, -1},
    {XK_Delete, KEY_DELETE, KEYCLASS_SPECIAL, -1},
    {XK_KP_Delete, KEY_DELETE, KEYCLASS_SPECIAL, -1},
    {XK_Insert, KEY_INSERT, KEYCLASS_SPECIAL, -1},
    {XK_KP_Insert, KEY_INSERT, KEYCLASS_SPECIAL, -1},
    {XK_Up, KEY_UP, KEYCLASS_SPECIAL, -1},
    {XK_KP_Up, KEY_UP, KEYCLASS_SPECIAL, -1},
    {XK_Down, KEY_DOWN, KEYCLASS_SPECIAL, -1},
    {XK_KP_Down, KEY_DOWN, KEYCLASS_SPECIAL, -1},
    {XK_Left, KEY_LEFT, KEYCLASS_SPECIAL, -1},
    {XK_KP_Left, KEY_LEFT, KEYCLASS_SPECIAL, -1},
    {XK_Right, KEY_RIGHT, KEYCLASS_SPECIAL, -1},
    {XK_KP_Right, KEY_RIGHT, KEYCLASS_SPECIAL, -1},
    {XK_Prior, KEY_PAGE_UP, KEYCLASS_SPECIAL, -1},
    {XK_KP_Prior, KEY_PAGE_UP, KEYCLASS_SPECIAL, -1},
    {XK_Next, KEY_PAGE_DOWN, KEYCLASS_SPECIAL, -1},
    {XK_KP_Next, KEY_PAGE_DOWN, KEYCLASS_SPECIAL, -1},
    {XK_Home, KEY_HOME, KEYCLASS_SPECIAL, -1},
    {XK_KP_Home, KEY_HOME, KEYCLASS_SPECIAL, -1},
    {XK_End, KEY_END, KEYCLASS_SPECIAL, -1},
    {XK_KP_End, KEY_END, KEYCLASS_SPECIAL, -1},
    {XK_Caps_Lock, KEY_CAPS_LOCK, KEYCLASS_SPECIAL, -1},
    {XK_Print, KEY_PRINT, KEYCLASS_SPECIAL, -1},
    {XK_Pause, KEY_PAUSE, KEYCLASS_SPECIAL, -1},
    {XK_Break, KEY_PAUSE, KEYCLASS_SPECIAL, -1},
    {XK_Shift_L, KEY_SHIFT, KEYCLASS_MODIFIER, MOUSE_SHIFT},
    {XK_Shift_R, KEY_SHIFT, KEYCLASS_MODIFIER, MOUSE_SHIFT},
    {XK_Control_L, KEY_CONTROL, KEYCLASS_MODIFIER, MOUSE_CONTROL},
    {XK_Control_R, KEY_CONTROL, KEYCLASS_MODIFIER, MOUSE_CONTROL},
    {XK_Alt_L, KEY_ALT, KEYCLASS_MODIFIER, MOUSE_ALT},
    {XK_Alt_R, KEY_ALT, KEYCLASS_MODIFIER, MOUSE_ALT},
    {XK_KP_Space, ' ', KEYCLASS_CHARACTER, -1},
    {XK_KP_Equal, '=', KEYCLASS_CHARACTER, -1},
};

bool InFunctionKeyRange(unsigned long symbol)
{
    return (symbol >= XK_F1 && symbol <= XK_F24) || (symbol >= XK_KP_F1 && symbol <= XK_KP_F4);
}

// KP_Multiply to KP_9 are contiguous and map onto the ASCII characters * to 9.
bool InKeypadCharacterRange(unsigned long symbol) { return symbol >= XK_KP_Multiply && symbol <= XK_KP_9; }

}  // namespace

// The first match wins: table, function keys, keypad characters, then the symbol itself. A symbol
// of 0 ends in the last case as code 0 of class KEYCLASS_CHARACTER; KEY_ENTER is 0 as well, so a
// caller must compare the class too.
SKeyTranslation::Key SKeyTranslation::Translate(unsigned long keySymbol)
{
    for (Row const& row : kRows)
        if (row.symbol == keySymbol) return Key{row.code, row.keyClass, row.modifierFlag};
    if (InFunctionKeyRange(keySymbol)) return Key{static_cast<int>(keySymbol), KEYCLASS_FUNCTION, -1};
    // XK_KP_5 lies 11 above XK_KP_Multiply and '*' is 42, so it becomes 53, the character '5'.
    if (InKeypadCharacterRange(keySymbol))
        return Key{static_cast<int>('*' + (keySymbol - XK_KP_Multiply)), KEYCLASS_CHARACTER, -1};
    return Key{static_cast<int>(keySymbol), KEYCLASS_CHARACTER, -1};
}

unsigned long SKeyTranslation::LookUp(XKeyEvent* event)
{
    // XLookupString writes the typed characters here; they are dropped and only the symbol is
    // kept.
    char text[20];
    KeySym symbol = 0;
    XLookupString(event, text, sizeof text, &symbol, nullptr);
    return symbol;
}

int SKeyTranslation::Modifiers(bool const* flags)
{
    // Each bit is added at most once, so the sum equals a bitwise or: Shift and Alt held give 1 +
    // 4 = 5.
    return (flags[MOUSE_ALT] ? KEYMOD_ALT : 0) + (flags[MOUSE_CONTROL] ? KEYMOD_CONTROL : 0) +
        (flags[MOUSE_SHIFT] ? KEYMOD_SHIFT : 0);
}

}  // namespace vorn::gui
