// The editor's threads as hosts run them: every control is driven from its own
// editor's thread only, also when several instances share the library's own
// connection, and the idle thread's repaint requests meet the host's thread
// changing the windows under them. Meant for the ThreadSanitizer build too.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

// Two hosts without a display, each calling effEditIdle from its own thread:
// the events of both panels arrive on the library's one connection.
TEST(TwoInstancesWithoutADisplay, EachPanelsEventsRunOnItsOwnEditorsThread)
{
    int const errors = XErrorsSeen();
    EditorSession a(EditorStyle::NoDisplay);
    EditorSession b(EditorStyle::NoDisplay);
    XMoveWindow(b.Look(), b.Frame().GetFrame(), 600, 300);
    XSync(b.Look(), False);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());

    // B's editor thread is held: only A's effEditIdle reads the connection now.
    std::promise<void> release;
    std::shared_future<void> const released = release.get_future().share();
    std::atomic<bool> held{false};
    std::thread holder([&] {
        b.Frame().Call([&] {
            held = true;
            released.wait();
        });
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    b.Input().MoveTo(b.Frame().GetFrame(), kSounds.x + 10, kSounds.y + 8);
    b.Input().Click(1);
    XSync(b.Look(), False);
    long const idles = a.Frame().IdleCalls();
    EXPECT_TRUE(WaitUntil([&] { return a.Frame().IdleCalls() >= idles + 8; }));
    EXPECT_TRUE(b.AutomatedValues(1).empty()) << "B's press ran on A's editor thread";
    release.set_value();
    holder.join();
    EXPECT_TRUE(b.WaitForAutomations(1, 1)) << "B's own effEditIdle delivers it";
    EXPECT_TRUE(b.WaitForButton(kSounds, kSounds.pressed));

    // Both threads free: presses on both panels, each reaching its own instance.
    for (int i = 0; i < 6; ++i) {
        a.Click(kNotes);
        b.Click(kPitch);
    }
    EXPECT_TRUE(a.WaitForAutomations(0, 6));
    EXPECT_TRUE(b.WaitForAutomations(2, 6));
    EXPECT_TRUE(a.AutomatedValues(2).empty());
    EXPECT_TRUE(b.AutomatedValues(0).empty());
    a.Close();
    b.Close();
    ExpectNoXErrors(errors);
}

// The idle thread's repaint requests name the buttons' windows while the
// host's thread learns that they went with the frame, and an open in a new
// frame (and, after a new connection, a new panel) replaces them.
TEST_P(EachHostStyle, RepaintRequestsWhileTheFrameIsDestroyedAndRebuilt)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    std::atomic<bool> done{false};
    std::thread automation([&] {
        for (int i = 0; !done; ++i) {
            session.Plugin().SetParameter(i % 3, (i / 3) % 2 ? 1.0f : 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(session.Frame().Open(vqhost::InstanceEditor(session.Plugin())));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Window const frame = session.Frame().GetFrame();
        ExpectGoneWindow(frame);
        XDestroyWindow(session.Look(), frame);
        XSync(session.Look(), False);
        session.Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        session.Close();
        session.ReplaceHost();
    }
    done = true;
    automation.join();
    ExpectGoneWindow(0);
    ASSERT_TRUE(session.Open());
    session.Click(kSend);
    EXPECT_TRUE(session.WaitForAutomations(3, 3)) << "the editor still works";
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EachHostStyle,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
