// The editor's orange arrow as the event procedure switches it: on when the
// pointer enters the editor's windows or presses in them, off when it
// leaves, read back from the server (XFixes) on the host's frame.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/widgets/SCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <vector>

VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SCursor;

class CursorEventsTest : public vqtest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        input = std::make_unique<vqtest::XTestInput>(display);
        ASSERT_TRUE(input->Available());
        // The host's frame at (400, 300), the editor's panel filling its left part.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        frame = XCreateWindow(display, DefaultRootWindow(display), 400, 300, 200, 172, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, frame);
        panel = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()), "panel",
                                       0, 0, 0, 156, 172, static_cast<int>(frame), false);
        panel->Show();
        cursor = new SCursor();
        cursor->SetWindow(frame);
        cursor->CreateDefault();
        globals.cursor = cursor;
        input->MoveTo(0, 0);
        Pump();
    }

    void TearDown() override
    {
        globals.cursor = nullptr;
        delete cursor;
        delete panel;
        XDestroyWindow(display, frame);
        WidgetTest::TearDown();
    }

    // Whether the server shows the arrow now.
    bool ArrowShown()
    {
        XSync(display, False);
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image) return false;
        bool arrow = image->width == 24 && image->height == 24 && image->xhot == 0 && image->yhot == 0;
        // The orange inside the arrow (row 2, column 1) and the black tip.
        arrow = arrow && (image->pixels[2 * 24 + 1] & 0xFFFFFFFFUL) == 0xFFFF7F00UL &&
            (image->pixels[0] & 0xFFFFFFFFUL) == 0xFF000000UL;
        XFree(image);
        return arrow;
    }

    std::unique_ptr<vqtest::XTestInput> input;
    Window frame = 0;
    vorn::gui::SWindow* panel = nullptr;
    SCursor* cursor = nullptr;
};

TEST_F(CursorEventsTest, OnWhenEnteringOffWhenLeaving)
{
    EXPECT_FALSE(ArrowShown());
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    EXPECT_TRUE(ArrowShown());
    // Moving within keeps it.
    input->MoveTo(panel->GetWindow(), 60, 70);
    Pump();
    EXPECT_TRUE(ArrowShown());
    // Out of the editor and the frame.
    input->MoveTo(10, 10);
    Pump();
    EXPECT_FALSE(ArrowShown());
    // Back in.
    input->MoveTo(panel->GetWindow(), 20, 20);
    Pump();
    EXPECT_TRUE(ArrowShown());
}

TEST_F(CursorEventsTest, LeavingTheEditorForTheHostsPartOfTheFrame)
{
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    ASSERT_TRUE(ArrowShown());
    // The frame's own part right of the panel: the host's cursor shows.
    input->MoveTo(frame, 180, 50);
    Pump();
    EXPECT_FALSE(ArrowShown());
}

TEST_F(CursorEventsTest, APressSetsItAgain)
{
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    cursor->Free();  // as if something had taken it off meanwhile
    ASSERT_FALSE(ArrowShown());
    input->Press(1);
    Pump();
    EXPECT_TRUE(ArrowShown());
    input->Release(1);
    Pump();
    EXPECT_TRUE(ArrowShown());  // released inside
}

// A control mapped while the pointer rests in the panel beside it: the
// pointer is not within the control (its place in the panel counts), so the
// arrow that was taken off stays off; one mapped under the pointer sets it.
TEST_F(CursorEventsTest, AControlMappedBesideThePointerLeavesItOff)
{
    input->MoveTo(panel->GetWindow(), 30, 20);
    Pump();
    ASSERT_TRUE(ArrowShown());
    cursor->Free();
    ASSERT_FALSE(ArrowShown());
    auto* beside = new vorn::gui::SControl(&globals, panel, static_cast<unsigned int>(globals.NextIdentifier()),
                                           "beside", 0, 100, 10, 50, 50, static_cast<int>(panel->GetWindow()), false);
    panel->Add(beside);
    beside->Show();
    Pump();
    EXPECT_FALSE(ArrowShown()) << "the pointer is 70 pixels left of the control";
    auto* under = new vorn::gui::SControl(&globals, panel, static_cast<unsigned int>(globals.NextIdentifier()), "under",
                                          0, 10, 10, 50, 50, static_cast<int>(panel->GetWindow()), false);
    panel->Add(under);
    under->Show();
    Pump();
    EXPECT_TRUE(ArrowShown());
}

TEST_F(CursorEventsTest, WithoutACursorNothingHappens)
{
    globals.cursor = nullptr;
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    EXPECT_FALSE(ArrowShown());
    input->Click(1);
    Pump();
    EXPECT_FALSE(ArrowShown());
}

}  // namespace
