// The VST 2 editor when the host destroys its frame before effEditClose, in
// every host style, 20 times over: right after effEditOpen, after a few idle
// passes, and right before each flush or sync effEditOpen makes. No error may
// reach the host's handler, none may go uncovered on the library's own
// connection, and the editor still opens afterwards. And our own connection:
// an error read at effEditIdle that no trap covers reaches no host handler,
// and effEditClose leaves no handler of ours installed in the host.
#define VQ_FLUSH_INJECTION_FUNCTIONS
#include "EditorSession.h"
#include "FlushInjection.h"
#include "UncoveredError.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <chrono>
#include <climits>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorCallbacks;
using vqhost::EditorStyle;
using vqtest::FlushInjection;

// effEditOpen with the frame destroyed right before the at-th flush or sync
// it makes (INT_MAX: only counts them into *points).
EditorCallbacks OpenLosingTheFrame(vqhost::Instance& plugin, Display* host, int at, int* points)
{
    EditorCallbacks callbacks = vqhost::InstanceEditor(plugin);
    auto const open = callbacks.open;
    callbacks.open = [open, host, at, points](Display* display, unsigned long frame) {
        FlushInjection::Arm(nullptr, at, [host, frame] {
            XDestroyWindow(host, frame);
            XSync(host, False);
        });
        bool const opened = open(display, frame);
        int const counted = FlushInjection::Disarm();
        if (points) *points = counted;
        return opened;
    };
    return callbacks;
}

// effEditOpen, and the plug-in's own connection found by the flushes and
// syncs it makes there (null when it makes none).
EditorCallbacks OpenFindingOwn(vqhost::Instance& plugin, Display* host, Display** own)
{
    EditorCallbacks callbacks = vqhost::InstanceEditor(plugin);
    auto const open = callbacks.open;
    callbacks.open = [open, host, own](Display* display, unsigned long frame) {
        FlushInjection::Arm(host, INT_MAX, [] {});
        bool const opened = open(display, frame);
        FlushInjection::Disarm();
        *own = FlushInjection::Get().seen;
        return opened;
    };
    return callbacks;
}

int StandIn(Display*, XErrorEvent*) { return 0; }

// The process's handler now, read on the host's editor thread (between the
// host's own traps) and left in place.
XErrorHandler InstalledHandler(vqhost::EditorHost& host)
{
    XErrorHandler current = nullptr;
    host.Call([&current] {
        current = XSetErrorHandler(&StandIn);
        XSetErrorHandler(current);
    });
    return current;
}

void WaitForIdleCalls(vqhost::EditorHost& host, long count)
{
    long const from = host.IdleCalls();
    ASSERT_TRUE(WaitUntil([&] { return host.IdleCalls() >= from + count; }));
}

class LostParent : public EachHostStyle {};

TEST_P(LostParent, TheFrameGoesBeforeEffEditCloseTwentyTimes)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    XErrorHandler const hosts = InstalledHandler(session.Frame());
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(session.Frame().Open(vqhost::InstanceEditor(session.Plugin()))) << "round " << round;
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle passes first
        session.Frame().DestroyFrame();
        session.Frame().Close();
        EXPECT_EQ(InstalledHandler(session.Frame()), hosts) << "round " << round << ": nothing of ours stays installed";
    }
    std::string const text = testing::internal::GetCapturedStderr();
    ExpectNoXErrors(errors);
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << text;
    EXPECT_TRUE(session.Open()) << "the editor opens in the next frame";
    session.Close();
    ExpectNoXErrors(errors);
}

TEST_P(LostParent, TheFrameGoesRightBeforeEachFlushOfEffEditOpen)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    vqhost::EditorHost& host = session.Frame();
    XErrorHandler const hosts = InstalledHandler(host);
    int points = 0;
    ASSERT_TRUE(host.Open(OpenLosingTheFrame(session.Plugin(), host.GetDisplay(), INT_MAX, &points)));
    host.Close();
    ASSERT_GT(points, 0);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        host.Open(OpenLosingTheFrame(session.Plugin(), host.GetDisplay(), 1 + round % points, nullptr));
        host.DestroyFrame();
        host.Close();
        EXPECT_EQ(InstalledHandler(host), hosts) << "round " << round << ": nothing of ours stays installed";
    }
    std::string const text = testing::internal::GetCapturedStderr();
    ExpectNoXErrors(errors);
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << points << " points\n" << text;
    EXPECT_TRUE(session.Open());
    session.Close();
    ExpectNoXErrors(errors);
}

class EditorClose : public EachHostStyle {};

// Open, idle passes, close, five times with the frame kept: what our
// requests left waiting is settled by the close, not at some later sync.
TEST_P(EditorClose, LeavesNoHandlerOfOurs)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    XErrorHandler const hosts = InstalledHandler(session.Frame());
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(session.Open()) << "round " << round;
        session.Click(kNotes);  // repaints on the idle thread
        WaitForIdleCalls(session.Frame(), 3);
        session.Close();
        EXPECT_EQ(InstalledHandler(session.Frame()), hosts) << "round " << round;
    }
    ExpectNoXErrors(errors);
}

class OwnConnection : public EachHostStyle {};

// A request nobody covered fails on our own connection, with the host's
// handler installed (as after a trap of the host's own): effEditIdle, which
// reads that connection when the panel lives there, keeps the error from the
// host's handler.
TEST_P(OwnConnection, AnUncoveredErrorReadAtEffEditIdleReachesNoHostHandler)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    vqhost::EditorHost& host = session.Frame();
    XErrorHandler const hosts = InstalledHandler(host);
    Display* own = nullptr;
    ASSERT_TRUE(host.Open(OpenFindingOwn(session.Plugin(), host.GetDisplay(), &own)));
    ASSERT_TRUE(own) << "the plug-in flushes its own connection at effEditOpen";
    WaitForIdleCalls(host, 3);
    for (int round = 0; round < 3; ++round) {
        // Between two effEditIdle calls, on the host's editor thread.
        host.Call([hosts] { XSetErrorHandler(hosts); });
        vqtest::QueueUncoveredError(own, session.Look());
        // effEditIdle sends it (reading the connection flushes it), and reads
        // the error at a later call.
        ASSERT_TRUE(vqtest::WaitForUncoveredError(own, session.Look()));
        WaitForIdleCalls(host, 3);
    }
    ExpectNoXErrors(errors);
    host.Close();
    EXPECT_EQ(InstalledHandler(host), hosts);
}

// The one style whose panel lives on our own connection, which effEditIdle
// reads: the others' panels are on the host's.
INSTANTIATE_TEST_SUITE_P(PanelOnOwnConnection, OwnConnection, testing::Values(EditorStyle::NoDisplay),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

INSTANTIATE_TEST_SUITE_P(Hosts, EditorClose,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting, EditorStyle::Subtree),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

INSTANTIATE_TEST_SUITE_P(Hosts, LostParent,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting, EditorStyle::Subtree),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
