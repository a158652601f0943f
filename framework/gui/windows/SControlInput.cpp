// SControl's input and focus: the input state's mouse flags, modifiers and
// key state, the pointer capture, warping the pointer, and taking, giving back
// and passing on the keyboard focus.
#include "framework/gui/windows/SControl.h"
#include "framework/threading/ThreadLocal.h"

#include "framework/gui/context/SInput.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SControlLinks.h"
#include "framework/gui/windows/SControlWire.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <algorithm>

namespace vorn::gui {

namespace {

using wire::WireCoordinate;

// Scratch flags for a control without input state, so callers never get null.
bool* ScratchFlags()
{
    VORN_THREAD_LOCAL bool flags[MOUSE_FLAG_COUNT];
    std::fill(flags, flags + MOUSE_FLAG_COUNT, false);
    return flags;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mouse and key state, capture, pointer

void SControl::MousePosition(int x, int y)
{
    if (input && input->MousePosition(x, y)) MousePosChanged(input->dx, input->dy);
}

bool* SControl::MouseState() { return input ? input->Flags() : ScratchFlags(); }

bool SControl::MouseTracking() { return input && input->Flag(MOUSE_TRACKING); }

void SControl::Modifiers(int modifierState)
{
    if (input) input->Modifiers(modifierState);
}

int SControl::KeyStateGet() const { return input ? input->keyState : 0; }

void SControl::KeyStateSet(int keyState)
{
    if (!input) return;
    input->keyState = keyState;
    input->Modifiers(keyState);
}

void SControl::UpdateModifiers(int, bool)
{
    if (input) input->Modifiers(input->keyState);
}

void SControl::MouseSetCapture() { links::CaptureTake(this); }

void SControl::MouseReleaseCapture() { links::CaptureRelease(this); }

void SControl::MousePointer(int x, int y)
{
    if (HasWindow()) XWarpPointer(display, None, window, 0, 0, 0, 0, WireCoordinate(x), WireCoordinate(y));
}

// ---------------------------------------------------------------------------
// Focus

void SControl::Focus(bool take)
{
    if (IsClosing() || !(state & STATE_VISIBLE) || !HasWindow()) return;
    // A window that is not viewable cannot take the focus; asking would be an error.
    SErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (take) {
        if (focus == window) return;
        previousFocus = focus;
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
    } else if (focus == window) {
        // The previous focus window may be gone by now: the trap takes the error.
        XSetInputFocus(display, previousFocus, RevertToNone, CurrentTime);
    }
}

void SControl::FocusTopParent()
{
    if (!globals || !globals->hostWindow || !display) return;
    Window const host = static_cast<Window>(globals->hostWindow);
    SErrorTrap trap(display, true);
    Window root = 0;
    Window hostParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Status const ok = XQueryTree(display, host, &root, &hostParent, &children, &count);
    if (children) XFree(children);
    if (!ok) return;
    Window const target = (hostParent != 0 && hostParent != root) ? hostParent : host;
    XSetInputFocus(display, target, RevertToNone, CurrentTime);
}

}  // namespace vorn::gui
