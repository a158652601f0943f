// What a user of the editor sees and does, in each of the three ways hosts meet
// an editor: the panel at its size with the program's options, presses that
// become automation and bursts, host automation that moves the option buttons,
// the switch square and the tooltips. Real input through XTest; pixels read
// back from the server.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xutil.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

// Drives the plug-in's editor from the user's side and checks the outcome in automation values,
// MIDI blocks and screen pixels. A test opens a session in one host style, acts through the
// pointer or through SetParameter, waits for the effect to arrive and then compares. The waits
// matter because input and painting pass through the X server, so a result is rarely there when
// the call returns. Sessions are not shared between tests, so each begins with the default options
// and tooltips off. The helpers judge a burst and find a tooltip and its place on the screen.
VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

// The burst with the program's defaults (AN and PB on, AS off): All Notes Off
// and pitch-bend centre on each of the sixteen channels.
bool IsDefaultBurst(std::vector<VstMidiEvent> const& events)
{
    // 32 is 16 channels times two messages. With the two counts below it also rules out strays:
    // one foreign message among 32 leaves a count at 15.
    if (events.size() != 32) return false;
    int notesOff = 0;
    int bends = 0;
    for (VstMidiEvent const& e : events) {
        unsigned char const status = static_cast<unsigned char>(e.midiData[0]);
        // The mask drops the channel nibble, so B0 7B 00 and BF 7B 00 both count as All Notes Off.
        if ((status & 0xF0) == 0xB0 && e.midiData[1] == 0x7B && e.midiData[2] == 0) ++notesOff;
        // Pitch-bend data goes low seven bits first, so 00 40 is 0x40 * 128 = 8192, the centre of
        // 0 to 16383.
        if ((status & 0xF0) == 0xE0 && e.midiData[1] == 0 && e.midiData[2] == 0x40) ++bends;
    }
    return notesOff == 16 && bends == 16;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_P(EachHostStyle, OpensAtItsSizeWithTheProgramsOptions)
{
    // Taken before the session exists, so that errors raised while opening count as well.
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ERect rect{};
    ASSERT_TRUE(session.Plugin().GetEditorRect(rect));
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(rect.bottom - rect.top, kHeight);

    ASSERT_TRUE(session.Open());
    XWindowAttributes panel{};
    ASSERT_TRUE(XGetWindowAttributes(session.Look(), session.PanelWindow(), &panel));
    // X gives a window's position relative to its parent, so 0,0 means flush with the corner of
    // the window that holds the panel, wherever that is on the screen.
    EXPECT_EQ(panel.x, 0);
    EXPECT_EQ(panel.y, 0);
    EXPECT_EQ(panel.width, kWidth);
    EXPECT_EQ(panel.height, kHeight);
    EXPECT_EQ(panel.map_state, IsViewable);

    EXPECT_EQ(session.ButtonColour(kNotes), kNotes.pressed);
    EXPECT_EQ(session.ButtonColour(kSounds), kReleased);
    EXPECT_EQ(session.ButtonColour(kPitch), kPitch.pressed);
    EXPECT_EQ(session.ButtonColour(kSend), kReleased);
    for (ButtonPlace const* button : {&kNotes, &kSounds, &kPitch, &kSend})
        EXPECT_NE(session.FindControl(button->name), 0u) << button->name;
    if (GetParam() != EditorStyle::NoDisplay) {
        EXPECT_NE(session.Frame().GetEventProc(), nullptr) << "the host learned the event procedure";
    }
    session.Close();
    ExpectNoXErrors(errors);
}

TEST_P(EachHostStyle, APressOnAnOptionIsAutomationTheHostSees)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.Click(kNotes);
    ASSERT_TRUE(session.WaitForAutomations(0, 1));
    // AN starts pressed, so the click turns it off: exactly one value, 0, and no echo.
    EXPECT_EQ(session.AutomatedValues(0), std::vector<float>{0.0f});
    EXPECT_EQ(session.Plugin().GetParameter(0), 0.0f);
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased));
    // The next idle pass finds the button already at the parameter's value.
    SleepMs(60);
    EXPECT_EQ(session.ButtonColour(kNotes), kReleased);

    session.Click(kSounds);
    ASSERT_TRUE(session.WaitForAutomations(1, 1));
    EXPECT_EQ(session.AutomatedValues(1), std::vector<float>{1.0f});
    EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed));
    session.Close();
}

TEST_P(EachHostStyle, EachPressOnPanicIsOneBurstInTheNextBlock)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    // Opening the editor must not send anything by itself; this also gives the bursts below an
    // empty start.
    EXPECT_TRUE(session.RunBlock().empty());

    session.Click(kSend);
    ASSERT_TRUE(session.WaitForAutomations(3, 3));
    // The leading 0 makes the following 1 a fresh rise even when the parameter already stood at 1;
    // the last 0 leaves it ready for the next press.
    EXPECT_EQ(session.AutomatedValues(3), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(IsDefaultBurst(session.RunBlock()));
    EXPECT_TRUE(session.RunBlock().empty()) << "one burst per press";

    // A host that leaves the send parameter on does not swallow the next press.
    session.Plugin().SetParameter(3, 1.0f);
    // Uses up whatever the host's own 1 produced, so that the block after the click holds only the
    // click's burst.
    session.RunBlock();
    session.Click(kSend);
    // The count runs on from the first press: 3 + 3 = 6.
    ASSERT_TRUE(session.WaitForAutomations(3, 6));
    EXPECT_TRUE(IsDefaultBurst(session.RunBlock()));
    EXPECT_TRUE(session.RunBlock().empty());
    EXPECT_EQ(session.ButtonColour(kSend), kReleased) << "the push button is back up";
    session.Close();
}

TEST_P(EachHostStyle, HostAutomationMovesTheOptionButtonsOnly)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    // An option button has two states while the parameter is a float: 0.9 shows as pressed and 0.2
    // below as released.
    session.Plugin().SetParameter(1, 0.9f);
    EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed));
    session.Plugin().SetParameter(0, 0.2f);
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased));

    // Taken only after both option buttons have been seen to move, or their late repaint would
    // look like an effect of the send parameter.
    vqtest::RgbImage const before = session.FramePixels();
    session.Plugin().SetParameter(3, 1.0f);
    SleepMs(100);  // several idle passes
    session.Settle();
    vqtest::RgbImage const after = session.FramePixels();
    EXPECT_EQ(before.pixels, after.pixels) << "the send parameter moves no button";
    // Covers all three SetParameter calls above. A refresh that reported back would have the host
    // record its own automation as a user's edit.
    EXPECT_TRUE(session.Recorder().Automations().empty()) << "refreshes report nothing to the host";
    session.Close();
}

// How often the library's idle thread has gone to sleep and woken again: its
// voluntary context switches; -1 while there is no such thread.
long IdleThreadWakeUps()
{
    long total = -1;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return total;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string const task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "vq-idle") continue;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total = std::stol(line.substr(24));
    }
    closedir(tasks);
    return total;
}

// With the host sending effEditIdle and nothing changing, the idle thread
// sleeps without waking; a change from a thread other than the editor's
// still reaches its button (at the host's next idle call).
TEST_P(EachHostStyle, AnOpenEditorWithNothingChangingLeavesTheIdleThreadAsleep)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    // The host's first idle calls, after which the editor's function runs on
    // demand; then the pause after the last pass ends.
    long const idles = session.Frame().IdleCalls();
    ASSERT_TRUE(WaitUntil([&] { return session.Frame().IdleCalls() >= idles + 2; }));
    SleepMs(60);
    long const before = IdleThreadWakeUps();
    ASSERT_GE(before, 0) << "the idle thread runs while the editor is open";
    SleepMs(250);  // eleven passes at the idle thread's 22 ms pace
    EXPECT_EQ(IdleThreadWakeUps(), before) << "woke with nothing to do";
    session.Plugin().SetParameter(1, 0.9f);
    EXPECT_TRUE(session.WaitForButton(kSounds, kSounds.pressed));
    session.Close();
}

TEST_P(EachHostStyle, TheSwitchSquareTurnsTheTooltipsOnAndOff)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    ASSERT_EQ(session.PixelAt(5, 5), kSwitchOff);
    struct Press {
        int x, y;
        unsigned long after;
    };
    // Bounds included on all four sides; the pixel at (5, 5) shows the state.
    Press const presses[] = {
        {5, 5, kSwitchOn},  {1, 1, kSwitchOff}, {10, 10, kSwitchOn}, {11, 11, kSwitchOn}, {10, 1, kSwitchOff},
        {1, 10, kSwitchOn}, {11, 5, kSwitchOn}, {5, 11, kSwitchOn},  {0, 0, kSwitchOn},
    };
    for (Press const& press : presses) {
        SCOPED_TRACE(testing::Message() << "press at " << press.x << "," << press.y);
        session.ClickAt(press.x, press.y);
        // The first wrong press ends the case: each later one would only wait out its time.
        ASSERT_TRUE(session.WaitForPixel(5, 5, press.after));
    }
    session.Close();
}

TEST_P(EachHostStyle, APartialRepaintStillCopiesTheWholePanel)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Display* look = session.Look();
    Window const panel = session.PanelWindow();
    // Read before the scribble, as the colour that has to come back.
    unsigned long const background = session.PixelAt(150, 160);
    // Something scribbles over the panel; then an exposure of two pixels only.
    GC gc = XCreateGC(look, panel, 0, nullptr);
    XSetForeground(look, gc, WhitePixel(look, DefaultScreen(look)));
    XFillRectangle(look, panel, gc, 0, 0, kWidth, kHeight);
    XFreeGC(look, gc);
    // Zeroed, so the exposed area starts at 0,0 and covers only the pixels 0 and 1 on each axis;
    // both points checked below lie far outside it.
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = panel;
    expose.xexpose.width = 2;
    expose.xexpose.height = 2;
    XSendEvent(look, panel, False, ExposureMask, &expose);
    XSync(look, False);
    EXPECT_TRUE(session.WaitForPixel(150, 160, background)) << "the far corner came back too";
    EXPECT_EQ(session.PixelAt(28 + 50, 16 + 2), 0x640000ul) << "the option area";
    session.Close();
}

// The tooltip window of a control, found by its name on the root window.
Window FindTooltip(Display* display)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            // Copied so that the name Xlib allocated can be freed before the checks, whichever way
            // they go.
            std::string const text(name);
            XFree(name);
            XWindowAttributes a{};
            // The suffix is 10 characters long; the size test keeps size() - 10 from wrapping
            // round on shorter names and asks for at least one character before it.
            if (text.size() > 10 && text.compare(text.size() - 10, 10, " (Tooltip)") == 0 &&
                XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Gives a window's inner area in root coordinates, so that windows with different parents can be
// compared. A window that is 0 or can't be queried yields an all-zero box.
ScreenBox OnScreen(Display* display, Window window)
{
    ScreenBox box;
    XWindowAttributes a{};
    Window child = 0;
    if (!window || !XGetWindowAttributes(display, window, &a)) return box;
    // The attributes' own x and y are relative to the parent, which for a button is not the
    // screen; hence the window's 0,0 is translated to the root.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &box.x, &box.y, &child);
    box.width = a.width;
    box.height = a.height;
    return box;
}

TEST_P(EachHostStyle, HoveringAButtonWithTooltipsOnOpensItsTooltipNextToIt)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    SleepMs(100);
    session.Settle();
    EXPECT_EQ(FindTooltip(session.Look()), 0u) << "tooltips start switched off";

    // Leaves the button first, so that the hover after the switch enters it anew.
    session.HoverAt(150, 160);
    session.ClickAt(5, 5);
    ASSERT_TRUE(session.WaitForPixel(5, 5, kSwitchOn));
    struct Case {
        ButtonPlace const* button;
        bool above;  // position 0 above the control, 2 below it
    };
    for (Case const& c : {Case{&kNotes, true}, Case{&kSend, false}}) {
        SCOPED_TRACE(c.button->name);
        // Each case starts from a spot off the buttons, so the pointer really enters the button
        // under test.
        session.HoverAt(150, 160);
        session.HoverAt(c.button->x + 10, c.button->y + 8);
        Window tip = 0;
        ASSERT_TRUE(WaitUntil([&] {
            session.Settle();
            return (tip = FindTooltip(session.Look())) != 0;
        }));
        ScreenBox const shown = OnScreen(session.Look(), tip);
        ScreenBox const owner = OnScreen(session.Look(), session.FindControl(c.button->name));
        if (c.above) {
            // Edges may touch: a tooltip at y 20 with height 30 ends at 50 and passes for a button
            // at y 50.
            EXPECT_LE(shown.y + shown.height, owner.y);
        } else {
            EXPECT_GE(shown.y, owner.y + owner.height);
        }
        // Together with the next check this asks for a horizontal overlap of at least one pixel,
        // not for a given alignment.
        EXPECT_LT(shown.x, owner.x + owner.width);
        EXPECT_GT(shown.x + shown.width, owner.x);
    }
    // Closing the editor closes an open tooltip.
    session.Close();
    XSync(session.Look(), False);
    EXPECT_EQ(FindTooltip(session.Look()), 0u);
}

// The panel covered by another window and uncovered (real exposures): the
// switch square still shows the tooltips on, and they still open.
TEST_P(EachHostStyle, TooltipsSwitchedOnSurviveAReExposeOfThePanel)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.ClickAt(5, 5);
    ASSERT_TRUE(session.WaitForPixel(5, 5, kSwitchOn));
    session.HoverAt(150, 160);
    unsigned long const background = session.PixelAt(150, 160);

    Display* const look = session.Look();
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(look, session.Frame().GetFrame(), DefaultRootWindow(look), 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(look, DefaultScreen(look));
    Window const cover = XCreateWindow(look, DefaultRootWindow(look), x, y, kWidth, kHeight, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(look, cover);
    XSync(look, False);
    SleepMs(50);
    XDestroyWindow(look, cover);
    XSync(look, False);
    session.Settle();
    EXPECT_TRUE(session.WaitForPixel(150, 160, background)) << "repainted";
    EXPECT_TRUE(session.WaitForPixel(5, 5, kSwitchOn)) << "the square shows the tooltips off after the exposure";

    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    EXPECT_TRUE(WaitUntil([&] {
        session.Settle();
        return FindTooltip(look) != 0;
    })) << "the tooltip did not open";
    session.Close();
}

INSTANTIATE_TEST_SUITE_P(Hosts, EachHostStyle,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
