#include "framework/gui/windows/SErrorTrap.h"
#include "framework/threading/ThreadLocal.h"

#include <cstdio>
#include <mutex>

namespace vorn::gui {

// The active traps, newest first, and the handler that was current before the
// first of them was installed.
struct SErrorTrapList {
    std::mutex lock;
    SErrorTrap* head = nullptr;
    XErrorHandler previous = nullptr;

    // Nothing here needs destroying (a constant-initialised lock and two
    // pointers), so threads may use it up to the very end of the process.
    static SErrorTrapList& Get();

    // Caller holds lock. Marks the newest trap that covers the error.
    bool Claim(Display* display, XErrorEvent const* error, bool& report)
    {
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
SErrorTrap::SErrorTrap(Display* display, bool report) : display(display), firstSerial(0), report(report)
{
    if (!display) return;
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    firstSerial = NextRequest(display);
    next = list.head;
    list.head = this;
    if (!next) list.previous = XSetErrorHandler(&SErrorTrap::Dispatch);
}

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
}

void SErrorTrap::Answered() { settledAt = display ? NextRequest(display) : 0; }

// Any thread.
SErrorTrap::~SErrorTrap()
{
    if (!display) return;
    Settle();
    SErrorTrapList& list = SErrorTrapList::Get();
    std::lock_guard<std::mutex> guard(list.lock);
    for (SErrorTrap** link = &list.head; *link; link = &(*link)->next) {
        if (*link != this) continue;
        *link = next;
        break;
    }
    if (list.head) return;
    XErrorHandler const current = XSetErrorHandler(list.previous);
    // Somebody installed a handler of their own meanwhile: leave theirs in place.
    if (current != &SErrorTrap::Dispatch) XSetErrorHandler(current);
    list.previous = nullptr;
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
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (!list.Claim(display, error, report)) previous = list.previous;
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
