// An X error trap: errors caused by the requests made on one display while the
// trap lives are consumed (and optionally reported on stderr); errors of other
// displays, and of requests made before the trap, go to the handler that was
// installed before. Any thread; traps may nest and live on several threads.
//
//     SErrorTrap trap(display);
//     XReparentWindow(display, ...);
//     bool failed = trap.Failed();  // syncs first
//
// A sync is a round trip: none is made when nothing was sent since the last
// one, or since the caller said the answer to its last request was read.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

class SErrorTrap {
public:
    // report: write the "XError Message:" lines for each error trapped.
    explicit SErrorTrap(Display* display, bool report = false);
    // Syncs, so that the errors of the trapped requests arrive, then removes
    // the trap (and restores the previous handler when it is the last one).
    ~SErrorTrap();

    SErrorTrap(SErrorTrap const&) = delete;
    SErrorTrap& operator=(SErrorTrap const&) = delete;

    // The caller's last request on the display, made after all its others in
    // this trap, had a reply (or its error), read by now: every error of the
    // trapped requests has been handled, and no sync is needed unless more
    // requests follow. Only right after that request returned.
    void Answered();

    // Syncs, then tells whether any trapped request failed.
    bool Failed();
    // The error code of the first trapped error (0 when none); syncs first.
    int ErrorCode();

    // The process-wide handler while a trap is active.
    static int Dispatch(Display* display, XErrorEvent* error);
    // Writes the "XError Message:" lines for one error.
    static void Report(Display* display, XErrorEvent const* error);

private:
    friend struct SErrorTrapList;

    // Syncs (unless nothing is unanswered) and waits for errors another
    // thread is handing to Dispatch.
    void Settle();

    Display* display;
    unsigned long firstSerial;
    bool report;
    bool failed = false;
    int errorCode = 0;
    SErrorTrap* next = nullptr;
    // NextRequest of the display right after the last sync or answered
    // request (0: none yet).
    unsigned long settledAt = 0;
};

}  // namespace vorn::gui
