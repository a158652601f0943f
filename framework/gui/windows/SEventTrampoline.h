// What a window publishes in _XEventProc: an address a host can call with an
// XEvent* after reading the property as one sign-extended long. On 64-bit builds
// that is a small jump placed below 2 GiB that leads to the procedure; on
// 32-bit builds the procedure's own address. The procedure has the type hosts
// call it through, void(XEvent*), and hands the event to SControl::eventProc.
// Any thread.
#pragma once

union _XEvent;

namespace vorn::gui {

class SEventTrampoline {
public:
    // The value to publish; 0 when no such address could be made (then nothing
    // is published). Made once and kept until the library is unloaded.
    static unsigned long Address();

    typedef void (*Procedure)(_XEvent*);
    // The procedure itself, the one the published address leads to.
    static Procedure Target();
};

}  // namespace vorn::gui
