// The translation of X events into a control's input state and hooks: one
// function per X event type. Called by SControl::eventProc on the thread that
// delivers the events (the host's editor thread or a dialog's loop).
#pragma once

#include "framework/gui/windows/SControlRegistry.h"

#include <X11/Xlib.h>

namespace vorn::gui {

class SControl;

class SControlEvents {
public:
    // Returns the value eventProc returns.
    static int Dispatch(XEvent* event);

    // The property form of the look-up, for comparison: the control named by the
    // event window's _VORNWND property (validated against the registry).
    static SControl* FindByProperty(XEvent const* event);

    // Forgets the pointer answers kept for the display (its connection is gone).
    static void ForgetPointer(Display* display);

private:
    static int OnKey(SControl* control, XKeyEvent* event);
    static bool OnShortcut(SControl* target, SControlRegistry::Ticket const& ticket, unsigned long symbol,
                           int modifiers);
    static int OnButtonPress(SControl* control, XButtonEvent const* event);
    static int OnWheel(SControl* control, XButtonEvent const* event);
    static int OnButtonRelease(SControl* control, XButtonEvent const* event);
    static int OnMotion(SControl* control, XMotionEvent const* event);
    static int OnEnter(SControl* control, XCrossingEvent const* event);
    static int OnLeave(SControl* control, XCrossingEvent const* event);
    static int OnFocusIn(SControl* control, unsigned long serial);
    static int OnFocusOut(SControl* control);
    static int OnExpose(SControl* control, XExposeEvent const* event);
    static int OnNoExpose();
    static int OnUnmap(SControl* control, unsigned long serial);
    static int OnMap(SControl* control, unsigned long serial);
    static int OnDestroy(SControl* control, XDestroyWindowEvent const* event);
    static int OnConfigure(SControl* control, XConfigureEvent const* event);
    static int OnClientMessage(SControl* control, XClientMessageEvent const* event);
    static int OnMapping(XMappingEvent* event);
    static int OnIgnored();

    // The control that gets key, release and motion events: the capture holder when
    // there is one, else the event's control.
    static SControl* CaptureTarget(SControl* control);
    // Whether the pointer lies within the control's client rectangle (edges
    // included), for an event of the given serial. One answer of the server
    // serves every event made before it was asked (the map notifications of a
    // panel's controls come from one request): it is asked relative to the
    // outermost control whose children lie at their positions in it.
    static bool PointerWithin(SControl* control, unsigned long serial);
    // The outermost control whose window holds this one's at its position
    // (plain children have no border), and the offset of this one in it.
    static SControl* PointerAnchor(SControl* control, int& dx, int& dy);
    // Whether the next event already read from the connection is an Expose of
    // the window (nothing is read or taken).
    static bool AnotherExposureFollows(Display* display, Window window);
    // MouseStateChanged(flags, code) when a code is due; false when the hook
    // deleted or began to destroy the control (the caller must stop).
    static bool Report(SControl* control, SControlRegistry::Ticket const& ticket, int code);
    static bool StillThere(SControl* control, SControlRegistry::Ticket const& ticket);
};

}  // namespace vorn::gui
