// The atoms the toolkit compares on every event, interned once per connection
// (one round trip), so that translating a client message never asks the server
// for an atom's name. Any thread.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

struct SAtoms {
    Atom vornWnd = 0;  // _VORNWND
    Atom eventProc = 0;  // _XEventProc
    Atom paintRegion = 0;  // WM_PAINT_REGION
    Atom paintArea = 0;  // WM_PAINT_AREA
    Atom paintOutlines = 0;  // WM_PAINT_OUTLINES
    Atom menuEntered = 0;  // WM_MENU_ENTERED
    Atom menuLeft = 0;  // WM_MENU_LEFT
    Atom protocols = 0;  // WM_PROTOCOLS
};

class SAtomCache {
public:
    // The atoms of display (interned, created when absent, at the first call for
    // that connection); all 0 for a null display.
    static SAtoms For(Display* display);
    // Drops display's atoms (its connection is closing; the address may come back
    // for another connection).
    static void Forget(Display* display);
};

}  // namespace vorn::gui
