// The process-wide pointer capture: taking it grabs the server's pointer,
// giving it up (from any control) ends it, a failed grab holds nothing, and
// a control that goes away never stays the holder.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SCapture.h"

#include <X11/Xlib.h>

#include <vector>

VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SCapture;
using vorn::gui::SControl;

// Records the mouse-state codes a control receives.
class Recording : public vorn::gui::SWindow {
public:
    using SWindow::SWindow;
    void MouseStateChanged(bool* states, int code) override
    {
        SWindow::MouseStateChanged(states, code);
        codes.push_back(code);
    }
    std::vector<int> codes;
};

class CaptureTest : public vqtest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override
    {
        SCapture::Release(nullptr);
        XCloseDisplay(other);
        WidgetTest::TearDown();
    }

    Recording* Child(int x, int y, int style = 0)
    {
        auto* child = new Recording(&globals, parent, static_cast<unsigned int>(globals.NextIdentifier()), "child",
                                    style, x, y, 60, 40, 0, false);
        parent->Add(child);
        child->Show();
        Pump();
        return child;
    }

    // Whether another client can grab the pointer now (it lets go at once).
    bool PointerFree()
    {
        int const status = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (status == GrabSuccess) XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return status == GrabSuccess;
    }

    static bool Captured(SControl* control) { return control->MouseState()[vorn::gui::MOUSE_CAPTURED]; }

    Display* other = nullptr;
};

TEST_F(CaptureTest, TakingGrabsThePointerAndGivingUpLetsGo)
{
    Recording* a = Child(10, 10);
    ASSERT_TRUE(PointerFree());
    a->MouseSetCapture();
    XSync(display, False);
    EXPECT_EQ(SCapture::Holder(), a);
    EXPECT_TRUE(Captured(a));
    EXPECT_FALSE(PointerFree());

    a->MouseReleaseCapture();
    XSync(display, False);
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_FALSE(Captured(a));
    EXPECT_TRUE(PointerFree());
}

TEST_F(CaptureTest, AFailedGrabHoldsNothing)
{
    Recording* hidden = Child(10, 10);
    hidden->Hide();
    XSync(display, False);
    hidden->MouseSetCapture();  // not viewable
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_FALSE(Captured(hidden));

    // Grabbed by another client.
    Recording* shown = Child(80, 10);
    ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    EXPECT_FALSE(SCapture::Take(shown));
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_FALSE(Captured(shown));
    XUngrabPointer(other, CurrentTime);
    XSync(other, False);
}

TEST_F(CaptureTest, ANewHolderReplacesTheOld)
{
    Recording* a = Child(10, 10);
    Recording* b = Child(80, 10);
    a->MouseSetCapture();
    b->MouseSetCapture();
    EXPECT_EQ(SCapture::Holder(), b);
    EXPECT_FALSE(Captured(a));
    EXPECT_TRUE(Captured(b));
    EXPECT_FALSE(PointerFree());
}

TEST_F(CaptureTest, AnyControlEndsTheCapture)
{
    Recording* holder = Child(10, 10);
    Recording* bystander = Child(80, 10);
    holder->MouseSetCapture();
    bystander->MouseReleaseCapture();
    XSync(display, False);
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_FALSE(Captured(holder));
    EXPECT_TRUE(PointerFree());
}

TEST_F(CaptureTest, AHolderThatGoesAwayIsForgotten)
{
    Recording* holder = Child(10, 10);
    holder->MouseSetCapture();
    ASSERT_EQ(SCapture::Holder(), holder);
    parent->Remove(holder, true);
    EXPECT_EQ(SCapture::Holder(), nullptr);
    // Destroying the window ended the server's grab.
    XSync(display, False);
    EXPECT_TRUE(PointerFree());

    Recording* destroyed = Child(10, 10);
    destroyed->MouseSetCapture();
    destroyed->Destroy();
    EXPECT_EQ(SCapture::Holder(), nullptr);
}

// Real input: a press on a capturing control takes the capture, the pointer
// moving onto a sibling brings no crossing there, and the release outside
// goes to the holder and ends the capture.
TEST_F(CaptureTest, PressMoveAndReleaseThroughTheServer)
{
    vqtest::XTestInput input(display);
    ASSERT_TRUE(input.Available());
    Recording* capturing = Child(10, 10, vorn::gui::STYLE_CAPTURE);
    Recording* sibling = Child(120, 10);
    input.MoveTo(capturing->GetWindow(), 20, 20);
    Pump();
    capturing->codes.clear();
    sibling->codes.clear();

    input.Press(1);
    Pump();
    EXPECT_EQ(SCapture::Holder(), capturing);
    EXPECT_EQ(capturing->codes, (std::vector<int>{vorn::gui::MOUSE_DOWN_LEFT, vorn::gui::MOUSE_CAPTURED}));

    input.MoveTo(sibling->GetWindow(), 20, 20);
    Pump();
    EXPECT_TRUE(sibling->codes.empty());

    input.Release(1);
    Pump();
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_FALSE(Captured(capturing));
    // The motion over the sibling went to the holder; then the release and the
    // capture's end; the ungrab's crossing (the pointer is over the sibling
    // now) follows as a leave.
    std::vector<int> const expected{vorn::gui::MOUSE_DOWN_LEFT, vorn::gui::MOUSE_CAPTURED, vorn::gui::MOUSE_MOVED,
                                    vorn::gui::MOUSE_RELEASED,  vorn::gui::MOUSE_CAPTURED, vorn::gui::MOUSE_LEFT};
    EXPECT_EQ(capturing->codes, expected);
    EXPECT_TRUE(PointerFree());
}

}  // namespace
