// What a window publishes in _XEventProc: an address a host can call with an
// XEvent* after reading the property as one sign-extended long. On 64-bit builds
// that is a small jump placed below 2 GiB that leads to SControl::eventProc; on
// 32-bit builds the procedure's own address. Any thread.
#pragma once

namespace vorn::gui {

class SEventTrampoline {
public:
    // The value to publish; 0 when no such address could be made (then nothing
    // is published). Made once and kept until the library is unloaded.
    static unsigned long Address();
};

}  // namespace vorn::gui
