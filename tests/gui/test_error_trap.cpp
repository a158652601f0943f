// The error trap and the guarded property read: errors of the trapped display
// and requests are consumed, everything else goes to the handler that was
// there before (the host's); the report lines carry int-sized fields; traps
// nest, run on several threads, and put the previous handler back.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Observer;

// A third client: the connection a host hands over with an editor.
Display* HostConnection()
{
    static Display* connection = XOpenDisplay(vorn::gui::LibraryDisplayName().c_str());
    return connection;
}

// Stands in for the host's own handler.
std::atomic<int> hostErrors{0};
Display* lastHostDisplay = nullptr;
int HostHandler(Display* display, XErrorEvent*)
{
    ++hostErrors;
    lastHostDisplay = display;
    return 0;
}

class ErrorTrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = Library();
        other = Observer();
        host = HostConnection();
        previous = XSetErrorHandler(&HostHandler);
        hostErrors = 0;
    }
    void TearDown() override { XSetErrorHandler(previous); }

    // A window id that names nothing.
    Window Gone()
    {
        Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(other, w);
        XSync(other, False);
        return w;
    }

    void FailOn(Display* d, Window w)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(d, w, &attributes);
    }

    Display* display = nullptr;
    Display* other = nullptr;
    Display* host = nullptr;  // a host's connection the framework works on (handed over)
    XErrorHandler previous = nullptr;
};

TEST_F(ErrorTrap, ConsumesItsOwnErrorsAndRestoresTheHandler)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(display);
        XMapWindow(display, gone);
        EXPECT_TRUE(trap.Failed());
        EXPECT_EQ(trap.ErrorCode(), BadWindow);
    }
    EXPECT_EQ(hostErrors, 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler) << "the host's handler is back";

    SErrorTrap clean(display);
    XSync(display, False);
    EXPECT_FALSE(clean.Failed());
}

TEST_F(ErrorTrap, PassesOnErrorsOfOtherDisplaysAndEarlierRequests)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(display);
        XMapWindow(other, gone);
        XSync(other, False);
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_EQ(hostErrors, 1);
    EXPECT_EQ(lastHostDisplay, other);

    // Made before the trap, answered while it is there: not the trap's, and
    // on the host's connection the host's.
    XMapWindow(host, gone);
    {
        SErrorTrap trap(host);
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_EQ(hostErrors, 2);
    EXPECT_EQ(lastHostDisplay, host);
}

// On the library's own connection an error no trap claims is reported and
// dropped: the host's handler (Xlib's default one would end the host) never
// sees it, whether a plain or a deferred trap's sync reads it.
TEST_F(ErrorTrap, AnUnclaimedErrorOfTheLibrarysConnectionNeverReachesTheHost)
{
    Window const gone = Gone();
    testing::internal::CaptureStderr();
    XMapWindow(display, gone);
    {
        SErrorTrap trap(display);
        EXPECT_FALSE(trap.Failed());
    }
    XConfigureWindow(display, gone, 0, nullptr);
    {
        SErrorTrap trap(display, SErrorTrap::kDeferred);
        XUnmapWindow(display, gone);
    }
    SErrorTrap::SettleDeferred(display);
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0);
    EXPECT_NE(text.find("(X_MapWindow)"), std::string::npos) << text;
    EXPECT_NE(text.find("(X_ConfigureWindow)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(X_UnmapWindow)"), std::string::npos) << "the deferred trap's own is silent\n" << text;
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler) << "the host's handler is back";
}

// A host's own trap that passes errors on to the handler it found, set and
// removed while ours came and went: each ends up as the other's previous one.
std::atomic<int> loopingCalls{0};
XErrorHandler loopingPrevious = nullptr;
int LoopingHostHandler(Display* display, XErrorEvent* error)
{
    ++loopingCalls;
    return loopingPrevious ? loopingPrevious(display, error) : 0;
}

TEST_F(ErrorTrap, AHostHandlerThatHandsTheErrorBackEndsTheChain)
{
    Window const gone = Gone();
    {
        SErrorTrap first(display);  // ours, over HostHandler
        loopingPrevious = XSetErrorHandler(&LoopingHostHandler);  // the host's, over ours
    }  // ours goes and leaves the host's in place
    SErrorTrap second(display);  // ours again, now over the host's
    ASSERT_EQ(loopingPrevious, &SErrorTrap::Dispatch);
    loopingCalls = 0;
    XMapWindow(other, gone);  // not ours: handed on, and handed back
    XSync(other, False);
    EXPECT_EQ(loopingCalls, 1);
    EXPECT_FALSE(second.Failed());
}

TEST_F(ErrorTrap, NestedTrapsEachTakeTheirOwn)
{
    Window const gone = Gone();
    SErrorTrap outer(display);
    {
        SErrorTrap inner(display);
        XMapWindow(display, gone);
        EXPECT_TRUE(inner.Failed());
    }
    EXPECT_FALSE(outer.Failed());
    XUnmapWindow(display, gone);
    EXPECT_TRUE(outer.Failed());
    EXPECT_EQ(hostErrors, 0);
}

TEST_F(ErrorTrap, ReportLinesUseIntFields)
{
    Window const gone = Gone();
    testing::internal::CaptureStderr();
    {
        SErrorTrap trap(display, true);
        FailOn(display, gone);
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("XError Message: BadWindow"), std::string::npos) << text;
    EXPECT_NE(text.find("XError Message: (X_GetWindowAttributes)"), std::string::npos) << text;
    EXPECT_NE(text.find("XError Message: Request=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("XError Message: Minor=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("XError Message: XID=" + std::to_string(static_cast<int>(gone)) + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("XError Message: Serial="), std::string::npos) << text;
}

TEST_F(ErrorTrap, TrapsOnSeveralThreadsAtOnce)
{
    Window const gone = Gone();
    Display* second = XOpenDisplay(LibraryDisplayName().c_str());
    ASSERT_NE(second, nullptr);
    std::atomic<int> failures{0};
    auto worker = [&](Display* d) {
        for (int i = 0; i < 100; ++i) {
            SErrorTrap trap(d);
            XMapWindow(d, gone);
            if (trap.Failed()) ++failures;
        }
    };
    std::thread a(worker, display);
    std::thread b(worker, second);
    a.join();
    b.join();
    EXPECT_EQ(failures, 200);
    EXPECT_EQ(hostErrors, 0);
    XCloseDisplay(second);
}

// A sync is made only when a request was sent since the last sync or answer;
// whatever follows an answer is still caught before the trap goes.
TEST_F(ErrorTrap, SyncsOnlyForRequestsNotYetAnswered)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(display);
        FailOn(display, gone);
        trap.Answered();
        unsigned long const before = NextRequest(display);
        EXPECT_TRUE(trap.Failed());
        EXPECT_EQ(trap.ErrorCode(), BadWindow);
        EXPECT_EQ(NextRequest(display), before) << "the answered query needed no sync";
    }
    {
        SErrorTrap trap(display);
        XSync(display, False);
        trap.Answered();
        XMapWindow(display, gone);
        EXPECT_TRUE(trap.Failed()) << "a request after the answer";
    }
    {
        SErrorTrap trap(display);
        XSync(display, False);
        EXPECT_FALSE(trap.Failed());
        unsigned long const before = NextRequest(display);
        EXPECT_FALSE(trap.Failed());
        EXPECT_EQ(NextRequest(display), before) << "nothing sent since the last sync";
        XMapWindow(display, gone);  // after the last check: the trap's end still syncs
    }
    XSync(display, False);
    EXPECT_EQ(hostErrors, 0);
}

// A deferred trap sends nothing when it goes; its errors are consumed when
// they arrive, whoever reads them, and the next sync on the display settles
// it (then the host's handler is back). Requests made between two deferred
// traps, outside both, still fail to the host (on the host's connection).
TEST_F(ErrorTrap, DeferredTrapsWaitForTheNextSync)
{
    Window const gone = Gone();
    unsigned long before = NextRequest(host);
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    EXPECT_EQ(NextRequest(host), before + 1) << "no sync of its own";
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 1);
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XUnmapWindow(host, gone);
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 1) << "a range right after the last joins it";
    XMapWindow(host, gone);  // nobody's trap: the host's error
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 2);
    EXPECT_EQ(SErrorTrap::DeferredCount(other), 0);
    XSync(host, False);  // anybody's read: the deferred ones are claimed
    EXPECT_EQ(hostErrors, 1);
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 2) << "only a sync of ours settles";
    {
        SErrorTrap trap(host);
        EXPECT_FALSE(trap.Failed()) << "errors of deferred ranges are theirs";
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler) << "the host's handler is back";

    // Settled on request; a host with nothing waiting is not asked at all.
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    SErrorTrap::SettleDeferred(host);
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    before = NextRequest(host);
    SErrorTrap::SettleDeferred(host);
    EXPECT_EQ(NextRequest(host), before);
    EXPECT_EQ(hostErrors, 1);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
}

// Deferred ranges of a connection that goes are dropped without a request, and
// a table full of ranges makes the next deferred trap settle at once.
TEST_F(ErrorTrap, DeferredRangesAreForgottenAndBounded)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(display, SErrorTrap::kDeferred);
        XMapWindow(display, gone);
    }
    XSync(display, False);  // its error arrives and is claimed
    unsigned long const before = NextRequest(display);
    SErrorTrap::ForgetDeferred(display);
    EXPECT_EQ(NextRequest(display), before);
    EXPECT_EQ(SErrorTrap::DeferredCount(display), 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);

    // Each range apart from the last (an untrapped request between them).
    int most = 0;
    for (int i = 0; i < 200; ++i) {
        {
            SErrorTrap trap(display, SErrorTrap::kDeferred);
            XMapWindow(display, gone);
        }
        most = std::max(most, SErrorTrap::DeferredCount(display));
        XNoOp(display);
    }
    EXPECT_GT(most, 1);
    EXPECT_LT(most, 200) << "bounded";
    SErrorTrap::SettleDeferred(display);
    EXPECT_EQ(hostErrors, 0);
    EXPECT_EQ(SErrorTrap::DeferredCount(display), 0);
}

// The errors of deferred traps made on several threads at once all stay away
// from the host, on one connection shared by the threads.
TEST_F(ErrorTrap, DeferredTrapsOnSeveralThreads)
{
    Window const gone = Gone();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                SErrorTrap trap(display, SErrorTrap::kDeferred);
                XMapWindow(display, gone);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    SErrorTrap::SettleDeferred(display);
    EXPECT_EQ(hostErrors, 0);
    EXPECT_EQ(SErrorTrap::DeferredCount(display), 0);
}

TEST_F(ErrorTrap, GuardedPropertyRead)
{
    Window const w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    Atom const one = XInternAtom(other, "VQ_ONE", False);
    Atom const two = XInternAtom(other, "VQ_TWO", False);
    long const value = 0x12345;
    long const pair[] = {7, 8};
    XChangeProperty(other, w, one, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&value), 1);
    XChangeProperty(other, w, two, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(pair), 2);
    XSync(other, False);

    EXPECT_EQ(SControl::getProperty(display, w, one), 0x12345);
    EXPECT_FALSE(SControl::xerror);
    EXPECT_EQ(SControl::getProperty(display, w, two), 0) << "more than one item";
    EXPECT_EQ(SControl::getProperty(display, 0, one), 0);
    EXPECT_EQ(SControl::getProperty(w, one), 0x12345) << "the current display";

    XDestroyWindow(other, w);
    XSync(other, False);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SControl::getProperty(display, w, one), 0);
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(SControl::xerror);
    EXPECT_NE(text.find("XError Message: BadWindow"), std::string::npos) << text;
    EXPECT_EQ(hostErrors, 0);
}

// A reporting deferred trap right after a silent one keeps a range of its
// own: its error is reported, the silent one's is not.
TEST_F(ErrorTrap, AReportingDeferredTrapDoesNotJoinASilentOneBeforeIt)
{
    Window const gone = Gone();
    testing::internal::CaptureStderr();
    {
        SErrorTrap silent(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    {
        SErrorTrap reporting(host, SErrorTrap::kDeferred, true);
        XUnmapWindow(host, gone);
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 2);
    SErrorTrap::SettleDeferred(host);
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("(X_UnmapWindow)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(X_MapWindow)"), std::string::npos) << text;
    EXPECT_EQ(hostErrors, 0);
}

// A deferred trap with nothing sent after its last answer, or nothing at all,
// leaves nothing waiting, and the host's handler is back at once.
TEST_F(ErrorTrap, ADeferredTrapThatSendsNothingLeavesNoRange)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
        EXPECT_TRUE(trap.Failed());
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0) << "settled by its Failed()";
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
    EXPECT_EQ(hostErrors, 0);
}

// The sync of a plain trap's Failed() settles the deferred ranges opened
// inside it; their errors are theirs, not the plain trap's.
TEST_F(ErrorTrap, APlainTrapsFailedSettlesTheRangesOpenedInsideIt)
{
    Window const gone = Gone();
    {
        SErrorTrap outer(host);
        {
            SErrorTrap inner(host, SErrorTrap::kDeferred);
            XMapWindow(host, gone);
        }
        EXPECT_EQ(SErrorTrap::DeferredCount(host), 1);
        EXPECT_FALSE(outer.Failed());
        EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    }
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
    EXPECT_EQ(hostErrors, 0);
}

// The host's last editor closed: nothing of ours may wait on its connection,
// which it may close now.
TEST_F(ErrorTrap, AfterTheLastCloseNoRangeWaitsOnTheHostsDisplay)
{
    Window const gone = Gone();
    AdoptHostDisplay(host);
    {
        SErrorTrap trap(ActiveDisplay(), SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 1);
    ReleaseHostDisplay();
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    EXPECT_EQ(HostDisplay(), nullptr);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
    EXPECT_EQ(hostErrors, 0);
}

// The library goes (its display closes) while a range waits on another
// display: none may keep our handler installed in the host.
TEST_F(ErrorTrap, ClosingTheLibraryDisplayWithARangeOnAnotherRestoresTheHostsHandler)
{
    Window const gone = Gone();
    {
        SErrorTrap trap(host, SErrorTrap::kDeferred);
        XMapWindow(host, gone);
    }
    XSync(host, False);  // its error is claimed on the way
    ASSERT_EQ(SErrorTrap::DeferredCount(host), 1);
    CloseLibraryDisplay();
    EXPECT_EQ(SErrorTrap::DeferredCount(host), 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler) << "the host's handler is back";
    EXPECT_EQ(hostErrors, 0);
    EXPECT_NE(Library(), nullptr) << "open again for what follows";
}

}  // namespace
