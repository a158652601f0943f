// The base painting read back from the server: the framed Draw in its order
// (background, four black bands, the blue outline, the blue corner square),
// the outline in the frame colour of the enabled and the disabled state, and
// the border of a decorated window.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SStaticData.h"
#include "tests/gui/WindowTestSupport.h"

#include <memory>

// Creates real controls on the private server, lets them paint through the library's event
// procedure, and compares single pixels read back from their windows with colours fixed in SetUp.
// A test goes Make, ShowAndPaint, Check. Repaints after Enable and RefreshOutlines need another
// Pump before the next Check, while DrawBorder is called directly and checked at once. Black and
// blue come from the shared static data; green, red and yellow are the fixture's own, so a pixel
// tells which layer painted last.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;

class BasePainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = Library();
        StaticData().AddColours(display);
        black = StaticData().GetColour(20);
        blue = StaticData().GetColour(10);
        green = SCOL(0, 200, 0, display);
        red = SCOL(255, 0, 0, display);
        yellow = SCOL(255, 255, 0, display);
    }

    // The y position is fixed at 10, so callers pick x values that keep windows shown together
    // apart (400 + 30 ends before 450): XGetImage does not define the pixels of a covered area.
    std::unique_ptr<SWindow> Make(int style, int x, int width, int height)
    {
        auto control = std::make_unique<SWindow>(&globals, nullptr, 1, "paint", style, x, 10, width, height, 0, false);
        control->SetColours(green, green, green, red, red, red, red);
        // The third colour is the one expected once the control is disabled; red is expected while
        // it is enabled.
        control->SetFrameColour(red, red, yellow);
        return control;
    }

    // Shows the control and lets its first paint happen.
    void ShowAndPaint(SControl& control)
    {
        control.Show();
        wintest::Pump(display);
        // The second round trip collects events that the server generated for requests sent while
        // the first batch was handled.
        wintest::Pump(display);
    }

    // The control must be shown and the point inside its window, or XGetImage fails. A null image
    // becomes all ones, so the check reports a mismatch instead of using a null pointer.
    unsigned long PixelAt(SControl& control, int x, int y)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, control.GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        unsigned long const pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel;
    }

    struct Expected {
        int x, y;
        int colour;
        char const* what;
    };
    void Check(SControl& control, std::vector<Expected> const& pixels)
    {
        for (Expected const& p : pixels)
            EXPECT_EQ(PixelAt(control, p.x, p.y), static_cast<unsigned long>(p.colour))
                << p.what << " at " << p.x << "," << p.y;
    }

    Display* display = nullptr;
    SGlobals globals;
    int black = 0, blue = 0, green = 0, red = 0, yellow = 0;
};

TEST_F(BasePainting, FramedDrawPaintsInItsOrder)
{
    auto control = Make(STYLE_FRAME, 10, 120, 70);
    ShowAndPaint(*control);
    // The window is 120 x 70, so its last pixel is (119,69). Points where layers overlap prove the
    // order: (1,1) lies in the bands and the corner square, and would read black if the bands came
    // last.
    Check(*control,
          {{60, 35, green, "background"},
           {10, 10, green, "inside the bands"},
           {5, 35, black, "left band"},
           {15, 5, black, "top band"},
           {115, 35, black, "right band"},
           {60, 65, black, "bottom band"},
           {0, 35, blue, "outline over the band"},
           {119, 69, blue, "outline corner"},
           {60, 0, blue, "outline top"},
           {1, 1, blue, "corner square"},
           {9, 9, blue, "corner square"},
           {11, 1, black, "beside the corner square"}});
}

TEST_F(BasePainting, OutlineFollowsTheEnabledState)
{
    auto control = Make(STYLE_OUTLINE, 200, 60, 40);
    ShowAndPaint(*control);
    // Checking (59,39) in a 60 x 40 window catches an outline one pixel too large: XDrawRectangle
    // covers width + 1 by height + 1 pixels, so its far edges would fall outside.
    Check(*control,
          {{30, 20, green, "background"},
           {0, 0, red, "enabled outline"},
           {59, 39, red, "enabled outline"},
           {1, 1, green, "inside"}});
    control->Enable(false);
    wintest::Pump(display);
    Check(*control, {{0, 0, yellow, "disabled outline"}, {30, 39, yellow, "disabled outline"}});

    // The outline message repaints the outline only.
    control->SetFrameColour(blue, blue, blue);
    control->RefreshOutlines();
    wintest::Pump(display);
    Check(*control, {{0, 0, blue, "outline repainted"}, {30, 20, green, "background untouched"}});

    auto plain = Make(0, 300, 20, 20);
    ShowAndPaint(*plain);
    Check(*plain, {{0, 0, green, "no outline without the style"}});
}

TEST_F(BasePainting, BorderOnlyForDecoratedWindows)
{
    auto decorated = Make(STYLE_DECORATED, 400, 30, 30);
    auto plain = Make(0, 450, 30, 30);
    ShowAndPaint(*decorated);
    ShowAndPaint(*plain);
    decorated->DrawBorder(SControl::Rect{0, 0, 10, 10});
    plain->DrawBorder(SControl::Rect{0, 0, 10, 10});
    Check(*decorated, {{5, 5, black, "border"}, {20, 20, green, "outside the border"}});
    Check(*plain, {{5, 5, green, "no border"}});
}

}  // namespace
