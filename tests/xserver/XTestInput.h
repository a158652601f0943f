// Real input through the XTest extension, for tests that need what the server
// itself does with the pointer and keyboard (crossings, implicit grabs, focus).
// Every call ends with XSync, so the server has acted on it when it returns.
#pragma once

#include <X11/Xlib.h>

namespace vqtest {

class XTestInput {
public:
    // Uses the given connection (best a test's own, not the one under test).
    explicit XTestInput(Display* display);

    // False when the server lacks XTest.
    bool Available() const { return available; }

    // Pointer to a position on the root window, or inside a window.
    void MoveTo(int rootX, int rootY);
    void MoveTo(Window window, int x, int y);
    void Press(unsigned int button);
    void Release(unsigned int button);
    void Click(unsigned int button);

    // A key by its symbol (the keycode the server maps it to; no modifiers added).
    // Returns false when no key gives the symbol.
    bool PressKey(KeySym symbol);
    bool ReleaseKey(KeySym symbol);
    bool TypeKey(KeySym symbol);

private:
    Display* display;
    bool available;
};

}  // namespace vqtest
