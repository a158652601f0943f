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

// The atoms of the older decoration hints, asked for only if they exist (None
// for an absent one).
struct SDecorationAtoms {
    Atom motifHints = 0;  // _MOTIF_WM_HINTS
    Atom winHints = 0;  // _WIN_HINTS
    Atom kwmDecoration = 0;  // KWM_WIN_DECORATION
    Atom windowType = 0;  // _NET_WM_WINDOW_TYPE
    Atom typeOverride = 0;  // _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
    Atom typeNormal = 0;  // _NET_WM_WINDOW_TYPE_NORMAL
};

class SAtomCache {
public:
    // The atoms of display (interned, created when absent, at the first call for
    // that connection); all 0 for a null display.
    static SAtoms For(Display* display);
    // The decoration atoms of display, kept for the connection once all six
    // exist (an atom is never removed while a client is connected). While one
    // is absent they are asked again at each call, so that an atom created
    // meanwhile is used, except within a DecorationBatch of this thread.
    static SDecorationAtoms DecorationFor(Display* display);

    // While one lives on a thread, the windows that thread makes (together,
    // as an editor's open does) ask for absent decoration atoms only once.
    class DecorationBatch {
    public:
        DecorationBatch();
        ~DecorationBatch();
        DecorationBatch(DecorationBatch const&) = delete;
        DecorationBatch& operator=(DecorationBatch const&) = delete;
    };

    // Drops display's atoms (its connection is closing; the address may come back
    // for another connection).
    static void Forget(Display* display);
};

}  // namespace vorn::gui
