// Rotated text and vertical labels on a real X server: the turned shape of
// the glyphs against plain horizontal text, the block the stipple occupies
// for every alignment, angles beyond a turn and below zero, the untouched
// background and the foreground rules.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "DrawingCanvas.h"
#include "framework/gui/context/SDrawFont.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();

using namespace vqtest;
using vorn::gui::context::SDrawFont;

namespace {

std::string const kGoldenDir = std::string(VQ_FIXTURES_DIR) + "/golden/";
// The canvas must hold the whole text both flat and turned: ink beyond its edge would be lost and
// the shapes would no longer compare equal.
int const kWidth = 200;
int const kHeight = 150;
// Equals palette colour 1, which the tests below select with GetColour(1).
unsigned long const kYellow = 0xffff00;

// Ascent and descent belong to the font, width to the string. The tests work out the expected
// block from these three.
struct Metrics {
    int ascent;
    int descent;
    int width;
};

Metrics Measure(SDrawFont* font, char const* text)
{
    int direction = 0;
    Metrics m{};
    XCharStruct overall{};
    // Computed on the client from the font structure. Xlib takes a non-const pointer, hence the
    // cast. The overall width is the advance of the string, which can differ from the extent of
    // its ink.
    XTextExtents(const_cast<XFontStruct*>(font->GetInfo()), text, static_cast<int>(std::strlen(text)), &direction,
                 &m.ascent, &m.descent, &overall);
    m.width = overall.width;
    return m;
}

// Plain horizontal text by Xlib, baseline origin (20, 40).
Points Horizontal(SDrawFont* font, char const* text)
{
    // Drawn with bare Xlib calls and no globals, so the reference does not depend on the text code
    // being tested.
    Canvas canvas(kWidth, kHeight, nullptr);
    GC gc = XCreateGC(canvas.display, canvas.pixmap, 0, nullptr);
    XSetForeground(canvas.display, gc, 0xffffff);
    XSetFont(canvas.display, gc, font->GetInfo()->fid);
    XDrawString(canvas.display, canvas.pixmap, gc, 20, 40, text, static_cast<int>(std::strlen(text)));
    XFreeGC(canvas.display, gc);
    return Ink(canvas.Read(), 0);
}

// Dropping the position lets shapes be compared wherever they were drawn: (23,31) and (25,30)
// become (0,1) and (2,0). An empty set stays empty.
Points Turned0(Points const& points)
{
    Rect const b = Bounds(points);
    Points moved;
    for (auto const& p : points)
        moved.insert({p.first - b.left, p.second - b.top});
    return moved;
}

// The points turned by quarter turns counter-clockwise on the screen (y
// down) and moved so that their box starts at (0, 0).
Points Turned(Points const& points, int quarters)
{
    Points turned;
    for (auto const& p : points) {
        int x = p.first;
        int y = p.second;
        // Each pass maps (x, y) to (y, -x), so (3, 1) becomes (1, -3) and then (-3, -1). The
        // double remainder folds negative counts, so -1 means three passes. Negative coordinates
        // are removed by the final move.
        for (int q = 0; q < ((quarters % 4) + 4) % 4; ++q) {
            int const t = x;
            x = y;
            y = -t;
        }
        turned.insert({x, y});
    }
    return Turned0(turned);
}

// Rounds up to an odd number: 18 becomes 19 and 19 stays. An odd block has a middle pixel, about
// which a quarter turn maps whole pixels onto whole pixels.
int Odd(int v) { return (v & 1) ? v : v + 1; }

// Draws the same text through the context on a new black canvas each time and returns the ink as a
// set of points, so results can be compared directly. The font comes from the shared static data
// and is not freed here.
class RotatedText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(DrawingDisplay(), nullptr);
        font = statdata.FindFont(10);
        // Measure and Horizontal dereference this structure without a check of their own.
        ASSERT_NE(font->GetInfo(), nullptr);
    }

    // The text drawn by the context at angle into box on a black canvas.
    Points Rotated(char const* text, int angle, Rect const& box, int flags = 0, Pt const& offset = Pt{})
    {
        // A new canvas for each call keeps the ink of one drawing out of the next, even when a
        // test calls this in a loop.
        Canvas canvas(kWidth, kHeight, &globals);
        canvas.drawing->SetFont(font);
        canvas.drawing->SetTextColour(statdata.GetColour(0), false);
        canvas.drawing->DrawRotatedText(text, box, angle, flags, offset);
        return Ink(canvas.Read(), 0);
    }

    Points Vertical(char const* text, Rect const& box, int flags = 0, Pt const& offset = Pt{})
    {
        // Mirrors Rotated for vertical labels, so that both kinds can be held against the same
        // reference text.
        Canvas canvas(kWidth, kHeight, &globals);
        canvas.drawing->SetFont(font);
        canvas.drawing->SetTextColour(statdata.GetColour(0), false);
        canvas.drawing->DrawVerticalLabel(text, box, 8, flags, offset, false, false, nullptr);
        return Ink(canvas.Read(), 0);
    }

    // Touching the block's edge still counts as inside. The ink is usually smaller than its block,
    // so this proves containment, not an exact fit.
    static bool Inside(Points const& points, Rect const& block)
    {
        Rect const b = Bounds(points);
        return b.left >= block.left && b.top >= block.top && b.right <= block.right && b.bottom <= block.bottom;
    }

    SGlobals globals;
    SDrawFont* font = nullptr;
};

// The text looks different when mirrored or upside down, so a turn in the wrong direction cannot
// pass as the right one.
char const* const kText = "Velvet Panic 20";

TEST_F(RotatedText, QuarterTurnsAreTheExactTurnedTextInTheirBlock)
{
    Metrics const m = Measure(font, kText);
    Points const flat = Horizontal(font, kText);
    ASSERT_FALSE(flat.empty());
    Rect const box{10, 10, 190, 140};
    // The box grows by a pixel on each side; the block is centred in it.
    Rect const grown{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
    // The block adds 5 pixels to each measure before rounding to odd: ascent plus descent of 13
    // gives 18 and then 19.
    int const across = Odd(m.ascent + m.descent + 5);
    int const along = Odd(m.width + 5);
    for (int quarters : {1, 2, 3}) {
        Points const ink = Rotated(kText, quarters * 90, box);
        // Quarter turns only move whole pixels, so the ink must match the turned reference exactly
        // and not just roughly.
        EXPECT_EQ(Turned0(ink), Turned(flat, quarters)) << quarters * 90 << " degrees";
        // At 180 degrees the text is horizontal again, so its length runs along the columns
        // instead of the rows.
        int const columns = quarters == 2 ? along : across;
        int const rows = quarters == 2 ? across : along;
        // The grown box is 191 - 9 = 182 wide. A block of 19 columns leaves 163, half of that is
        // 81, and x = 9 + 81 = 90.
        int const x = grown.left + ((grown.right - grown.left - columns) >> 1);
        int const y = grown.top + ((grown.bottom - grown.top - rows) >> 1);
        EXPECT_TRUE(Inside(ink, Rect{x, y, x + columns, y + rows}))
            << quarters * 90 << " degrees: ink " << Bounds(ink) << " outside the block";
    }
}

TEST_F(RotatedText, AnglesFoldIntoOneTurn)
{
    Rect const box{10, 10, 190, 140};
    Points const quarter = Rotated(kText, 90, box);
    Points const threeQuarters = Rotated(kText, 270, box);
    // 450 - 360 and 810 - 720 are 90, and so is -270 + 360. Below, -90 + 360 and -450 + 720 both
    // give 270. A plain remainder would leave the negative angles negative.
    EXPECT_EQ(Rotated(kText, 450, box), quarter);
    EXPECT_EQ(Rotated(kText, -270, box), quarter);
    EXPECT_EQ(Rotated(kText, 810, box), quarter);
    EXPECT_EQ(Rotated(kText, -90, box), threeQuarters);
    EXPECT_EQ(Rotated(kText, -450, box), threeQuarters);
    EXPECT_EQ(Rotated(kText, -30, box), Rotated(kText, 330, box));
}

TEST_F(RotatedText, NoTurnDrawsLikeALabel)
{
    Rect const box{10, 10, 190, 140};
    Canvas label(kWidth, kHeight, &globals);
    label.drawing->SetFont(font);
    label.drawing->SetTextColour(statdata.GetColour(0), false);
    // Right and top alignment with an offset, rather than the defaults, shows that flags and
    // offset both reach the label drawing when the angle folds to 0.
    label.drawing->DrawLabel(kText, box, 4 | 2, Pt{3, 4});
    Points const expected = Ink(label.Read(), 0);
    for (int angle : {0, 360, 720, -360, -720})
        EXPECT_EQ(Rotated(kText, angle, box, 4 | 2, Pt{3, 4}), expected) << angle;
}

TEST_F(RotatedText, AlignmentPlacesTheBlockInTheShiftedBox)
{
    Metrics const m = Measure(font, kText);
    int const columns = Odd(m.ascent + m.descent + 5);
    int const rows = Odd(m.width + 5);
    Rect const box{30, 20, 120, 140};
    Pt const offset{-6, 5};
    // The box grows by one pixel and then shifts by the offset: x runs from 30 - 1 - 6 = 23 to 120
    // + 1 - 6 = 115, and y from 24 to 146.
    Rect const grown{box.left - 1 + offset.x, box.top - 1 + offset.y, box.right + 1 + offset.x,
                     box.bottom + 1 + offset.y};
    // Restates the placement rule: 1 is left, 4 right, 2 top, 8 bottom, and an axis without a flag
    // is centred. Left beats right and top beats bottom, so flags 5 gives the same block as flags
    // 1.
    auto block = [&](int flags) {
        int x = grown.left + ((grown.right - grown.left - columns) >> 1);
        if (flags & 1) {
            x = grown.left;
        } else if (flags & 4) {
            x = grown.right - columns;
        }
        int y = grown.top + ((grown.bottom - grown.top - rows) >> 1);
        if (flags & 2) {
            y = grown.top;
        } else if (flags & 8) {
            y = grown.bottom - rows;
        }
        return Rect{x, y, x + columns, y + rows};
    };
    Points const centred = Rotated(kText, 90, box, 0, offset);
    Rect const centredBlock = block(0);
    // Covers all 16 combinations, including the contradictory ones where both sides of an axis are
    // set.
    for (int flags = 0; flags < 16; ++flags) {
        Rect const expected = block(flags);
        Points const ink = Rotated(kText, 90, box, flags, offset);
        EXPECT_TRUE(Inside(ink, expected)) << "flags " << flags << ": " << Bounds(ink);
        // The same stipple, moved by exactly as much as its block.
        Points moved;
        for (auto const& p : centred)
            moved.insert({p.first + expected.left - centredBlock.left, p.second + expected.top - centredBlock.top});
        // Stricter than the containment check: the shape must stay the same and shift exactly as
        // far as the block does.
        EXPECT_EQ(ink, moved) << "flags " << flags;
    }
}

TEST_F(RotatedText, OtherAnglesTurnTheWholeText)
{
    Points const flat = Horizontal(font, kText);
    Rect const box{0, 0, kWidth, kHeight};
    // None of these is a multiple of 90, so pixels do not map one to one and the checks need
    // tolerances.
    for (int angle : {30, 45, 135, 200, 315, -30, -135}) {
        Points const ink = Rotated(kText, angle, box);
        // Resampling keeps the amount of ink within a few per cent.
        double const ratio = static_cast<double>(ink.size()) / static_cast<double>(flat.size());
        EXPECT_GT(ratio, 0.85) << angle;
        EXPECT_LT(ratio, 1.15) << angle;
        // And its extent is that of the glyphs turned by the angle.
        double const theta = angle * M_PI / 180.0;
        // The starting values lie far outside the canvas, so the first point replaces all four.
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (auto const& p : flat) {
            // Turns pixel centres rather than corners, hence the half pixel.
            double const x = p.first + 0.5;
            double const y = p.second + 0.5;
            // Counter-clockwise with y pointing down: at 90 degrees (x, y) becomes (y, -x), the
            // same mapping Turned uses.
            double const turnedX = x * std::cos(theta) + y * std::sin(theta);
            double const turnedY = -x * std::sin(theta) + y * std::cos(theta);
            minX = std::min(minX, turnedX), maxX = std::max(maxX, turnedX);
            minY = std::min(minY, turnedY), maxY = std::max(maxY, turnedY);
        }
        Rect const b = Bounds(ink);
        // The distance between the outermost centres is one less than the number of pixels
        // covered, hence the + 1. The 2.5 pixels allow for resampling at both ends. Only the size
        // is compared, not the position.
        EXPECT_NEAR(b.right - b.left, maxX - minX + 1, 2.5) << angle;
        EXPECT_NEAR(b.bottom - b.top, maxY - minY + 1, 2.5) << angle;
    }
}

TEST_F(RotatedText, OnlyTheGlyphPixelsChange)
{
    Canvas canvas(kWidth, kHeight, &globals);
    // A checkerboard background of two colours.
    GC gc = XCreateGC(canvas.display, canvas.pixmap, 0, nullptr);
    XSetForeground(canvas.display, gc, 0x161616);
    XFillRectangle(canvas.display, canvas.pixmap, gc, 0, 0, kWidth, kHeight);
    XSetForeground(canvas.display, gc, 0x4d5154);
    for (int y = 0; y < kHeight; ++y) {
        // Starting at y & 1 shifts every second row by one pixel. Any filled rectangle behind the
        // text would then overwrite at least one of the two colours and show up as a change.
        for (int x = y & 1; x < kWidth; x += 2)
            XDrawPoint(canvas.display, canvas.pixmap, gc, x, y);
    }
    XFreeGC(canvas.display, gc);
    // Read before any text is drawn, as the state each later pixel is compared with.
    RgbImage const before = canvas.Read();
    canvas.drawing->SetFont(font);
    canvas.drawing->SetTextColour(statdata.GetColour(1), false);
    // Both texts go onto the same canvas, one by an exact quarter turn and one by a free angle, so
    // that both ways of turning are covered.
    for (int angle : {90, 33}) {
        canvas.drawing->DrawRotatedText(kText, Rect{0, 0, kWidth, kHeight}, angle, 0, Pt{});
    }
    RgbImage const after = canvas.Read();
    Points changed;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (after.At(x, y) == before.At(x, y)) continue;
            // A changed pixel must be pure text colour: no blend with the background and no trace
            // of a temporary bitmap.
            EXPECT_EQ(after.At(x, y), kYellow) << x << "," << y;
            changed.insert({x, y});
        }
    }
    // The reference shapes come from separate black canvases in another colour. The two texts
    // overlap around the centre, so the expected change is the union of both sets.
    Points const quarter = Rotated(kText, 90, Rect{0, 0, kWidth, kHeight});
    Points const other = Rotated(kText, 33, Rect{0, 0, kWidth, kHeight});
    Points both = quarter;
    both.insert(other.begin(), other.end());
    // Glyph pixels that already were yellow do not show as changes; there are none here.
    EXPECT_EQ(changed, both);
}

TEST_F(RotatedText, TheTextTakesTheCurrentForegroundAndLeavesTheTextColourBehind)
{
    Canvas canvas(kWidth, kHeight, &globals);
    SDrawing* drawing = canvas.drawing.get();
    drawing->SetFont(font);
    // Sets the foreground and the text colour differently, so the pixels tell which of the two
    // each call used.
    drawing->SetColours(0, 0, 0, statdata.GetColour(4), statdata.GetColour(4), statdata.GetColour(1),
                        statdata.GetColour(1));
    drawing->SetForegroundColour(false);  // red in the graphics context, yellow as text colour
    drawing->DrawRotatedText("Red", Rect{0, 0, 60, 150}, 90, 0, Pt{});
    // A probe: the fill shows which foreground the rotated text left in the graphics context.
    drawing->FillRect(100, 0, 110, 10);
    // Sets red again, because the rotated text before it changed the foreground. Without this the
    // label would start from yellow.
    drawing->SetForegroundColour(false);
    drawing->DrawVerticalLabel("Red", Rect{60, 0, 100, 150}, 8, 0, Pt{}, false, false, nullptr);
    drawing->FillRect(120, 0, 130, 10);
    RgbImage const image = canvas.Read();
    Points const rotated = Ink(image, 0);
    int rotatedRed = 0;
    int verticalRed = 0;
    // The ink also contains the two probe rectangles at x >= 100. The column ranges keep them out
    // of the counts and separate the rotated text from the label.
    for (auto const& p : rotated) {
        if (p.first < 60) rotatedRed += image.At(p.first, p.second) == 0xff0000;
        if (p.first >= 60 && p.first < 100) verticalRed += image.At(p.first, p.second) == 0xff0000;
    }
    EXPECT_GT(rotatedRed, 10);
    EXPECT_GT(verticalRed, 10);
    // After rotated text the graphics context draws in the text colour; a vertical label leaves it alone.
    EXPECT_EQ(image.At(105, 5), kYellow);
    EXPECT_EQ(image.At(125, 5), 0xff0000u);
}

TEST_F(RotatedText, VerticalLabelsReadBottomToTopWithEveryPixel)
{
    // Odd and even widths: without margins, no column or row of the text may be lost.
    for (char const* text : {"AN", "AS", "P A N I C", "Velvetquench", "T"}) {
        Metrics const m = Measure(font, text);
        // Unlike rotated text, a label's block has no 5 pixel margin and its box is not grown. Ink
        // at the edge of the block is therefore cut off if the size is one too small.
        int const columns = Odd(m.ascent + m.descent);
        int const rows = Odd(m.width);
        Rect const box{40, 10, 80, 140};
        Points const ink = Vertical(text, box);
        Points const flat = Horizontal(font, text);
        // One counter-clockwise quarter turn makes the text read from bottom to top. Comparing
        // every point exposes a single lost row or column.
        EXPECT_EQ(Turned0(ink), Turned(flat, 1)) << text << " (width " << m.width << ")";
        // The box is 40 wide, so a block of 13 columns leaves 27, half of that is 13, and x = 40 +
        // 13 = 53.
        int const x = box.left + ((box.right - box.left - columns) >> 1);
        int const y = box.top + ((box.bottom - box.top - rows) >> 1);
        EXPECT_TRUE(Inside(ink, Rect{x, y, x + columns, y + rows})) << text << ": " << Bounds(ink);
    }
}

TEST_F(RotatedText, VerticalLabelsAlignInTheShiftedBox)
{
    char const* text = "P A N I C";
    Metrics const m = Measure(font, text);
    int const columns = Odd(m.ascent + m.descent);
    int const rows = Odd(m.width);
    Rect const box{40, 10, 80, 140};
    Pt const offset{7, -3};
    // The box moved by the offset: 40 + 7, 10 - 3, 80 + 7 and 140 - 3.
    Rect const shifted{47, 7, 87, 137};
    struct Case {
        int flags;
        int x, y;
    };
    // The third case sets all four flags and expects the same place as left and top alone. In the
    // last one 40 and 130 are the box's width and height.
    std::vector<Case> const cases = {
        {4 | 8, shifted.right - columns, shifted.bottom - rows},
        {1 | 2, shifted.left, shifted.top},
        {1 | 4 | 2 | 8, shifted.left, shifted.top},
        {0, shifted.left + ((40 - columns) >> 1), shifted.top + ((130 - rows) >> 1)},
    };
    Points const centred = Turned0(Vertical(text, box));
    for (Case const& c : cases) {
        Points const ink = Vertical(text, box, c.flags, offset);
        EXPECT_TRUE(Inside(ink, Rect{c.x, c.y, c.x + columns, c.y + rows})) << c.flags << ": " << Bounds(ink);
        // Alignment may move the label but not alter it, so after removing the position the points
        // must equal those of the centred one.
        EXPECT_EQ(Turned0(ink), centred) << c.flags;
    }
}

TEST_F(RotatedText, NothingWithoutFontTextOrWidth)
{
    Canvas canvas(kWidth, kHeight, &globals);
    // Set up before the first drawing call so that X errors from all of them are counted.
    XErrorCount errors;
    SDrawing* drawing = canvas.drawing.get();
    drawing->SetTextColour(statdata.GetColour(0), false);
    // No font has been set on this canvas yet, so both calls must return without drawing.
    drawing->DrawRotatedText(kText, Rect{0, 0, 100, 100}, 90, 0, Pt{});
    drawing->DrawVerticalLabel(kText, Rect{0, 0, 100, 100}, 8, 0, Pt{}, false, false, nullptr);
    drawing->SetFont(font);
    // The cast gives both list elements the same type, so that null and the empty string run
    // through the same calls.
    for (char const* text : {static_cast<char const*>(nullptr), ""}) {
        drawing->DrawRotatedText(text, Rect{0, 0, 100, 100}, 90, 0, Pt{});
        drawing->DrawVerticalLabel(text, Rect{0, 0, 100, 100}, 8, 0, Pt{}, false, false, nullptr);
    }
    // Characters this font lacks (and it has no default character) measure
    // 0 wide: a pixmap of width 0 would be an X error.
    SDrawFont charter(10, false, false, false, "bitstream-charter", canvas.display);
    ASSERT_NE(charter.GetInfo(), nullptr);
    drawing->SetFont(&charter);
    char const* blank = "\x01\x02";
    // Secures the premise: if these characters had a width, the calls below would not reach the
    // zero-width case at all.
    ASSERT_EQ(Measure(&charter, blank).width, 0);
    drawing->DrawRotatedText(blank, Rect{0, 0, 100, 100}, 90, 0, Pt{});
    // 45 degrees covers the free-angle case beside the quarter turn above; both must stop before
    // creating a pixmap.
    drawing->DrawRotatedText(blank, Rect{0, 0, 100, 100}, 45, 0, Pt{});
    drawing->DrawVerticalLabel(blank, Rect{0, 0, 100, 100}, 8, 0, Pt{}, false, false, nullptr);
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
    // An empty canvas alone proves little, since a rejected request draws nothing either. The
    // error count tells the two apart.
    EXPECT_EQ(errors.Errors(canvas.display), 0);
}

TEST_F(RotatedText, EveryTemporaryIsFreed)
{
    Canvas canvas(kWidth, kHeight, &globals);
    canvas.drawing->SetFont(font);
    canvas.drawing->SetTextColour(statdata.GetColour(0), false);
    // One round covers a quarter turn, a half turn, two free angles, one of them negative, and a
    // vertical label.
    auto draw = [&] {
        for (int angle : {90, 180, 33, -120})
            canvas.drawing->DrawRotatedText(kText, Rect{0, 0, kWidth, kHeight}, angle, 0, Pt{});
        canvas.drawing->DrawVerticalLabel(kText, Rect{0, 0, kWidth, kHeight}, 8, 0, Pt{}, false, false, nullptr);
    };
    // A first round before counting, so that anything created once and then kept is already part
    // of the baseline.
    draw();
    int const pixmaps = vqtest::ResourceCount(canvas.display, "PIXMAP");
    int const contexts = vqtest::ResourceCount(canvas.display, "GC");
    // The canvas has a pixmap of its own, so a count of 0 would mean the counting does not work
    // and the comparison below says nothing.
    ASSERT_GT(pixmaps, 0);
    // 50 rounds of five drawings: even one pixmap left behind per drawing would raise the count by
    // 250.
    for (int i = 0; i < 50; ++i)
        draw();
    EXPECT_EQ(vqtest::ResourceCount(canvas.display, "PIXMAP"), pixmaps);
    EXPECT_EQ(vqtest::ResourceCount(canvas.display, "GC"), contexts);
}

TEST_F(RotatedText, TheStringFormsDrawTheSame)
{
    // The same characters as a string object, to reach the overloads that take one instead of a
    // char pointer.
    SDrawing::String const text(kText);
    Canvas a(kWidth, kHeight, &globals);
    Canvas b(kWidth, kHeight, &globals);
    // Both canvases get the same font and colour, so a difference in ink can only come from the
    // overload that was called.
    for (Canvas* canvas : {&a, &b}) {
        canvas->drawing->SetFont(font);
        canvas->drawing->SetTextColour(statdata.GetColour(0), false);
    }
    // The rotated text and the label get separate halves of the canvas, so that neither hides a
    // difference in the other.
    a.drawing->DrawRotatedText(kText, Rect{0, 0, 100, 150}, 120, 0, Pt{});
    a.drawing->DrawVerticalLabel(kText, Rect{100, 0, 200, 150}, 8, 0, Pt{}, false, false, nullptr);
    b.drawing->DrawRotatedText(text, Rect{0, 0, 100, 150}, 120, 0, Pt{});
    b.drawing->DrawVerticalLabel(text, Rect{100, 0, 200, 150}, 8, 0, Pt{}, false, false, nullptr);
    EXPECT_EQ(Ink(a.Read(), 0), Ink(b.Read(), 0));
}

TEST_F(RotatedText, MatchesItsGoldenImage)
{
    // A grey background instead of black, so the image also shows whether the area around the
    // glyphs is left alone.
    Canvas canvas(160, 120, &globals, 0x4d5154);
    SDrawing* drawing = canvas.drawing.get();
    drawing->SetFont(statdata.FindFont(8));
    drawing->SetTextColour(statdata.GetColour(1), false);
    // The boxes touch but do not overlap, which gives each angle its own region of the image.
    drawing->DrawRotatedText("Quench 90", Rect{0, 0, 20, 80}, 90, 0, Pt{});
    drawing->DrawRotatedText("Quench 180", Rect{20, 0, 90, 20}, 180, 0, Pt{});
    drawing->DrawRotatedText("Quench 270", Rect{90, 0, 110, 80}, 270, 0, Pt{});
    drawing->SetTextColour(statdata.GetColour(12), false);
    drawing->DrawVerticalLabel("Vertical", Rect{110, 0, 130, 80}, 8, 0, Pt{}, false, false, nullptr);
    drawing->SetTextColour(statdata.GetColour(2), false);
    drawing->DrawRotatedText("Turned 30", Rect{20, 20, 90, 80}, 30, 0, Pt{});
    // The only text here with an alignment flag: it starts at the left of its box, while the
    // others are centred.
    drawing->DrawRotatedText("Turned -45", Rect{0, 80, 160, 120}, -45, 1, Pt{});
    EXPECT_TRUE(MatchesGolden(canvas.Read(), kGoldenDir + "rotated_text.png"));
}

}  // namespace
