/*
 * Keeps one process-wide pointer to the control that holds the mouse and matches it with an X
 * pointer grab. Take moves the pointer and the MOUSE_CAPTURED flags first, then grabs, and undoes
 * its own part on failure; the previous holder is not restored.
 */
#include "framework/gui/widgets/SCapture.h"

#include "framework/gui/context/SInput.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xlib.h>

#include <atomic>

namespace vorn::gui {

long const SCapture::kGrabMask =
    ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask;

namespace {

std::atomic<SControl*> capture{nullptr};

void SetCapturedFlag(SControl* control, bool on)
{
    if (!control) return;
    bool* flags = control->MouseState();
    if (flags) flags[MOUSE_CAPTURED] = on;
}

Display* DisplayOf(SControl* control)
{
    Display* display = control ? control->GetDisplay() : nullptr;
    return display ? display : ActiveDisplay();
}

}  // namespace

SControl* SCapture::Holder() { return capture.load(); }

bool SCapture::Take(SControl* control)
{
    if (!control) return false;
    SControl* previous = capture.exchange(control);
    if (previous && previous != control) SetCapturedFlag(previous, false);
    SetCapturedFlag(control, true);
    Window const window = control->GetWindow();
    Display* display = DisplayOf(control);
    // Without a window or display the capture is only recorded, with no grab.
    if (!window || !display) return true;
    // A grab held through another connection would make the new one fail, so it is released and
    // flushed first.
    if (previous && previous != control && DisplayOf(previous) != display) {
        XUngrabPointer(DisplayOf(previous), CurrentTime);
        XFlush(DisplayOf(previous));
    }
    int const status = XGrabPointer(display, window, False, static_cast<unsigned int>(kGrabMask), GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) return true;
    // Not viewable, grabbed by another client, frozen: nothing is held.
    SControl* expected = control;
    // Clears the holder only if it is still this control; another thread may have taken the
    // capture meanwhile.
    capture.compare_exchange_strong(expected, nullptr);
    SetCapturedFlag(control, false);
    return false;
}

// Ends the capture whoever holds it, even if caller does not.
void SCapture::Release(SControl* caller)
{
    SetCapturedFlag(caller, false);
    SControl* holder = capture.exchange(nullptr);
    SetCapturedFlag(holder, false);
    Display* display = DisplayOf(holder ? holder : caller);
    if (!display) return;
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
}

// Compares the address without using the object; flags and the server's grab stay as they are.
void SCapture::Forget(SControl* control)
{
    if (!control) return;
    SControl* expected = control;
    capture.compare_exchange_strong(expected, nullptr);
}

}  // namespace vorn::gui
