// The editor in a host that counts the events it has read and then takes
// exactly that many: the editor may not take any of them away, or the host's
// loop blocks and its next close waits for ever (the session's watchdog ends
// the test with the reason). Closes right after exposure storms, close/reopen
// cycles with clicks, and two instances at once.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

// Many exposures and geometry changes of the plug-in's windows queued on the
// host's connection at once, as a user makes them by dragging and covering.
struct Storm {
    char const* what;
    std::function<void(EditorSession&)> make;
};

void CoverAndUncover(EditorSession& session)
{
    Display* const look = session.Look();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window const cover = XCreateWindow(look, DefaultRootWindow(look), 250, 250, 300, 300, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    for (int i = 0; i < 20; ++i) {
        XMapRaised(look, cover);
        XUnmapWindow(look, cover);
    }
    XDestroyWindow(look, cover);
    XSync(look, False);
}

void MoveAround(EditorSession& session)
{
    Display* const look = session.Look();
    Window const frame = session.Frame().GetFrame();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Half over the frame, so that each move uncovers part of the panel.
    Window const cover = XCreateWindow(look, DefaultRootWindow(look), 380, 380, 200, 200, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(look, cover);
    for (int i = 0; i < 40; ++i)
        XMoveWindow(look, frame, 300 + (i % 5) * 20, 300 + (i % 3) * 15);
    XMoveWindow(look, frame, 300, 300);
    XDestroyWindow(look, cover);
    XSync(look, False);
}

void MapAndUnmap(EditorSession& session)
{
    Display* const look = session.Look();
    Window const frame = session.Frame().GetFrame();
    for (int i = 0; i < 20; ++i) {
        XUnmapWindow(look, frame);
        XMapWindow(look, frame);
    }
    XSync(look, False);
}

// The plug-in's own repaint requests (its buttons follow the parameters).
void ValuesChange(EditorSession& session)
{
    for (int i = 0; i < 40; ++i) {
        session.Plugin().SetParameter(i % 3, (i / 3) % 2 ? 1.0f : 0.0f);
        session.Plugin().SetParameter(i % 3, 1.0f);
    }
}

std::vector<Storm> const kStorms = {
    {"covered and uncovered", CoverAndUncover},
    {"moved while half covered", MoveAround},
    {"frame unmapped and mapped", MapAndUnmap},
    {"values changing", ValuesChange},
};

TEST(CountingHost, ClosesRightAfterExposureStorms)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Counting);
    for (Storm const& storm : kStorms) {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(session.Open()) << storm.what;
            storm.make(session);
            // At once: the close runs in an idle pass after the loop took
            // every event it counted, the storm's among them.
            session.Close();
            EXPECT_EQ(session.PanelWindow(), 0u) << storm.what << ": the frame was replaced";
        }
    }
    // The editor still works after it all.
    ASSERT_TRUE(session.Open());
    bool const on = session.Plugin().GetParameter(1) >= 0.5f;
    session.Click(kSounds);
    EXPECT_TRUE(session.WaitForButton(kSounds, on ? kReleased : kSounds.pressed));
    session.Close();
    ExpectNoXErrors(errors);
}

// Presses on the three option buttons in turn, each at least 400 ms after the
// last press on the same button (a second press within 360 ms would be a
// double press, which does not toggle); each must toggle its button.
class OptionPresses {
public:
    explicit OptionPresses(EditorSession& session) : session(session) {}

    ::testing::AssertionResult Next()
    {
        int const index = turn++ % 3;
        auto const due = last[index] + std::chrono::milliseconds(400);
        std::this_thread::sleep_until(due);
        bool const on = session.Plugin().GetParameter(index) >= 0.5f;
        session.Click(*kOptions[index]);
        last[index] = std::chrono::steady_clock::now();
        if (session.WaitForButton(*kOptions[index], on ? kReleased : kOptions[index]->pressed))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << kOptions[index]->name << " did not toggle";
    }

private:
    static constexpr ButtonPlace const* kOptions[3] = {&kNotes, &kSounds, &kPitch};
    EditorSession& session;
    int turn = 0;
    std::chrono::steady_clock::time_point last[3] = {};
};

TEST(CountingHost, TwentyCloseReopenCyclesWithClicks)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Counting);
    OptionPresses presses(session);
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(session.Open()) << "cycle " << cycle;
        ASSERT_TRUE(presses.Next()) << "cycle " << cycle;
        CoverAndUncover(session);
        ASSERT_TRUE(presses.Next()) << "cycle " << cycle;
        session.Close();
    }
    size_t automated = 0;
    for (int32_t index = 0; index < 3; ++index) {
        ASSERT_TRUE(session.WaitForAutomations(index, index == 0 ? 14 : 13));
        automated += session.AutomatedValues(index).size();
    }
    EXPECT_EQ(automated, 40u);
    ExpectNoXErrors(errors);
}

size_t AllAutomations(EditorSession& session)
{
    size_t count = 0;
    for (int32_t index = 0; index < 4; ++index)
        count += session.AutomatedValues(index).size();
    return count;
}

// Two editors, each in a counting host of its own, storms on both, then both close.
TEST(CountingHost, TwoInstances)
{
    int const errors = XErrorsSeen();
    EditorSession first(EditorStyle::Counting);
    EditorSession second(EditorStyle::Counting);
    XMoveWindow(second.Look(), second.Frame().GetFrame(), 520, 300);  // side by side
    XSync(second.Look(), False);
    OptionPresses firstPresses(first);
    OptionPresses secondPresses(second);
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(first.Open());
        ASSERT_TRUE(second.Open());
        CoverAndUncover(first);
        ValuesChange(second);
        MapAndUnmap(second);
        ASSERT_TRUE(firstPresses.Next()) << "round " << round;
        ASSERT_TRUE(secondPresses.Next()) << "round " << round;
        first.Close();
        second.Close();
    }
    EXPECT_TRUE(WaitUntil([&] { return AllAutomations(first) >= 5 && AllAutomations(second) >= 5; }));
    EXPECT_EQ(AllAutomations(first), 5u) << "each press reaches its own plug-in only";
    EXPECT_EQ(AllAutomations(second), 5u);
    ExpectNoXErrors(errors);
}

}  // namespace
}  // namespace edtest
