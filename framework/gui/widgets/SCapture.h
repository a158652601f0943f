// The process-wide pointer capture: at most one control takes every pointer
// event while a button is held. Event thread only.
#pragma once

namespace vorn::gui {

class SControl;

class SCapture {
public:
    // The control holding the capture, or null.
    static SControl* Holder();

    // Makes control the holder (MOUSE_CAPTURED on) and grabs the pointer for
    // its window. When the grab fails nothing is held and false is returned. A
    // previous holder loses its MOUSE_CAPTURED flag.
    static bool Take(SControl* control);
    // Ends the capture, whichever control holds it: the caller's and the
    // holder's MOUSE_CAPTURED flags go off and the pointer is ungrabbed.
    static void Release(SControl* caller);
    // A control going away: when it holds the capture, nothing is held any
    // more. No ungrab (destroying the window ends the server's grab).
    static void Forget(SControl* control);

    // The events the grab selects: buttons, crossings and motion (0x207C).
    static long const kGrabMask;
};

}  // namespace vorn::gui
