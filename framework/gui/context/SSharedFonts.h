// The standard-face fonts that widgets of every instance ask for (the
// tooltip's, the message box's), loaded once per connection and shared: a
// load is a round trip, and each instance would otherwise make its own. A
// font is freed when its last user lets go, except on the library's own
// connection, which outlives every editor: there it stays until that
// connection closes.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawFont;

class SSharedFonts {
public:
    // Any thread. The font of that size and weight (upright, standard faces)
    // on display (null: the active display); never null. Each call is one
    // use, ended by Release.
    static SDrawFont* Acquire(int size, bool bold, Display* display = nullptr);
    // Any thread. Ends one use of a font Acquire gave (null: nothing).
    static void Release(SDrawFont* font);
    // The thread that closes the connection, just before: frees the fonts
    // kept on it that nobody uses.
    static void FreeUnused(Display* display);
    // Fonts shared on the display now (for tests).
    static int Count(Display* display);
};

}  // namespace vorn::gui::context
