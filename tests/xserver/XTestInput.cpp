/*
 * Sends synthetic pointer and key events to the server, which handles them like device input. The
 * constructor asks for the extension once; without it, or with a null display, pointer calls do
 * nothing and key calls return false. Movement inside a window is converted to root coordinates
 * and then takes the same path as root movement.
 */
#include "XTestInput.h"

#include <X11/extensions/XTest.h>

namespace vqtest {

XTestInput::XTestInput(Display* display) : display(display), available(false)
{
    int event = 0, error = 0, major = 0, minor = 0;
    available = display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
}

void XTestInput::MoveTo(int rootX, int rootY)
{
    if (!available) return;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
}

void XTestInput::MoveTo(Window window, int x, int y)
{
    if (!available) return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The window's position is read at this moment; if the window moves later, the pointer stays
    // at the old root position.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    MoveTo(rootX, rootY);
}

void XTestInput::Press(unsigned int button)
{
    if (!available) return;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
}

void XTestInput::Release(unsigned int button)
{
    if (!available) return;
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void XTestInput::Click(unsigned int button)
{
    Press(button);
    Release(button);
}

bool XTestInput::PressKey(KeySym symbol)
{
    // Code 0 means that no key carries the symbol, and the missing extension is folded into the
    // same case. The symbol's shift level is lost here: XK_A and XK_a usually share one keycode,
    // so a capital needs Shift pressed first.
    KeyCode const code = available ? XKeysymToKeycode(display, symbol) : 0;
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    return true;
}

bool XTestInput::ReleaseKey(KeySym symbol)
{
    KeyCode const code = available ? XKeysymToKeycode(display, symbol) : 0;
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    return true;
}

// The release is skipped when the press fails.
bool XTestInput::TypeKey(KeySym symbol) { return PressKey(symbol) && ReleaseKey(symbol); }

}  // namespace vqtest
