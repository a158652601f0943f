// Buttons: what push, toggle, trigger and report-release buttons do with real
// presses (XTest) inside and outside, their hover outlines, silent value
// changes from another thread, the return to rest, pictures and captions.
#include "XvfbServer.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "XWidgetTestKit.h"
#include "editor/Images.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "framework/gui/windows/SWindow.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Drives real button widgets on an X server and checks three things after each step: the button's
// value, the values it reported, and pixels read back from its window. The fixture opens a
// connection and a panel for each test, and the buttons are children of that panel. Input injected
// through XTest only becomes widget behaviour once Pump hands the queued events to
// SControl::eventProc, so a check of a reaction comes after a pump. Reports end up in the shared
// listener. Changes made by a second thread travel over the library's own connection and need
// PumpAfterOtherThread instead.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vqwidgets;
using vorn::gui::SButton;
using vorn::gui::SControl;
using vorn::gui::SEvent;
using vorn::gui::SWindow;
using vorn::gui::context::SDrawBitmap;
using vorn::gui::context::SDrawFont;

// Colours on a 24-bit TrueColor server: the pixel is 0xRRGGBB.
unsigned long const kPanel = 0x202020;
// The colours all differ, so one pixel tells what was painted: 0xFFFF00 at (3, 3) is the body at a
// value above 0, 0x00FF00 at (0, 0) the hover outline at value 0.
unsigned long const kBody = 0x400000;
unsigned long const kActiveBody = 0xFFFF00;
unsigned long const kHover = 0x00FF00;
unsigned long const kActiveHover = 0xFF00FF;

// Records the events a button reports.
class Listener : public SControl {
public:
    // Copies the three numbers out, so a record stays valid after the event itself is gone.
    void ParseEvent(SEvent* event) override { seconds.push_back({event->type, event->first, event->second}); }
    struct Record {
        int type, first, second;
        bool operator==(Record const& o) const { return type == o.type && first == o.first && second == o.second; }
    };
    std::vector<Record> seconds;
};

class Buttons : public ::testing::Test {
protected:
    // Runs once, before any SetUp, so threading is prepared before the first connection is opened.
    static void SetUpTestSuite()
    {
        vorn::gui::InitThreads();
        // As in the plug-in: requests from other threads go out on the library's connection.
        vorn::gui::OpenLibraryDisplay();
    }

    void SetUp() override
    {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        // The font and the panel below are given no Display, so this object, built from x, has to
        // come before them and outlive them.
        scope = std::make_unique<vorn::gui::SThreadDisplay>(x);
        font = std::make_unique<SDrawFont>(10, true, false, false, nullptr);
        panel = new SWindow(&globals, nullptr, 1, "panel", 0, 0, 0, 200, 120, 0, false);
        // One colour for all seven, so that the panel's pixels read 0x202020 whichever of them is
        // used to paint it.
        panel->SetColours(kPanel, kPanel, kPanel, kPanel, kPanel, kPanel, kPanel);
        panel->Show();
        Pump();
    }

    void TearDown() override
    {
        // Takes SetUp apart in reverse: the panel goes while the font and the connection still
        // exist, XSync lets the server finish the last requests, and the connection is closed
        // last.
        delete panel;
        font.reset();
        XSync(x, False);
        scope.reset();
        XCloseDisplay(x);
    }

    // Places the button at (40, 40) in the 200 x 120 panel, so the panel's point (5, 5) is always
    // outside it. The button comes back shown and with its first events dispatched, so its pixels
    // can be read at once.
    SButton<false>* MakeButton(int type, int style = 0, int width = 60, int height = 30)
    {
        auto* button = new SButton<false>(&globals, panel, static_cast<unsigned>(globals.NextIdentifier()), "button",
                                          style, 40, 40, width, height, static_cast<int>(panel->GetWindow()), false);
        button->SetColours(kBody, kActiveBody, kPanel, 0xFFFFFF, 0, 0xFFFFFF, 0);
        button->SetLabel("B", font.get(), 0);
        button->SetLabelColours(0xFFFFFF, 0x808080);
        button->SetHoverColours(kHover, kActiveHover);
        button->SetType(type);
        // Reported expects this 3 as the type of every record.
        button->AddEventListener(&listener, 3);
        button->Show();
        panel->Add(button);
        Pump();
        return button;
    }

    // Dispatches everything the server has sent, as a host does, until quiet.
    void Pump()
    {
        // Handling an event may send requests that bring further events. The XSync of the next
        // round waits until the server has handled those requests, which queues their events here;
        // four rounds follow such a chain four steps deep.
        for (int round = 0; round < 4; ++round) {
            XSync(x, False);
            while (XPending(x)) {
                XEvent event;
                XNextEvent(x, &event);
                SControl::eventProc(&event);
            }
        }
    }

    // Another thread's requests go out on the library's connection, and the
    // server keeps no order between two connections: a round trip there
    // first, so that the server has handled them (and queued their events for
    // this connection) before this connection's own round trips.
    void PumpAfterOtherThread()
    {
        XSync(vorn::gui::LibraryDisplay(), False);
        Pump();
    }

    // The coordinates are relative to the control's window, not the screen.
    void PointerTo(SControl* control, int px, int py)
    {
        MovePointer(x, control->GetWindow(), px, py);
        Pump();
    }
    // The press lands wherever the pointer is, so PointerTo has to come first.
    void Press(unsigned int button, bool down)
    {
        Button(x, button, down);
        Pump();
    }
    // Reads what the server holds now, so pending paints must be pumped first. A failed read gives
    // ~0, which equals none of the colours above.
    unsigned long Pixel(SControl* control, int px, int py) { return PixelAt(x, control->GetWindow(), px, py); }

    // Returns only the values, in order, and checks the other two fields of each record on the
    // way.
    std::vector<int> Reported() const
    {
        std::vector<int> values;
        for (auto const& r : listener.seconds) {
            EXPECT_EQ(r.type, 3);
            EXPECT_EQ(r.first, 1);
            values.push_back(r.second);
        }
        return values;
    }

    Display* x = nullptr;
    std::unique_ptr<vorn::gui::SThreadDisplay> scope;
    std::unique_ptr<SDrawFont> font;
    // Like the listener, outlives the panel: TearDown deletes the panel before the fixture's
    // members are destroyed.
    SGlobals globals;
    SWindow* panel = nullptr;
    Listener listener;
};

TEST_F(Buttons, ANewButton)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_PUSH);
    SButton<false> fresh(&globals, panel, 99, "fresh", 0, 0, 0, 10, 10, static_cast<int>(panel->GetWindow()), false);
    EXPECT_EQ(fresh.GetType(), vorn::gui::BUTTON_PUSH);
    EXPECT_EQ(fresh.GetValue(), 0);
    EXPECT_EQ(static_cast<unsigned long>(fresh.GetLabelColourActive()), 0xFFFFFFul);
    EXPECT_EQ(fresh.GetHoverColour(), 0);
    EXPECT_EQ(fresh.GetActiveHoverColour(), 0);
    // Style 0 was passed in, so the constructor adds this flag itself.
    EXPECT_TRUE(fresh.GetStyle() & vorn::gui::STYLE_HOVER_OUTLINE);

    // A different colour first, so that the check can tell an overwritten value from one left
    // alone.
    button->SetLabelColourActive(0x123456);
    button->SetLabelColours(0x111111, 0x222222);
    EXPECT_EQ(button->GetLabelColourActive(), 0x111111) << "SetLabelColours also sets the active colour";
    EXPECT_TRUE(button->SetLabelAlternative(nullptr, true));
    EXPECT_STREQ(button->GetLabelAlternative().GetText(), "");
}

// One way of using the mouse on a button.
enum class Gesture { LeftClick, LeftDragOut, RightClick, MiddleClick, TwoLeftClicks };

// The value is read twice, between the last press and its release and again after the release; the
// reported list covers the whole gesture.
struct TypeCase {
    char const* what;
    int type;
    Gesture gesture;
    int valueWhileHeld;
    std::vector<int> reported;
    int valueAfter;
};

TEST_F(Buttons, TypeTable)
{
    using namespace vorn::gui;
    // With report-release, a press reports 1 and the release 0, even outside: {1, 0}. A plain push
    // returns to 0 unreported: {1}. Two clicks on a toggle go 0, 1, 0, so the value is already 0
    // while the second press is held. A trigger reports the mouse button's number (left 1, middle
    // 2, right 3) and its value reads 0 throughout.
    TypeCase const cases[] = {
        {"push, click", BUTTON_PUSH, Gesture::LeftClick, 1, {1}, 0},
        {"push, dragged out", BUTTON_PUSH, Gesture::LeftDragOut, 1, {1}, 0},
        {"push, right", BUTTON_PUSH, Gesture::RightClick, 0, {}, 0},
        {"push, middle", BUTTON_PUSH, Gesture::MiddleClick, 0, {}, 0},
        {"report-release, click", BUTTON_PUSH | BUTTON_REPORT_RELEASE, Gesture::LeftClick, 1, {1, 0}, 0},
        {"report-release, dragged out", BUTTON_PUSH | BUTTON_REPORT_RELEASE, Gesture::LeftDragOut, 1, {1, 0}, 0},
        {"toggle, click", BUTTON_TOGGLE, Gesture::LeftClick, 1, {1}, 1},
        {"toggle, two clicks (the second a double press)", BUTTON_TOGGLE, Gesture::TwoLeftClicks, 0, {1, 0}, 0},
        {"toggle, right", BUTTON_TOGGLE, Gesture::RightClick, 0, {}, 0},
        {"toggle, middle", BUTTON_TOGGLE, Gesture::MiddleClick, 0, {}, 0},
        {"trigger, left", BUTTON_TRIGGER, Gesture::LeftClick, 0, {1}, 0},
        {"trigger, right", BUTTON_TRIGGER, Gesture::RightClick, 0, {3}, 0},
        {"trigger, middle", BUTTON_TRIGGER, Gesture::MiddleClick, 0, {2}, 0},
        {"trigger, dragged out", BUTTON_TRIGGER, Gesture::LeftDragOut, 0, {1}, 0},
        {"left-passive push", BUTTON_LEFT_PASSIVE | BUTTON_PUSH, Gesture::LeftClick, 0, {}, 0},
    };
    for (TypeCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // The listener is shared by all the cases, so the reports of the previous one must go.
        listener.seconds.clear();
        SButton<false>* button = MakeButton(c.type);
        // Starts outside, so that the next move really enters the button.
        PointerTo(panel, 5, 5);
        PointerTo(button, 30, 15);
        unsigned int const mouse = c.gesture == Gesture::RightClick ? Button3
            : c.gesture == Gesture::MiddleClick                     ? Button2
                                                                    : Button1;
        // Only the first click happens here; the press and release below make the second.
        if (c.gesture == Gesture::TwoLeftClicks) {
            Press(Button1, true);
            Press(Button1, false);
        }
        Press(mouse, true);
        EXPECT_EQ(button->GetValue(), c.valueWhileHeld);
        // The server's automatic grab during a press still sends the release to the button's
        // window, though the pointer is over the panel.
        if (c.gesture == Gesture::LeftDragOut) PointerTo(panel, 5, 5);
        Press(mouse, false);
        EXPECT_EQ(Reported(), c.reported);
        EXPECT_EQ(button->GetValue(), c.valueAfter);
        // The next case puts its button at the same place, so this one must be gone.
        panel->Remove(button, true);
        PointerTo(panel, 5, 5);
    }
}

TEST_F(Buttons, HoverOutlineFollowsTheValue)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_TOGGLE);
    PointerTo(panel, 5, 5);
    // (0, 0) lies on the outline; (3, 3), used below, lies inside it on the body.
    EXPECT_EQ(Pixel(button, 0, 0), kPanel) << "no outline shows without hover";
    PointerTo(button, 30, 15);
    EXPECT_EQ(Pixel(button, 0, 0), kHover) << "value 0";
    Press(Button1, true);
    Press(Button1, false);
    ASSERT_EQ(button->GetValue(), 1);
    EXPECT_EQ(Pixel(button, 0, 0), kActiveHover) << "value above 0";
    EXPECT_EQ(Pixel(button, 3, 3), kActiveBody) << "the pressed look";
    PointerTo(panel, 5, 5);
    EXPECT_EQ(Pixel(button, 0, 0), kPanel);
    EXPECT_EQ(Pixel(button, 3, 3), kActiveBody) << "a toggle stays pressed";
}

TEST_F(Buttons, SilentValueFromAnotherThreadRepaintsAndReportsNothing)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_TOGGLE);
    ASSERT_EQ(Pixel(button, 3, 3), kBody);
    bool changed = false, again = true;
    std::thread idle([&] {
        changed = button->SetValue(1, false);
        again = button->SetValue(1, false);
    });
    // Both results are plain variables written by the other thread; they may be read only after
    // the join.
    idle.join();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(again) << "the same value changes nothing";
    PumpAfterOtherThread();
    EXPECT_EQ(Pixel(button, 3, 3), kActiveBody);
    EXPECT_TRUE(listener.seconds.empty());

    // The counterpart with true: the same kind of change is now reported, and the list holds this
    // 0 alone.
    button->SetValue(0, true);
    Pump();
    EXPECT_EQ(Pixel(button, 3, 3), kBody);
    EXPECT_EQ(Reported(), std::vector<int>{0});
}

// Values set by another thread (the idle pass) while this one paints the
// button: for the ThreadSanitizer build.
TEST_F(Buttons, ValuesFromAnotherThreadWhileThisOnePaints)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_TOGGLE);
    // Hovered, so that each value changes the outline as well as the body.
    PointerTo(button, 30, 15);
    std::atomic<bool> done{false};
    std::thread idle([&] {
        for (int i = 0; i < 200; ++i) {
            button->SetValue(i % 2, false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Fixes the final value whatever the loop's count; with 200 rounds the last, i = 199, has
        // already set 1.
        button->SetValue(1, false);
        // Set after the last SetValue, so the painting loop ends only when no more values can
        // come.
        done = true;
    });
    while (!done)
        Pump();
    idle.join();
    PumpAfterOtherThread();
    EXPECT_EQ(Pixel(button, 3, 3), kActiveBody) << "the last value shows";
    EXPECT_EQ(Pixel(button, 0, 0), kActiveHover);
    EXPECT_TRUE(listener.seconds.empty());
}

// Where a release leaves the hover: the button asks where the pointer is now,
// and inside means 0 <= x < width and 0 <= y < height (the pixel just past
// the right or bottom edge is outside). The pointer has moved on by the time
// the release is dispatched; what its leaving does afterwards is not looked at.
TEST_F(Buttons, AReleaseDecidesTheHoverByTheButtonsOwnPixels)
{
    // For a width of 60 and a height of 30, (59, 29) is the last pixel inside, while x = 60, y =
    // 30 and x = -1 are each one pixel out.
    struct Case {
        int x, y;
        bool hovered;
    } const cases[] = {{0, 0, true}, {59, 29, true}, {60, 15, false}, {30, 30, false}, {-1, 15, false}};
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_TOGGLE);  // 60 x 30
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer at " << c.x << "," << c.y << " when the release is dispatched");
        PointerTo(button, 30, 15);
        // Uses Button, not Press: nothing is dispatched yet, so the release is still queued when
        // the pointer moves to the case's point.
        Button(x, Button1, true);
        Button(x, Button1, false);
        MovePointer(x, button->GetWindow(), c.x, c.y);
        XSync(x, False);
        bool released = false;
        // Dispatches one event at a time and stops right after the release, so a leave queued
        // behind it cannot change the hover before it is checked.
        while (!released && XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            released = event.type == ButtonRelease;
            SControl::eventProc(&event);
        }
        ASSERT_TRUE(released);
        EXPECT_EQ(button->IsHovered(), c.hovered);
        // Handles what is left in the queue, so that it does not reach the next case.
        Pump();
    }
}

TEST_F(Buttons, ClearStateDropsAHeldPushSilentlyAndRepaints)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_PUSH);
    PointerTo(button, 30, 15);
    Press(Button1, true);
    ASSERT_EQ(button->GetValue(), 1);
    ASSERT_EQ(Pixel(button, 3, 3), kActiveBody);
    // The mouse button is still down on the server. The value and the hover are checked before any
    // pump, so they must change at once; only the repaint may wait for events.
    button->ClearState();
    EXPECT_EQ(button->GetValue(), 0);
    EXPECT_FALSE(button->IsHovered());
    Pump();
    EXPECT_EQ(Pixel(button, 3, 3), kBody);
    EXPECT_EQ(Pixel(button, 0, 0), kPanel) << "not hovered any more";
    // The real release comes after the reset and must add no report.
    Press(Button1, false);
    EXPECT_EQ(Reported(), std::vector<int>{1}) << "only the press was reported";
}

TEST_F(Buttons, PicturesNeedBothImages)
{
    using vorn::gui::BUTTON_BITMAP;
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_TOGGLE, 0, 24, 24);
    // With one picture missing, the button must not become a picture button, in this form with
    // image data or in the next with ready bitmaps.
    button->SetBitmaps(const_cast<char**>(vorn::images::cursor_arrow_XOR), nullptr, 24, 24);
    EXPECT_FALSE(button->GetType() & BUTTON_BITMAP);
    button->SetBitmaps(new SDrawBitmap(vorn::images::cursor_arrow_XOR, 24, 24, false), nullptr);
    EXPECT_FALSE(button->GetType() & BUTTON_BITMAP);

    button->SetBitmaps(const_cast<char**>(vorn::images::cursor_arrow_XOR),
                       const_cast<char**>(vorn::images::cursor_arrow_AND), 24, 24);
    ASSERT_TRUE(button->GetType() & BUTTON_BITMAP);
    // Built from the same data as the button's pictures, so the comparison is between pixels of
    // the same server.
    SDrawBitmap up(vorn::images::cursor_arrow_XOR, 24, 24, false);
    SDrawBitmap down(vorn::images::cursor_arrow_AND, 24, 24, false);
    // The picture of the value, pixel for pixel (the outline aside).
    for (int value : {0, 1}) {
        button->SetValue(value, false);
        // The button already has value 0 in the first round, so SetValue changes nothing there and
        // the repaint has to be asked for.
        button->Refresh();
        Pump();
        Pixmap const picture = value ? down.GetPixmap() : up.GetPixmap();
        XImage* expected = XGetImage(x, picture, 0, 0, 24, 24, AllPlanes, ZPixmap);
        XImage* shown = XGetImage(x, button->GetWindow(), 0, 0, 24, 24, AllPlanes, ZPixmap);
        ASSERT_TRUE(expected && shown);
        int differing = 0;
        // Rows and columns 1 to 22 of 24 leave out the one-pixel border where the outline is
        // drawn.
        for (int row = 1; row < 23; ++row)
            for (int column = 1; column < 23; ++column)
                differing += XGetPixel(expected, column, row) != XGetPixel(shown, column, row);
        EXPECT_EQ(differing, 0) << "value " << value;
        XDestroyImage(expected);
        XDestroyImage(shown);
    }
}

TEST_F(Buttons, VerticalCaptionReadsUpwards)
{
    SButton<false>* button = MakeButton(vorn::gui::BUTTON_PUSH, 0, 24, 100);
    button->SetLabel("VERTICAL");
    button->SetLabelVertical(true);
    button->Refresh();
    Pump();
    // 22 x 98 pixels from (1, 1): the 24 x 100 button without its one-pixel border.
    XImage* image = XGetImage(x, button->GetWindow(), 1, 1, 22, 98, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Bounding box of the caption's white pixels. It starts inside out, with 99 above and -1 below
    // every possible index, so the first hit sets all four sides.
    int left = 99, right = -1, top = 99, bottom = -1;
    for (int row = 0; row < 98; ++row)
        for (int column = 0; column < 22; ++column)
            if (XGetPixel(image, column, row) == 0xFFFFFF) {
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    XDestroyImage(image);
    // Needed before the comparison: with no white pixel the box would give -100 > -300, which is
    // true.
    ASSERT_GE(right, 0) << "no caption drawn";
    // A caption 8 columns across, for example, has to span more than 24 rows; text written across
    // the button would be wider than tall.
    EXPECT_GT(bottom - top, 3 * (right - left)) << "the text runs down the button";
}

}  // namespace
