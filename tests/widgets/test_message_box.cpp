// The process-wide message box: laid out for its text, painted, answering its
// OK button and the window manager's close request on a connection and a
// thread of its own, with nobody dispatching events for it. Also the modal
// loop of a message dialog.
#include "XvfbServer.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "XWidgetTestKit.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/SInfo.h"
#include "framework/gui/widgets/SInfoBox.h"
#include "framework/gui/widgets/SMessageDialog.h"
#include "framework/gui/widgets/STextBlock.h"
#include "framework/gui/windows/SThreadDisplay.h"

#include <X11/Xutil.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Drives a message box and a modal dialog from outside, as a user and a window manager would, and
// reads the results as window geometry, map state, titles and pixels. The box is one shared object
// that outlives each test, so Show waits for its own request to be painted, and the teardown
// dismisses the box and waits for its thread. The dialog's loop blocks the test's thread, so a
// helper thread with its own connection sends the input that ends it.
VQ_PRIVATE_X_SERVER();

namespace {

// The box goes before the private server does (as at a library's unload).
class StopTheBox : public ::testing::Environment {
public:
    // Google Test runs this once after the last test, tears environments down in reverse order of
    // registration, and deletes the registered object itself.
    void TearDown() override { vorn::gui::SInfoBox::Instance().Stop(); }
};
::testing::Environment* const stopTheBox [[maybe_unused]] = ::testing::AddGlobalTestEnvironment(new StopTheBox);

using namespace vqwidgets;
using vorn::gui::SInfoBox;
using vorn::gui::SMessageDialog;
using vorn::gui::STextBlock;
using vorn::gui::context::SDrawFont;

// Only the centring check uses these, and they have to match the size of the server's screen.
int const kScreenWidth = 1280;
int const kScreenHeight = 1024;

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A connection separate from the box's own, so reading from it never dispatches the box's
        // events.
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        // Expected sizes are measured with these two fonts, so they must have the same metrics as
        // the fonts the box draws its message and its title with.
        messageFont = new SDrawFont(7, false, false, false, nullptr, x);
        titleFont = new SDrawFont(10, true, false, false, nullptr, x);
    }
    void TearDown() override
    {
        // Leave the box dismissed for the next test.
        SInfoBox::Windows const w = SInfoBox::Instance().GetWindows();
        XWindowAttributes attributes;
        // Skips the request when there is no dialog window or a test has already closed it;
        // otherwise the next test would start with this message still on the screen.
        if (w.dialog && XGetWindowAttributes(x, w.dialog, &attributes) && attributes.map_state != IsUnmapped) {
            SendCloseRequest(x, w.dialog);
            WaitMapped(x, w.dialog, false);
        }
        // Needed even for a hidden box, because its thread may end a little after the window
        // disappears.
        WaitThreadEnded();
        // The fonts were loaded over x, so they go before the connection is closed.
        delete messageFont;
        delete titleFont;
        XCloseDisplay(x);
    }

    // Shows the box and waits until it is painted.
    SInfoBox::Windows Show(std::string const& text, std::string const& title)
    {
        // The returned number identifies this message, so the wait below cannot be satisfied by
        // the paint of an earlier one. Zero would mean the request was not accepted.
        unsigned long const request = SInfoBox::Instance().Show(text.c_str(), title.c_str());
        EXPECT_NE(request, 0u);
        EXPECT_TRUE(SInfoBox::Instance().WaitPainted(request, 5000)) << "not painted: " << text;
        return SInfoBox::Instance().GetWindows();
    }

    // Polls every 5 ms for up to 400 rounds, about 2 seconds, and returns false on a timeout
    // instead of failing, which leaves the verdict to the caller.
    bool WaitThreadEnded()
    {
        for (int i = 0; i < 400; ++i) {
            if (!SInfoBox::Instance().IsThreadRunning()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    int TitleWidth(std::string const& title)
    {
        int t = 0;
        STextBlock::MeasureLine(title.c_str(), titleFont, &t, nullptr);
        return t;
    }

    // A line of exactly `pixels` width in the message font, from the printable characters.
    std::string LineOfWidth(int pixels)
    {
        // from[n] holds the last letter of some line that is n pixels wide, -1 while no such line
        // is known, and 0 for the empty line at width 0. If only "a" (6 wide) and "i" (3 wide)
        // existed, width 9 would be reached from 3 by "a", and walking back from 9 would give
        // "ia".
        std::vector<int> from(static_cast<size_t>(pixels) + 1, -1);
        from[0] = 0;
        // Widths are visited in rising order, so each entry is settled before lines are extended
        // from it.
        for (int reached = 0; reached < pixels; ++reached) {
            if (from[static_cast<size_t>(reached)] < 0) continue;
            for (char c = 'a'; c <= 'z'; ++c) {
                int const next = reached + XTextWidth(const_cast<XFontStruct*>(messageFont->GetInfo()), &c, 1);
                // The first letter to reach a width keeps it, and widths past the target are
                // dropped, which also keeps the index inside the vector.
                if (next <= pixels && from[static_cast<size_t>(next)] < 0) from[static_cast<size_t>(next)] = c;
            }
        }
        std::string line;
        for (int at = pixels; at > 0;) {
            char const c = static_cast<char>(from[static_cast<size_t>(at)]);
            // A target that no combination of letters reaches is still -1 here, so the result is
            // empty and callers have to check for that.
            if (from[static_cast<size_t>(at)] <= 0) return "";
            // The walk runs from the end of the line to its start, so each letter goes in front.
            line.insert(line.begin(), c);
            at -= XTextWidth(const_cast<XFontStruct*>(messageFont->GetInfo()), &c, 1);
        }
        return line;
    }

    // Returns the window's pixels row by row, or an empty vector if the image cannot be read.
    // XGetImage needs the window to be on the screen, so call this only while the box is shown.
    std::vector<unsigned long> Pixels(Window window)
    {
        Geometry const g = GeometryOf(x, window);
        XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                                  AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image) return pixels;
        for (int row = 0; row < g.height; ++row)
            for (int column = 0; column < g.width; ++column)
                pixels.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return pixels;
    }

    std::string WindowName(Window window)
    {
        char* name = nullptr;
        std::string result;
        // XFetchName allocates the string, which has to be released with XFree; a window without a
        // name gives an empty result.
        if (XFetchName(x, window, &name) && name) result = name;
        if (name) XFree(name);
        return result;
    }

    // Moves the pointer to the middle of the target first, because the server delivers a press to
    // the window under the pointer.
    void ClickButton(unsigned int button, Window target)
    {
        Geometry const g = GeometryOf(x, target);
        MovePointer(x, target, g.width / 2, g.height / 2);
        Button(x, button, true);
        Button(x, button, false);
    }

    Display* x = nullptr;
    SDrawFont* messageFont = nullptr;
    SDrawFont* titleFont = nullptr;
};

struct Box {
    Geometry dialog, title, message, button;
};

// The dialog's position is on the screen, while the title, message and button positions are
// relative to the dialog.
Box Layout(Display* x, SInfoBox::Windows const& w)
{
    return Box{GeometryOf(x, w.dialog), GeometryOf(x, w.title), GeometryOf(x, w.message), GeometryOf(x, w.button)};
}

// Ties the layout to fixed numbers. The width is the widest line plus 64, 200 + 64 = 264, and the
// height is the text plus 128, 3 * 10 + 128 = 158.
TEST_F(MessageBox, ThreeLinesOfTenPixelsWithTheWidestAt200)
{
    ASSERT_EQ(STextBlock::LineHeight(messageFont), 10) << "the case needs a message font with 10-pixel lines";
    std::string const widest = LineOfWidth(200);
    ASSERT_FALSE(widest.empty());
    Box const box = Layout(x, Show("short\n" + widest + "\nmiddle line", "Velvetquench"));
    EXPECT_EQ(box.dialog.width, 264);
    EXPECT_EQ(box.dialog.height, 158);
    // The message starts 10 below the title, which ends at 10 + 20 = 30, and its 68 pixels end at
    // 108, 10 above the button at 118. Margins of 10 on both sides leave 264 - 20 = 244 for its
    // width.
    EXPECT_EQ(box.message.x, 10);
    EXPECT_EQ(box.message.y, 40);
    EXPECT_EQ(box.message.width, 244);
    EXPECT_EQ(box.message.height, 68);
    EXPECT_EQ(box.title.x, 10);
    EXPECT_EQ(box.title.y, 10);
    EXPECT_EQ(box.title.width, 244);
    EXPECT_EQ(box.title.height, 20);
    // Centred from the dialog's middle: (264 >> 1) - 20 = 112, with 20 being half the button's
    // width.
    EXPECT_EQ(box.button.x, 112);
    EXPECT_EQ(box.button.y, 118);
    EXPECT_EQ(box.button.width, 40);
    EXPECT_EQ(box.button.height, 20);
    // Centred on the one monitor.
    EXPECT_EQ(box.dialog.x, (kScreenWidth - 264) >> 1);
    EXPECT_EQ(box.dialog.y, (kScreenHeight - 158) >> 1);
}

TEST_F(MessageBox, EmptyTextWideTitleAndTrailingNewline)
{
    std::string const title = "Velvetquench";
    int const t = TitleWidth(title);
    ASSERT_GT(t, 0);

    // No text adds no height, so only the fixed 128 remains and the button moves up to 128 - 40 =
    // 88. The title is then the widest part and sets the width.
    Box const empty = Layout(x, Show("", title));
    EXPECT_EQ(empty.dialog.width, t + 64);
    EXPECT_EQ(empty.dialog.height, 128);
    EXPECT_EQ(empty.button.y, 88);
    EXPECT_EQ(empty.button.x, ((t + 64) >> 1) - 20);

    std::string const wideTitle = "A title much wider than the one short line below it";
    int const wide = TitleWidth(wideTitle);
    // The wider of title and text decides. Both inner windows take the dialog's width less 20,
    // hence wide + 64 - 20 = wide + 44.
    Box const widened = Layout(x, Show("short", wideTitle));
    EXPECT_EQ(widened.dialog.width, wide + 64);
    EXPECT_EQ(widened.title.width, wide + 44);
    EXPECT_EQ(widened.message.width, wide + 44);

    Box const plain = Layout(x, Show("one line\nand another", title));
    Box const trailing = Layout(x, Show("one line\nand another\n", title));
    // A trailing newline counts as a further empty line, which adds the 10 pixels of one line in
    // the message font and moves the button down with it.
    EXPECT_EQ(trailing.dialog.height, plain.dialog.height + 10);
    EXPECT_EQ(trailing.button.y, plain.button.y + 10);
}

TEST_F(MessageBox, PaintsItsTextAndASecondCallReusesTheWindow)
{
    std::string const first = "Failed to load plugin\n(Reason: Host not supported (Usine))";
    std::string const second = "Another message";
    SInfoBox::Windows const one = Show(first, "First");
    // Read before the next Show, because the second message is painted into the same window.
    std::vector<unsigned long> const firstPixels = Pixels(one.message);
    SInfoBox::Windows const two = Show(second, "Second");
    std::vector<unsigned long> const secondPixels = Pixels(two.message);
    SInfoBox::Windows const three = Show(first, "First");

    EXPECT_EQ(one.dialog, two.dialog);
    EXPECT_EQ(two.dialog, three.dialog);
    EXPECT_EQ(WindowName(three.dialog), "First");
    // The same text paints the same pixels again; the other text does not.
    EXPECT_EQ(Pixels(three.message), firstPixels);
    EXPECT_NE(secondPixels, firstPixels);

    unsigned long const white = WhitePixel(x, DefaultScreen(x));
    // One byte per channel with red highest: 77 is 0x4D, 81 is 0x51 and 84 is 0x54. The comparison
    // needs a screen whose pixel values have this layout.
    unsigned long const body = 0x4D5154;  // (77, 81, 84)
    auto count = [&](unsigned long pixel) { return std::count(firstPixels.begin(), firstPixels.end(), pixel); };
    EXPECT_GT(count(white), 50) << "the text is drawn in white";
    EXPECT_GT(count(body), count(white)) << "on the dark body";
    // The OK caption on the dark button.
    std::vector<unsigned long> const button = Pixels(three.button);
    EXPECT_GT(std::count(button.begin(), button.end(), white), 5);
}

TEST_F(MessageBox, OkClosesOnTheLeftButtonOnly)
{
    SInfoBox::Windows const w = Show("Press OK", "Velvetquench");
    ASSERT_TRUE(WaitMapped(x, w.dialog, true));
    ClickButton(Button3, w.button);
    ClickButton(Button2, w.button);
    // There is nothing to wait for when a press should do nothing, so the box's thread gets time
    // to handle both presses. Without the pause the checks could pass before it had seen them.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(WaitMapped(x, w.dialog, true)) << "right and middle presses leave the box open";
    EXPECT_TRUE(SInfoBox::Instance().IsThreadRunning());

    // The hidden window is checked before the thread, since the thread may still be finishing when
    // the window disappears.
    ClickButton(Button1, w.button);
    EXPECT_TRUE(WaitMapped(x, w.dialog, false));
    EXPECT_TRUE(WaitThreadEnded()) << "the box's thread ends with the box";

    // Shown again: the same window, served by a new thread.
    SInfoBox::Windows const again = Show("Again", "Velvetquench");
    EXPECT_EQ(again.dialog, w.dialog);
    EXPECT_TRUE(WaitMapped(x, again.dialog, true));
    EXPECT_TRUE(SInfoBox::Instance().IsThreadRunning());
    ClickButton(Button1, again.button);
    EXPECT_TRUE(WaitMapped(x, again.dialog, false)) << "the button starts fresh after a close";
}

// The request goes to the dialog's window and has to end the same way as OK, with the window
// hidden and the thread gone.
TEST_F(MessageBox, TheWindowManagersCloseRequestHidesIt)
{
    SInfoBox::Windows const w = Show("Close me", "Velvetquench");
    ASSERT_TRUE(WaitMapped(x, w.dialog, true));
    SendCloseRequest(x, w.dialog);
    EXPECT_TRUE(WaitMapped(x, w.dialog, false));
    EXPECT_TRUE(WaitThreadEnded());
}

TEST_F(MessageBox, CallsFromTwoThreadsLeaveOneConsistentBox)
{
    std::string const texts[2] = {"From the first thread", "From the second thread,\nwith a second line"};
    std::string const titles[2] = {"One", "Two"};
    std::vector<std::thread> callers;
    // k is captured by value because it changes while the threads run; the texts can be captured
    // by reference because both threads are joined before the arrays go out of scope.
    for (int k = 0; k < 2; ++k)
        callers.emplace_back([&, k] {
            for (int i = 0; i < 20; ++i)
                SInfoBox::Instance().Show(texts[k].c_str(), titles[k].c_str());
        });
    // Joining first guarantees that the Show below is the last request of all.
    for (std::thread& caller : callers)
        caller.join();
    SInfoBox::Windows const w = Show(texts[1], titles[1]);
    // The last text wins entirely: its size, its title.
    Box const settled = Layout(x, w);
    int width = 0, height = 0;
    // The first text has one line and this one has two, so a box laid out for the other thread's
    // message would be one line too low in height.
    STextBlock::Measure(texts[1].c_str(), messageFont, &width, &height);
    EXPECT_EQ(settled.dialog.height, height + 128);
    EXPECT_EQ(WindowName(w.dialog), titles[1]);
}

TEST_F(MessageBox, SInfoAlsoWritesTheTextToStandardError)
{
    // Only what is written between the capture and GetCapturedStderr is compared, so the call has
    // to stand between them. The expected form is the title, a colon and a space, the text and one
    // newline.
    testing::internal::CaptureStderr();
    vorn::gui::SInfo("Failed to load plugin\n(Reason: Host not supported (Usine))", "Velvetquench");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Velvetquench: Failed to load plugin\n(Reason: Host not supported (Usine))\n");
    SInfoBox::Windows const w = SInfoBox::Instance().GetWindows();
    // SInfo returns no request number to wait on, so this waits for the window to appear instead.
    EXPECT_TRUE(WaitMapped(x, w.dialog, true));
}

// A modal loop on a connection of the test's own, run on this thread.
class ModalDialog : public MessageBox {
protected:
    void SetUp() override
    {
        MessageBox::SetUp();
        own = XOpenDisplay(nullptr);
        ASSERT_NE(own, nullptr);
        // The dialog is created while this scope makes the test's connection the current one for
        // the thread, so its windows belong to that connection.
        vorn::gui::SThreadDisplay scope(own);
        dialog = new SMessageDialog();
    }
    void TearDown() override
    {
        {
            // The inner block ends the scope before the connection is closed, and the dialog is
            // deleted while its connection is still open and current.
            vorn::gui::SThreadDisplay scope(own);
            delete dialog;
        }
        XCloseDisplay(own);
        MessageBox::TearDown();
    }

    // Runs action on another thread once the dialog is on the screen.
    std::thread OnceShown(std::function<void(Display*, Window)> action)
    {
        // Read here, before the loop starts, so that the helper thread works with the window's
        // number alone and never touches the dialog object.
        Window const window = dialog->GetWindow();
        return std::thread([window, action] {
            // The modal loop is busy reading from the other connection, so the helper opens one of
            // its own instead of sharing it between threads.
            Display* helper = XOpenDisplay(nullptr);
            if (WaitMapped(helper, window, true)) action(helper, window);
            XCloseDisplay(helper);
        });
    }

    Display* own = nullptr;
    SMessageDialog* dialog = nullptr;
};

TEST_F(ModalDialog, ACloseRequestEndsTheLoopUndispatched)
{
    // Has to start before ShowModal, which does not return until something ends its loop.
    std::thread closer = OnceShown([](Display* helper, Window window) { SendCloseRequest(helper, window); });
    std::string const wideTitle = "A title much wider than the message";
    {
        vorn::gui::SThreadDisplay scope(own);
        dialog->ShowModal("short", wideTitle.c_str());
    }
    closer.join();
    // The loop returned on the request without handling it: still shown.
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(dialog->IsModal());
    // The modal layout ignores the title's width.
    int w = 0, h = 0;
    STextBlock::Measure("short", messageFont, &w, &h);
    Geometry const g = GeometryOf(x, dialog->GetWindow());
    // Only the text counts here, unlike in the box above, where a wider title widens the window.
    EXPECT_EQ(g.width, w + 64);
    EXPECT_EQ(g.height, h + 128);
    // Confirms that the title really is wider than the text; otherwise the width check above would
    // prove nothing.
    EXPECT_LT(w + 64, TitleWidth(wideTitle) + 64);
}

TEST_F(ModalDialog, OkEndsTheLoopAndHidesTheDialog)
{
    // The button's window is looked up on this thread and passed by value, so the helper needs no
    // access to the dialog.
    Window const button = dialog->GetButton()->GetWindow();
    std::thread presser = OnceShown([button](Display* helper, Window) {
        Geometry const g = GeometryOf(helper, button);
        MovePointer(helper, button, g.width / 2, g.height / 2);
        Button(helper, Button1, true);
        Button(helper, Button1, false);
    });
    {
        vorn::gui::SThreadDisplay scope(own);
        dialog->ShowModal("Press OK", "Modal");
    }
    presser.join();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    // Asks the server over a second connection, which confirms that the window is really gone from
    // the screen and not only marked as hidden in the dialog.
    EXPECT_TRUE(WaitMapped(x, dialog->GetWindow(), false));
}

}  // namespace
