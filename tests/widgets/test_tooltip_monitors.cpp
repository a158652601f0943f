// Hover tooltips on a 2560 x 1024 screen laid out as two monitors side by side
// (the layout's split of a wide screen): the layout decides the flips, and a
// tooltip may sit on the neighbouring monitor but never off the screen.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/widgets/SToolTipData.h"
#include "framework/gui/windows/SDisplay.h"

#include <X11/Xlib.h>

#include <memory>

VQ_PRIVATE_X_SERVER(std::vector<std::string>{"-screen", "0", "2560x1024x24"});

namespace {

using vorn::gui::SToolTip;
using Point = SToolTip::Point;
using Rect = SToolTip::Rect;

class TooltipMonitorsTest : public vqtest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        layout.SplitScreen(2560, 1024);
        vorn::gui::SDisplay::SetLayout(&layout);
        ASSERT_EQ(layout.GetMonitors().size(), 2u);
        ASSERT_EQ(layout.GetBounds(), (Rect{0, 0, 2560, 1024}));
        input = std::make_unique<vqtest::XTestInput>(display);
        ASSERT_TRUE(input->Available());
        tip = new SToolTip(parent, true);
        tip->EnableTooltips(true);
        input->MoveTo(0, 1000);
        Pump();
    }
    void TearDown() override
    {
        for (auto* control : controls)
            delete control;
        vorn::gui::SDisplay::SetLayout(nullptr);
        WidgetTest::TearDown();
    }

    // A control in the root window at (x, y), its tooltip switched on.
    vorn::gui::SWindow* Control(int x, int y, int position)
    {
        auto* control = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()),
                                               "(test) Button", 0, x, y, 28, 16, 0, false);
        controls.push_back(control);
        control->SetTooltip(tip, "Option:\nAll Sounds Off", position);
        control->EnableTooltip(true);
        control->Show();
        Pump();
        return control;
    }

    // Enters the control and returns where its tooltip went on the screen.
    Rect Hover(vorn::gui::SWindow* control)
    {
        input->MoveTo(control->GetWindow(), 14, 8);
        Pump();
        EXPECT_TRUE(tip->IsOpen());
        Rect shown = tip->GetPosition();
        input->MoveTo(0, 1000);
        Pump();
        return shown;
    }

    static bool OnOneMonitor(vorn::gui::SDisplay const& layout, Rect const& r)
    {
        for (Rect const& m : layout.GetMonitors()) {
            if (r.left >= m.left && r.top >= m.top && r.right <= m.right && r.bottom <= m.bottom) return true;
        }
        return false;
    }

    vorn::gui::SDisplay layout;
    std::unique_ptr<vqtest::XTestInput> input;
    SToolTip* tip = nullptr;
    std::vector<vorn::gui::SWindow*> controls;
};

TEST_F(TooltipMonitorsTest, RightOfAControlAtTheSeamGoesOntoTheNextMonitor)
{
    Rect const shown = Hover(Control(1250, 200, 1));
    EXPECT_FALSE(tip->IsFlipped());
    EXPECT_EQ(shown.left, 1250 + 28 + 3);
    EXPECT_TRUE(OnOneMonitor(layout, shown));
}

TEST_F(TooltipMonitorsTest, RightOfAControlAtTheFarEdgeFlips)
{
    Rect const shown = Hover(Control(2520, 200, 1));
    EXPECT_TRUE(tip->IsFlipped());
    EXPECT_EQ(shown.right, 2520 - 3);
    EXPECT_TRUE(OnOneMonitor(layout, shown));
}

TEST_F(TooltipMonitorsTest, LeftOfAControlOnTheSecondMonitorStaysLeft)
{
    // Left of x = 1290 lies on the first monitor: still on the screen, no flip.
    Rect const shown = Hover(Control(1290, 200, 3));
    EXPECT_FALSE(tip->IsFlipped());
    EXPECT_EQ(shown.right, 1290 - 3);
}

TEST_F(TooltipMonitorsTest, AboveAtTheTopAndBelowAtTheBottomFlip)
{
    Rect const below = Hover(Control(1900, 2, 0));
    EXPECT_TRUE(tip->IsFlipped());
    EXPECT_EQ(below.top, 2 + 16 + 3);
    Rect const above = Hover(Control(300, 1004, 2));
    EXPECT_TRUE(tip->IsFlipped());
    EXPECT_EQ(above.bottom, 1004 - 3);
}

TEST_F(TooltipMonitorsTest, AControlPartlyOffTheScreenGetsItsTooltipOnIt)
{
    Rect const shown = Hover(Control(-10, 200, 0));
    EXPECT_TRUE(OnOneMonitor(layout, shown));
    EXPECT_EQ(shown.left, 0);
    Rect const right = Hover(Control(2550, 200, 2));
    EXPECT_TRUE(OnOneMonitor(layout, right));
    EXPECT_EQ(right.right, 2560);
}

}  // namespace
