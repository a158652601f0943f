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

}  // namespace
}  // namespace edtest
