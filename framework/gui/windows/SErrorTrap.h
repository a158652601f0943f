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
//
// A deferred trap (for requests whose failure nobody asks about, such as a
// paint into a window that may be gone) makes no sync of its own: its
// requests stay covered as a range of serials until a later sync on the
// display settles them, so that one round trip serves a whole series. Its
// errors are consumed whenever they are read, by whichever thread reads them;
// the handler stays installed meanwhile.
//
// An error of the library's own connection that no trap claims is reported
// on stderr and dropped (SetOwnDisplay).
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

class SErrorTrap {
public:
    enum Deferral { kDeferred };

    // report: write the "XError Message:" lines for each error trapped.
    explicit SErrorTrap(Display* display, bool report = false);
    // Deferred: the destructor makes no sync (it flushes); Failed and
    // ErrorCode still sync.
    SErrorTrap(Display* display, Deferral, bool report = false);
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

    // The process-wide handler while a trap is active or a deferred range waits.
    static int Dispatch(Display* display, XErrorEvent* error);

    // A thread that may use the display: one sync covers the deferred ranges
    // waiting on it (nothing is sent when none waits).
    static void SettleDeferred(Display* display);
    // The display's connection is gone (closed, or about to be by its owner
    // after a sync): its waiting ranges are dropped without a request.
    static void ForgetDeferred(Display* display);
    // Unloading thread: drops the waiting ranges of every display.
    static void ForgetAllDeferred();
    // Deferred ranges waiting on the display (for tests).
    static int DeferredCount(Display* display);
    // Writes the "XError Message:" lines for one error.
    static void Report(Display* display, XErrorEvent const* error);
    // The library's own connection (null: none). Its errors are nobody
    // else's: one that no trap claims is reported and dropped, never handed
    // to the handler before ours (Xlib's default one ends the process).
    static void SetOwnDisplay(Display* display);

private:
    friend struct SErrorTrapList;

    // Syncs (unless nothing is unanswered) and waits for errors another
    // thread is handing to Dispatch.
    void Settle();

    Display* display;
    unsigned long firstSerial;
    bool report;
    bool deferred = false;
    bool failed = false;
    int errorCode = 0;
    SErrorTrap* next = nullptr;
    // NextRequest of the display right after the last sync or answered
    // request (0: none yet).
    unsigned long settledAt = 0;
    // NextRequest at the end of the last Settle: every error of an earlier
    // request has been claimed (0: none yet).
    unsigned long handledBefore = 0;
};

}  // namespace vorn::gui
