#include "framework/gui/windows/SErrorTrap.h"
#include "framework/threading/ThreadLocal.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace vorn::gui {

namespace {

// The requests of a deferred trap that no sync has settled yet.
struct DeferredRange {
    Display* display;
    unsigned long first;
    unsigned long last;
    bool report;
};

// Beyond this many waiting ranges (of all displays) the trap that would add
// one settles its display's (one round trip). A fixed table, so that the list
// stays free of anything to destroy.
constexpr std::size_t kMaxDeferredRanges = 64;

}  // namespace

// The active traps, newest first, the deferred ranges waiting, and the handler
// that was current before the first of them was installed.
struct SErrorTrapList {
    std::mutex lock;
    SErrorTrap* head = nullptr;
    XErrorHandler previous = nullptr;
    bool installed = false;  // Dispatch was set and not yet replaced by previous
    DeferredRange ranges[kMaxDeferredRanges] = {};
    std::size_t rangeCount = 0;
    Display* own = nullptr;  // the library's connection

    // Nothing here needs destroying (a constant-initialised lock and two
    // pointers), so threads may use it up to the very end of the process.
    static SErrorTrapList& Get();

    // Caller holds lock. Installs the handler for the first trap or range, and
    // again when somebody replaced it while ranges were waiting (the newcomer
    // is then the one errors go on to, and the one put back).
    void Install()
    {
        if (installed && head && rangeCount == 0) return;
        XErrorHandler const current = XSetErrorHandler(&SErrorTrap::Dispatch);
        if (current != &SErrorTrap::Dispatch) previous = current;
        installed = true;
    }

    // Caller holds lock.
    void Unlink(SErrorTrap* trap)
    {
        for (SErrorTrap** link = &head; *link; link = &(*link)->next) {
            if (*link != trap) continue;
            *link = trap->next;
            return;
        }
    }

    // Caller holds lock. Restores the previous handler when nothing is trapped any more.
    void ReleaseIfIdle()
    {
        if (!installed || head || rangeCount > 0) return;
        installed = false;
        XErrorHandler const current = XSetErrorHandler(previous);
        // Somebody installed a handler of their own meanwhile: leave theirs in place.
        if (current != &SErrorTrap::Dispatch) XSetErrorHandler(current);
        previous = nullptr;
    }

    // Caller holds lock. A sync made NextRequest `settled`: every error of an
    // earlier request has been handled.
    void Retire(Display* display, unsigned long settled)
    {
        DeferredRange* const end = std::remove_if(ranges, ranges + rangeCount, [&](DeferredRange const& range) {
            return (display == nullptr || range.display == display) && range.last < settled;
        });
        rangeCount = static_cast<std::size_t>(end - ranges);
    }

    // Caller holds lock. Whether any range waits on the display.
    bool Waiting(Display* display) const
    {
        return std::any_of(ranges, ranges + rangeCount,
                           [&](DeferredRange const& range) { return range.display == display; });
    }

    // Caller holds lock. Adds the serials first..last; a range that follows the
    // display's newest one without a gap joins it. False when the table is
    // full: the caller settles instead.
    bool Defer(Display* display, unsigned long first, unsigned long last, bool report)
    {
        DeferredRange* newest = nullptr;
        for (std::size_t i = 0; i < rangeCount; ++i)
            if (ranges[i].display == display) newest = &ranges[i];
        if (newest && newest->last + 1 == first && newest->report == report) {
            newest->last = last;
            return true;
        }
        if (rangeCount == kMaxDeferredRanges) return false;
        ranges[rangeCount++] = DeferredRange{display, first, last, report};
        return true;
    }

    // Caller holds lock. Marks the range or the newest trap that covers the error.
    bool Claim(Display* display, XErrorEvent const* error, bool& report)
    {
        for (std::size_t i = 0; i < rangeCount; ++i) {
            DeferredRange const& range = ranges[i];
            if (range.display != display || error->serial < range.first || error->serial > range.last) continue;
            report = range.report;
            return true;
        }
        for (SErrorTrap* trap = head; trap; trap = trap->next) {
            if (trap->display != display || error->serial < trap->firstSerial) continue;
            if (!trap->failed) trap->errorCode = error->error_code;
            trap->failed = true;
            report = trap->report;
            return true;
        }
        return false;
    }
};

static SErrorTrapList theList;

SErrorTrapList& SErrorTrapList::Get() { return theList; }

// Any thread.
namespace {

// Drops the display's ranges that the replies and events read so far have
// settled without a sync of ours: once a later serial has been read, every
// error of an earlier request was read too; the user lock waits for a handler
// another thread may still be calling for one.
void RetireRead(SErrorTrapList& list, Display* display)
{
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (!list.Waiting(display)) return;
    }
    XLockDisplay(display);
    unsigned long const read = LastKnownRequestProcessed(display);
    XUnlockDisplay(display);
    std::lock_guard<std::mutex> guard(list.lock);
    list.Retire(display, read);
    list.ReleaseIfIdle();
}

}  // namespace

SErrorTrap::SErrorTrap(Display* display, bool report) : display(display), firstSerial(0), report(report)
{
    if (!display) return;
    SErrorTrapList& list = SErrorTrapList::Get();
    RetireRead(list, display);
    std::lock_guard<std::mutex> guard(list.lock);
    list.Install();
    firstSerial = NextRequest(display);
    next = list.head;
    list.head = this;
}

SErrorTrap::SErrorTrap(Display* display, Deferral, bool report) : SErrorTrap(display, report) { deferred = true; }

// Any thread. The errors of the trapped requests arrive with a sync, unless
// nothing was sent on the display since the last sync or answered request:
// the server answers in order, and Xlib hands every error of an earlier
// request to the handlers before it returns a reply. Then every error has
// been read, but another thread that read one may still be handing it to
// Dispatch: Xlib lets go of the display for the handler's call, and a sync's
// own return does not wait for that. Xlib holds a user lock on the display
// during the call, so taking the lock once waits until the handler has run
// (and claimed the error).
void SErrorTrap::Settle()
{
    if (settledAt == 0 || NextRequest(display) != settledAt) {
        XSync(display, False);
        settledAt = NextRequest(display);
    }
    XLockDisplay(display);
    XUnlockDisplay(display);
    handledBefore = settledAt;
    // The same answer settles the deferred ranges before it.
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Retire(display, settledAt);
}

void SErrorTrap::SettleDeferred(Display* display)
{
    if (!display) return;
    SErrorTrapList& list = SErrorTrapList::Get();
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (!list.Waiting(display)) return;
    }
    XSync(display, False);
    unsigned long const settled = NextRequest(display);
    XLockDisplay(display);
    XUnlockDisplay(display);
    std::lock_guard<std::mutex> guard(list.lock);
    list.Retire(display, settled);
    list.ReleaseIfIdle();
}

void SErrorTrap::ForgetDeferred(Display* display)
{
    if (!display) return;
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Retire(display, ~0ul);
    list.ReleaseIfIdle();
}

void SErrorTrap::ForgetAllDeferred()
{
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Retire(nullptr, ~0ul);
    list.ReleaseIfIdle();
}

int SErrorTrap::DeferredCount(Display* display)
{
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    return static_cast<int>(std::count_if(list.ranges, list.ranges + list.rangeCount,
                                          [&](DeferredRange const& range) { return range.display == display; }));
}

void SErrorTrap::Answered() { settledAt = display ? NextRequest(display) : 0; }

// Any thread.
SErrorTrap::~SErrorTrap()
{
    if (!display) return;
    SErrorTrapList& list = SErrorTrapList::Get();
    if (deferred) {
        // Its requests stay covered until a later sync; nothing to keep when
        // none was sent after the last Settle (a Failed() call).
        unsigned long const sent = NextRequest(display);
        unsigned long const first = std::max(firstSerial, handledBefore);
        // Sent on, as the sync of a plain trap would have sent them.
        if (sent > first) XFlush(display);
        std::lock_guard<std::mutex> guard(list.lock);
        if (sent <= first || list.Defer(display, first, sent - 1, report)) {
            list.Unlink(this);
            list.ReleaseIfIdle();
            return;
        }
    }
    // A full table of deferred ranges: settled now, those of the display with it.
    Settle();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Unlink(this);
    list.ReleaseIfIdle();
}

bool SErrorTrap::Failed()
{
    if (!display) return false;
    Settle();
    std::lock_guard<std::mutex> guard(SErrorTrapList::Get().lock);
    return failed;
}

int SErrorTrap::ErrorCode()
{
    if (!display) return 0;
    Settle();
    std::lock_guard<std::mutex> guard(SErrorTrapList::Get().lock);
    return errorCode;
}

namespace {

// Set while this thread hands an error on to the previous handler. A handler of
// the host's that saved ours as its own previous one (its traps and ours set and
// restored in another order on other threads) hands the error back: the second
// time round it stops here instead of going round for ever.
VORN_THREAD_LOCAL bool forwarding = false;

}  // namespace

// Thread that reads the display's replies, inside Xlib.
int SErrorTrap::Dispatch(Display* display, XErrorEvent* error)
{
    SErrorTrapList& list = SErrorTrapList::Get();
    bool report = false;
    bool ours = false;
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (!list.Claim(display, error, report)) {
            ours = display == list.own;
            if (!ours) previous = list.previous;
        }
    }
    if (ours) {
        // A request of ours that no trap covered: the host has no part in it.
        std::fputs("X error on the library's own connection, of a request no trap covered (dropped):\n", stderr);
        Report(display, error);
        return 0;
    }
    if (previous && previous != &SErrorTrap::Dispatch) {
        if (forwarding) {
            // Nobody along the chain took it; the default handler would end the host.
            Report(display, error);
            return 0;
        }
        forwarding = true;
        int const result = previous(display, error);
        forwarding = false;
        return result;
    }
    if (report) Report(display, error);
    return 0;
}

void SErrorTrap::SetOwnDisplay(Display* display)
{
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    list.own = display;
}

void SErrorTrap::Report(Display* display, XErrorEvent const* error)
{
    char text[1024];
    text[0] = 0;
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "XError Message: %s\n", text);
    if (error->request_code >= 128) return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(error->request_code));
    text[0] = 0;
    XGetErrorDatabaseText(display, "XRequest", number, "", text, sizeof text);
    std::fprintf(stderr, "XError Message: (%s)\n", text);
    std::fprintf(stderr, "XError Message: Request=%i\n", static_cast<int>(error->request_code));
    std::fprintf(stderr, "XError Message: Serial=%i\n", static_cast<int>(error->serial));
    std::fprintf(stderr, "XError Message: Minor=%i\n", static_cast<int>(error->minor_code));
    std::fprintf(stderr, "XError Message: XID=%i\n", static_cast<int>(error->resourceid));
}

}  // namespace vorn::gui
