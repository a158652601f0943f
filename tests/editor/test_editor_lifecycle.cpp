// The editor's life in a host, in each host style: reopening reuses the panel
// and refreshes it, many opens and closes leave nothing behind, requests in an
// unexpected order are harmless, and the panel survives hosts that destroy
// their frame first or close their connection between opens.
#include "EditorSession.h"
#include "ServerCensus.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

TEST_P(EachHostStyle, ReopeningReusesThePanelAndRefreshesEveryButton)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Window const panel = session.PanelWindow();
    auto const opened = ServerResources(session.Look());
    session.Close();
    XSync(session.Look(), False);
    EXPECT_EQ(session.PanelWindow(), 0u) << "the panel left the frame";

    // While the editor is closed nothing is marked; the reopen refreshes anyway.
    session.Plugin().SetParameter(0, 0.0f);
    session.Plugin().SetParameter(1, 1.0f);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.PanelWindow(), panel) << "the same panel came back";
    EXPECT_EQ(session.ButtonColour(kSounds), kSounds.pressed);
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased));
    auto const reopened = ServerResources(session.Look());
    EXPECT_EQ(reopened.at("WINDOW"), opened.at("WINDOW")) << "no new windows";
    session.Close();
}

TEST_P(EachHostStyle, ManyOpensAndClosesLeaveNothingBehind)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.Close();
    XSync(session.Look(), False);
    auto const before = ServerResources(session.Look());
    int const threads = ThreadCount();

    // A counting host's opens and closes each wait for its idle pass (50 loops).
    int const cycles = GetParam() == EditorStyle::Counting ? 20 : 200;
    for (int i = 0; i < cycles; ++i) {
        ASSERT_TRUE(session.Frame().Open(vqhost::InstanceEditor(session.Plugin())));
        if (i % 50 == 0) session.Settle();  // now and then with its events dispatched
        session.Close();
    }
    session.Settle();
    EXPECT_EQ(ServerResources(session.Look()), before);
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }))
        << ThreadCount() << " threads, " << threads << " before";
    // And the editor still works.
    ASSERT_TRUE(session.Open());
    session.Click(kSounds);
    EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed))
        << "parameter " << session.Plugin().GetParameter(1) << " after " << session.AutomatedValues(1).size()
        << " automations";
    session.Close();
    ExpectNoXErrors(errors);
}

TEST_P(EachHostStyle, RequestsInAnUnexpectedOrderAreHarmless)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    vqhost::Instance& plugin = session.Plugin();
    vqhost::EditorHost& frame = session.Frame();
    frame.Call([&] {
        plugin.Dispatch(effEditIdle);  // before any open
        plugin.Dispatch(effEditClose);  // without an open
    });
    ERect rect{};
    ASSERT_TRUE(plugin.GetEditorRect(rect));
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(rect.bottom - rect.top, kHeight);

    ASSERT_TRUE(session.Open());
    session.Close();
    XSync(session.Look(), False);
    auto const closed = ServerResources(session.Look());
    ASSERT_TRUE(session.Open());
    auto const opened = ServerResources(session.Look());
    // A second open without a close: closed first, so no second cursor.
    Display* const handed = GetParam() == EditorStyle::NoDisplay ? nullptr : frame.GetDisplay();
    frame.Call([&] {
        plugin.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(handed), reinterpret_cast<void*>(frame.GetFrame()));
    });
    session.Settle();
    EXPECT_EQ(ServerResources(session.Look()), opened);
    session.Click(kSounds);
    EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed));
    session.Close();
    frame.Call([&] { plugin.Dispatch(effEditClose); });  // a second close
    XSync(session.Look(), False);
    EXPECT_EQ(ServerResources(session.Look()), closed);
    ExpectNoXErrors(errors);
}

TEST_P(EachHostStyle, AHostThatDestroysItsFrameFirst)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Window const frame = session.Frame().GetFrame();
    ExpectGoneWindow(frame);  // the host's own destroy of it at the end
    XDestroyWindow(session.Look(), frame);
    XSync(session.Look(), False);
    session.Settle();
    session.Close();  // on dead windows
    session.ReplaceHost();
    ASSERT_TRUE(session.Open()) << "a new panel in the new frame";
    session.Click(kNotes);
    ASSERT_TRUE(session.WaitForAutomations(0, 1));
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased));
    session.Close();
    ExpectNoXErrors(errors);
    ExpectGoneWindow(0);
}

TEST_P(EachHostStyle, AHostThatClosesItsConnectionBetweenOpens)
{
    int const errors = XErrorsSeen();
    {
        EditorSession session(GetParam());
        ASSERT_TRUE(session.Open());
        session.Plugin().SetParameter(1, 1.0f);
        ASSERT_TRUE(session.WaitForButton(kSounds, kSounds.pressed));
        session.Close();
        session.ReplaceHost();  // the old connection is closed, a new one opens the editor
        ASSERT_TRUE(session.Open());
        EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed)) << "button states come from the parameters";
        session.Click(kPitch);
        ASSERT_TRUE(session.WaitForAutomations(2, 1));
        EXPECT_TRUE(session.WaitForButton(kPitch, kReleased));
        session.Close();
        // And the instance goes after the host closed the connection again.
        session.ReplaceHost();
    }
    ExpectNoXErrors(errors);
}

// A host without a display whose frame goes while the editor is open, then
// idle calls in a row while the values change: the host's thread paints (its
// error trap syncs) while the plug-in's idle thread repaints the buttons on the
// same connection and gets the errors for the windows that went with the frame.
// Neither may wait for the other (the session's watchdog reports a hang).
TEST(EditorFrames, AFrameDestroyedUnderIdleCallsWhileValuesChange)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::NoDisplay);
    vqhost::Instance& plugin = session.Plugin();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(session.Open()) << "round " << round;
        std::atomic<bool> changing{true};
        std::thread values([&] {
            for (int i = 0; changing; ++i) {
                plugin.SetParameter(i % 3, (i / 3) % 2 ? 1.0f : 0.0f);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        vqhost::EditorHost& host = session.Frame();
        Window const frame = host.GetFrame();
        ExpectGoneWindow(frame);
        std::vector<Window> windows;
        for (ButtonPlace const* button : {&kNotes, &kSounds, &kPitch, &kSend})
            windows.push_back(session.FindControl(button->name));
        // Destroyed in the middle of the idle calls, at a different moment each
        // round, with paint requests of another client still queued for the
        // windows that go with it.
        std::thread destroyer([&] {
            Display* const look = session.Look();
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + 2 * round));
            XEvent paint{};
            paint.xclient.type = ClientMessage;
            paint.xclient.message_type = XInternAtom(look, "WM_PAINT_AREA", False);
            paint.xclient.format = 32;
            for (int i = 0; i < 400; ++i) {
                paint.xclient.window = windows[static_cast<size_t>(i) % windows.size()];
                XSendEvent(look, paint.xclient.window, False, NoEventMask, &paint);
            }
            XDestroyWindow(look, frame);
            XSync(look, False);
        });
        host.Call([&] {
            for (int i = 0; i < 200; ++i) {
                plugin.Dispatch(effEditIdle);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        destroyer.join();
        changing = false;
        values.join();
        session.Close();
        session.ReplaceHost();
    }
    ASSERT_TRUE(session.Open());
    session.Click(kNotes);
    EXPECT_TRUE(session.WaitForAutomations(0, 1)) << "the editor still works";
    session.Close();
    ExpectNoXErrors(errors);
    ExpectGoneWindow(0);
}

// A frame with a 32-bit visual on a connection of the test's own, which then
// plays the host: it reads the procedure from the frame's first child and
// hands it every event of its connection.
TEST(EditorFrames, AFrameWithAnotherVisualAndDepth)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Child);  // for the plug-in and the look
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    XVisualInfo wanted{};
    if (!XMatchVisualInfo(host, DefaultScreen(host), 32, TrueColor, &wanted)) {
        XCloseDisplay(host);
        GTEST_SKIP() << "the server offers no 32-bit visual";
    }
    Colormap const colours = XCreateColormap(host, DefaultRootWindow(host), wanted.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colours;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    Window const frame = XCreateWindow(host, DefaultRootWindow(host), 300, 300, kWidth, kHeight, 0, 32, InputOutput,
                                       wanted.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XMapWindow(host, frame);
    XSync(host, False);

    vqhost::Instance& plugin = session.Plugin();
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(host), reinterpret_cast<void*>(frame)), 1);
    vqhost::EditorHost::EventProc const proc = vqhost::EditorHost::ReadFirstChildEventProc(host, frame);
    ASSERT_NE(proc, nullptr);
    auto pump = [&](int ms) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(host)) {
                XEvent event;
                XNextEvent(host, &event);
                proc(&event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    pump(200);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(host, frame, &root, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    Window const panel = children[0];
    XFree(children);
    XWindowAttributes shown{};
    ASSERT_TRUE(XGetWindowAttributes(host, panel, &shown));
    EXPECT_EQ(shown.depth, DefaultDepth(host, DefaultScreen(host))) << "the panel keeps the screen's depth";
    vqtest::RgbImage const pixels = vqtest::ReadDrawable(host, panel, 0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);
    EXPECT_EQ(pixels.At(kNotes.x + 4, kNotes.y + 8), kNotes.pressed) << "painted, buttons refreshed";
    EXPECT_EQ(pixels.At(kSounds.x + 4, kSounds.y + 8), kReleased);

    plugin.Dispatch(effEditClose);
    pump(20);
    XDestroyWindow(host, frame);
    XFreeColormap(host, colours);
    XCloseDisplay(host);
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EachHostStyle,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
