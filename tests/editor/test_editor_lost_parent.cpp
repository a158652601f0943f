// The VST 2 editor when the host destroys its frame before effEditClose, in
// every host style, 20 times over: right after effEditOpen, after a few idle
// passes, and right before each flush or sync effEditOpen makes. No error may
// reach the host's handler, none may go uncovered on the library's own
// connection, and the editor still opens afterwards.
#define VQ_FLUSH_INJECTION_FUNCTIONS
#include "EditorSession.h"
#include "FlushInjection.h"

#include "XvfbServer.h"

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

class LostParent : public EachHostStyle {};

TEST_P(LostParent, TheFrameGoesBeforeEffEditCloseTwentyTimes)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(session.Frame().Open(vqhost::InstanceEditor(session.Plugin()))) << "round " << round;
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle passes first
        session.Frame().DestroyFrame();
        session.Frame().Close();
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
    int points = 0;
    ASSERT_TRUE(host.Open(OpenLosingTheFrame(session.Plugin(), host.GetDisplay(), INT_MAX, &points)));
    host.Close();
    ASSERT_GT(points, 0);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        host.Open(OpenLosingTheFrame(session.Plugin(), host.GetDisplay(), 1 + round % points, nullptr));
        host.DestroyFrame();
        host.Close();
    }
    std::string const text = testing::internal::GetCapturedStderr();
    ExpectNoXErrors(errors);
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << points << " points\n" << text;
    EXPECT_TRUE(session.Open());
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LostParent,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting, EditorStyle::Subtree),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
