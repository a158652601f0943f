// Where hover tooltips go: the preferred side, the flips at the screen's
// edges, offsets, and keeping the window on a monitor. Pure arithmetic.
#include "framework/gui/widgets/STooltipPlacement.h"

#include <gtest/gtest.h>

namespace {

using vorn::gui::STooltipPlacement;
using Point = STooltipPlacement::Point;
using Rect = STooltipPlacement::Rect;

// The text rectangle of a two-line tooltip: 80 x 28, so the window is 128 x 44.
Rect const kText{24, 6, 104, 34};
Rect const kScreen{0, 0, 1280, 1024};

STooltipPlacement::Input At(int mode, int x, int y, int width = 28, int height = 16)
{
    STooltipPlacement::Input input;
    input.mode = mode;
    input.controlOrigin = Point{x, y};
    input.controlWidth = width;
    input.controlHeight = height;
    input.text = kText;
    input.screen = kScreen;
    input.monitors = {kScreen};
    return input;
}

struct Case {
    char const* what;
    STooltipPlacement::Input input;
    Point where;
    bool flipped;
};

void Check(std::vector<Case> const& cases)
{
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        STooltipPlacement::Result const result = STooltipPlacement::Compute(c.input);
        EXPECT_EQ(result.where.x, c.where.x);
        EXPECT_EQ(result.where.y, c.where.y);
        EXPECT_EQ(result.flipped, c.flipped);
    }
}

TEST(TooltipPlacement, WindowSizeFollowsTheTextRectangle)
{
    EXPECT_EQ(STooltipPlacement::Width(kText), 128);
    EXPECT_EQ(STooltipPlacement::Height(kText), 44);
    // An empty tooltip and the search's start values never give a negative size.
    EXPECT_EQ(STooltipPlacement::Width(Rect{0, 0, 0, 0}), 48);
    EXPECT_EQ(STooltipPlacement::Height(Rect{0, 0, 0, 0}), 16);
    Rect const sentinel{1000000, 1000000, -100000, -100000};
    EXPECT_EQ(STooltipPlacement::Width(sentinel), 48);
    EXPECT_EQ(STooltipPlacement::Height(sentinel), 16);
}

TEST(TooltipPlacement, EachModeOnOneMonitor)
{
    Check({
        // Centred above, 3 pixels off the control's top edge.
        {"above, middle", At(0, 500, 400), {450, 353}, false},
        {"above, top edge flips below", At(0, 500, 10), {450, 29}, true},
        {"right, middle", At(1, 500, 400), {531, 386}, false},
        // 1240 + 28 + 3 = 1271 and 1271 + 80 > 1280.
        {"right, right edge flips left", At(1, 1240, 400), {1109, 386}, true},
        {"below, middle", At(2, 500, 400), {450, 419}, false},
        {"below, bottom edge flips above", At(2, 500, 1000), {450, 953}, true},
        {"left, middle", At(3, 500, 400), {369, 386}, false},
        {"left, left edge flips right", At(3, 100, 400), {131, 386}, true},
        // Any other mode: the screen's origin, neither translated nor offset.
        {"mode 7", At(7, 500, 400), {0, 0}, false},
        {"mode -1", At(-1, 500, 400), {0, 0}, false},
    });
}

TEST(TooltipPlacement, AFrameCrossingTheEdgeAlsoFlips)
{
    // Below: y = 977 + 16 + 3 = 996; its 28 text rows end at the screen's
    // bottom exactly, but the frame (44 rows) would cross it, so the tooltip
    // goes to the other side, which is wholly shown.
    Check({
        {"below, text fits, frame does not", At(2, 500, 977), {450, 930}, true},
        {"below, text crosses by one", At(2, 500, 978), {450, 931}, true},
        // Right: x = 1169 + 28 + 3 = 1200, 1200 + 80 = 1280 fits, the frame does not.
        {"right, text fits, frame does not", At(1, 1169, 400), {1038, 386}, true},
        {"right, text crosses by one", At(1, 1170, 400), {1039, 386}, true},
        // Above and left test the window's own corner.
        {"above, corner on the top edge", At(0, 500, 47), {450, 0}, false},
        {"above, corner one above", At(0, 500, 46), {450, 65}, true},
        {"left, corner on the left edge", At(3, 131, 400), {0, 386}, false},
        {"left, corner one left", At(3, 130, 400), {161, 386}, true},
    });
}

TEST(TooltipPlacement, OffsetsFollowTheSideTaken)
{
    STooltipPlacement::Input kept = At(0, 500, 400);
    kept.offset = Point{5, -2};
    kept.flippedOffset = Point{-7, 9};
    STooltipPlacement::Input flipped = At(0, 500, 10);
    flipped.offset = kept.offset;
    flipped.flippedOffset = kept.flippedOffset;
    Check({
        {"not flipped: the offset", kept, {455, 351}, false},
        {"flipped: the flipped offset", flipped, {443, 38}, true},
    });
}

TEST(TooltipPlacement, TwoMonitors)
{
    Rect const left{0, 0, 1280, 1024};
    Rect const right{1280, 0, 2560, 1024};
    auto twoSideBySide = [&](int mode, int x, int y) {
        STooltipPlacement::Input input = At(mode, x, y);
        input.screen = Rect{0, 0, 2560, 1024};
        input.monitors = {left, right};
        return input;
    };
    // The negative side of the origin: a monitor left of the primary one.
    Rect const west{-1280, 0, 0, 1024};
    auto westAndPrimary = [&](int mode, int x, int y) {
        STooltipPlacement::Input input = At(mode, x, y);
        input.screen = Rect{-1280, 0, 1280, 1024};
        input.monitors = {left, west};
        return input;
    };
    // A shorter second monitor leaves a hole in the bounds below it.
    auto shortSecond = [&](int mode, int x, int y) {
        STooltipPlacement::Input input = At(mode, x, y);
        input.screen = Rect{0, 0, 2560, 1024};
        input.monitors = {left, Rect{1280, 0, 2560, 768}};
        return input;
    };
    Check({
        {"right edge of the left monitor: stays right, on the other monitor",
         twoSideBySide(1, 1240, 400),
         {1271, 386},
         false},
        {"right edge of the right monitor flips", twoSideBySide(1, 2520, 400), {2389, 386}, true},
        {"straddling the seam of two monitors", twoSideBySide(0, 1270, 400), {1220, 353}, false},
        {"left monitor, left edge flips right", westAndPrimary(3, -1270, 400), {-1239, 386}, true},
        {"left monitor, top edge flips below", westAndPrimary(0, -600, 5), {-650, 24}, true},
        {"left monitor, middle", westAndPrimary(0, -600, 400), {-650, 353}, false},
        {"below into the hole under the short monitor: above instead", shortSecond(2, 2000, 740), {1950, 693}, true},
    });
}

TEST(TooltipPlacement, ControlsPartlyOffScreen)
{
    // Neither side is wholly shown: pushed onto the nearest monitor.
    Check({
        {"past the left edge, above", At(0, -20, 400), {0, 353}, false},
        {"past the bottom edge, below flips above", At(2, 500, 1015), {450, 968}, true},
        {"wholly off to the right", At(0, 1400, 400), {1152, 353}, false},
        {"far above the screen", At(3, 500, -300), {369, 0}, false},
    });
}

}  // namespace
