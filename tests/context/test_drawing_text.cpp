// Text through the drawing context on a real X server: the baseline, every
// combination of the alignment flags, measurement, the filled label and the
// pixel-digit renderer.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "DrawingCanvas.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawPen.h"

#include "XvfbServer.h"

#include <cstring>
#include <string>
#include <vector>

// Checks text drawing by comparing pixels with a second rendering: ReferenceInk draws the same
// string with bare Xlib calls at a position worked out in the test, and both sets of inked points
// must be equal. Prepare gives a canvas its font and colour before the text calls, and the canvas
// is read back once they are done. The pixel digits have no Xlib counterpart, so they are sampled
// at chosen points and compared with a stored image.
VQ_PRIVATE_X_SERVER();

using namespace vqtest;
using vorn::gui::context::SDrawFont;
using vorn::gui::context::SDrawPen;

namespace {

std::string const kGoldenDir = std::string(VQ_FIXTURES_DIR) + "/golden/";
unsigned long const kWhite = 0xffffff;

// The ink of text drawn by plain Xlib with its baseline origin at (x, y).
Points ReferenceInk(SDrawFont* font, char const* text, int x, int y, int width, int height)
{
    // Must have the same size as the canvas it is compared with, so that text running over an edge
    // is cut at the same point on both sides.
    Canvas canvas(width, height, nullptr);
    GC gc = XCreateGC(canvas.display, canvas.pixmap, 0, nullptr);
    XSetForeground(canvas.display, gc, kWhite);
    // Uses the id of the very font under test, so glyph shapes cannot differ between the two
    // renderings. The font must be loaded, because GetInfo() is dereferenced here.
    XSetFont(canvas.display, gc, font->GetInfo()->fid);
    XDrawString(canvas.display, canvas.pixmap, gc, x, y, text, static_cast<int>(std::strlen(text)));
    XFreeGC(canvas.display, gc);
    return Ink(canvas.Read(), 0);
}

class DrawingText : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the bodies can
    // build canvases without checking the display again.
    void SetUp() override { ASSERT_NE(DrawingDisplay(), nullptr); }

    // A context with white text in font.
    void Prepare(Canvas& canvas, SDrawFont* font)
    {
        canvas.drawing->SetFont(font);
        canvas.drawing->SetTextColour(statdata.GetColour(0), false);
    }

    // Lives as long as the fixture object, and so outlasts the canvases in a test body that hold
    // its address. GoogleTest builds a new fixture for each test, so no state carries over.
    SGlobals globals;
};

TEST_F(DrawingText, DrawTextPutsTheBaselineAtTopPlusAscentInEveryForm)
{
    for (int size : {5, 7, 8, 10, 14}) {
        SDrawFont* font = statdata.FindFont(size);
        ASSERT_NE(font->GetInfo(), nullptr) << size;
        int const ascent = font->GetInfo()->ascent;
        // DrawText takes the top of the line while XDrawString takes the baseline, hence the added
        // ascent: with an ascent of 9, top 5 becomes baseline 14. The letters g and j also reach
        // below the baseline.
        Points const expected = ReferenceInk(font, "Hxgj", 3, 5 + ascent, 80, 50);
        // Two empty sets would compare equal, so a reference without ink would let every form
        // pass.
        ASSERT_FALSE(expected.empty());
        SDrawing::String const text("Hxgj");
        // Each form gets a fresh canvas; on a shared one, the ink of an earlier form would hide a
        // later form that draws nothing.
        for (int form = 0; form < 4; ++form) {
            Canvas canvas(80, 50, &globals);
            Prepare(canvas, font);
            if (form == 0) canvas.drawing->DrawText("Hxgj", 3, 5);
            if (form == 1) canvas.drawing->DrawText("Hxgj", Pt{3, 5});
            if (form == 2) canvas.drawing->DrawText(text, 3, 5);
            if (form == 3) canvas.drawing->DrawText(text, Pt{3, 5});
            EXPECT_EQ(Ink(canvas.Read(), 0), expected) << "size " << size << " form " << form;
        }
    }
}

TEST_F(DrawingText, DrawLabelAlignsByEveryFlagCombinationLeftAndTopWinning)
{
    SDrawFont* font = statdata.FindFont(10);
    int const ascent = font->GetInfo()->ascent;
    int const descent = font->GetInfo()->descent;
    char const* text = "Panic";
    // XTextWidth takes a non-const pointer but only reads the metrics, so the cast changes nothing
    // in the font.
    int const width = XTextWidth(const_cast<XFontStruct*>(font->GetInfo()), text, 5);
    // With the offset the box runs from 13 to 94 and from 6 to 38. Its width of 81 is odd, so the
    // rounding of the halves matters: the centred x is 13 + 40 - width / 2.
    Rect const box{10, 8, 91, 40};
    Pt const offset{3, -2};
    int const left = box.left + offset.x;
    int const right = box.right + offset.x;
    int const top = box.top + offset.y;
    int const bottom = box.bottom + offset.y;
    // The bits are 1 left, 2 top, 4 right and 8 bottom, and a missing pair means centred. Flags 5
    // sets left and right and expects left; flags 10 sets top and bottom and expects top.
    for (int flags = 0; flags < 16; ++flags) {
        int x = left + (right - left) / 2 - width / 2;
        if (flags & 1) {
            x = left;
        } else if (flags & 4) {
            x = right - width;
        }
        // The halves are divided separately, and joining them into one division could move the
        // result by a pixel. Here it gives 6 + ascent / 2 + 16 - 1, so an ascent of 9 puts the
        // baseline at 25.
        int baseline = top + ascent / 2 + (bottom - top) / 2 - 1;
        if (flags & 2) {
            baseline = top + ascent;
        } else if (flags & 8) {
            baseline = bottom - descent;
        }
        Canvas canvas(110, 50, &globals);
        Prepare(canvas, font);
        canvas.drawing->DrawLabel(text, box, flags, offset);
        EXPECT_EQ(Ink(canvas.Read(), 0), ReferenceInk(font, text, x, baseline, 110, 50)) << "flags " << flags;
    }
}

TEST_F(DrawingText, DrawLabelCentresTheBaselineInATwentyPixelBox)
{
    SDrawFont* font = statdata.FindFont(8);
    int const ascent = font->GetInfo()->ascent;
    SDrawing::String const text("AS");
    Canvas canvas(40, 40, &globals);
    Prepare(canvas, font);
    canvas.drawing->DrawLabel(text, Rect{0, 10, 40, 30}, 0, Pt{});
    int const width = XTextWidth(const_cast<XFontStruct*>(font->GetInfo()), "AS", 2);
    // The box is 40 wide and 20 high from row 10, so the middle is column 20, and the baseline
    // lies half the height less one, 9, plus half the ascent below the top.
    EXPECT_EQ(Ink(canvas.Read(), 0), ReferenceInk(font, "AS", 20 - width / 2, 10 + ascent / 2 + 9, 40, 40));
}

TEST_F(DrawingText, NoFontNoTextOrEmptyTextDrawsNothing)
{
    SDrawFont* font = statdata.FindFont(10);
    Canvas canvas(60, 30, &globals);
    canvas.drawing->SetTextColour(statdata.GetColour(0), false);
    // With no font even DrawLabelRect must leave its box unfilled, although a fill needs no
    // glyphs.
    canvas.drawing->SetFont(nullptr);
    canvas.drawing->DrawText("text", 0, 0);
    canvas.drawing->DrawLabel("text", Rect{0, 0, 60, 30}, 0, Pt{});
    canvas.drawing->DrawLabelRect("text", Rect{0, 0, 60, 30}, statdata.GetColour(4), Pt{});
    canvas.drawing->SetFont(font);
    EXPECT_EQ(canvas.drawing->GetFont(), font);
    // The cast gives both list elements one type; a bare nullptr beside a string literal would not
    // compile in this loop.
    for (char const* text : {static_cast<char const*>(nullptr), ""}) {
        canvas.drawing->DrawText(text, 0, 0);
        canvas.drawing->DrawLabel(text, Rect{0, 0, 60, 30}, 0, Pt{});
        canvas.drawing->DrawLabelRect(text, Rect{0, 0, 60, 30}, statdata.GetColour(4), Pt{});
    }
    SDrawing::String const empty;
    canvas.drawing->DrawText(empty, 0, 0);
    canvas.drawing->DrawLabel(empty, Rect{0, 0, 60, 30}, 0, Pt{});
    // One check covers all the calls above, since ink left by any of them would still be on the
    // canvas.
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
}

TEST_F(DrawingText, GetTextDimensionsMeasuresOneLine)
{
    SDrawFont* font = statdata.FindFont(14);
    XFontStruct* info = const_cast<XFontStruct*>(font->GetInfo());
    // No measurement can be -1, so a changed value proves that the call wrote its result. Either
    // pointer may be null when only the other dimension is wanted.
    int width = -1;
    int height = -1;
    SDrawing::GetTextDimensions("P A N I C", &width, &height, font);
    EXPECT_EQ(width, XTextWidth(info, "P A N I C", 9));
    EXPECT_EQ(height, info->ascent + info->descent);
    int onlyWidth = -1;
    SDrawing::GetTextDimensions("P", &onlyWidth, nullptr, font);
    EXPECT_EQ(onlyWidth, XTextWidth(info, "P", 1));
    int onlyHeight = -1;
    SDrawing::GetTextDimensions("P", nullptr, &onlyHeight, font);
    EXPECT_EQ(onlyHeight, height);

    struct Case {
        char const* text;
        SDrawFont* font;
    };
    for (Case const& c : {Case{"", font}, Case{nullptr, font}, Case{"text", nullptr}}) {
        // Reset for each case, so that the zeros must come from this call and not from the one
        // before. Missing text or font gives 0 for the height too, not the line height of the
        // font.
        width = height = -1;
        SDrawing::GetTextDimensions(c.text, &width, &height, c.font);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST_F(DrawingText, DrawLabelRectFillsTheBoxAndWritesInTheTextColour)
{
    SDrawFont* font = statdata.FindFont(10);
    Canvas canvas(60, 30, &globals);
    Prepare(canvas, font);
    Rect const box{4, 5, 56, 25};
    canvas.drawing->DrawLabelRect("Label", box, statdata.GetColour(6), Pt{});
    RgbImage const image = canvas.Read();
    // Every pixel of the box is the fill or the (white) text, none outside it is drawn.
    EXPECT_EQ(Ink(image, 0), Area(box));
    Points white;
    // The ink check cannot tell fill from text, as both differ from the background. This loop
    // separates them: white points are collected for comparison with the reference, and the others
    // must have the fill colour.
    for (auto const& p : Area(box)) {
        unsigned long const pixel = image.At(p.first, p.second);
        if (pixel == kWhite) {
            white.insert(p);
        } else {
            EXPECT_EQ(pixel, Rgb(64, 0, 0)) << p.first << "," << p.second;
        }
    }
    int const width = XTextWidth(const_cast<XFontStruct*>(font->GetInfo()), "Label", 5);
    int const ascent = font->GetInfo()->ascent;
    // The box is 52 by 20 with its corner at (4, 5), so the middle is 26 across and 10 down.
    EXPECT_EQ(white, ReferenceInk(font, "Label", 4 + 26 - width / 2, 5 + ascent / 2 + 10 - 1, 60, 30));
}

// The seven segments of the pixel digits by a point on each: top, middle,
// bottom, upper left, lower left, upper right, lower right.
struct Segment {
    char const* name;
    int x;
    int y;
};
// The points avoid the corners of the cell, such as (1, 3), where two strokes can meet and a lit
// pixel would not tell which of them was drawn.
Segment const kSegments[] = {{"top", 3, 3},        {"middle", 3, 6},      {"bottom", 3, 9},     {"upper left", 1, 4},
                             {"lower left", 1, 8}, {"upper right", 5, 4}, {"lower right", 5, 8}};

TEST_F(DrawingText, PixelDigitsLightTheirSegments)
{
    // 1 stands in column 3, through the top and middle points; its line, like
    // all lines, leaves out its last point. 1, 4 and 7 have no bottom segment.
    std::vector<std::string> const lit = {
        "top bottom upper-left lower-left upper-right lower-right",
        "top middle",
        "top middle bottom lower-left upper-right",
        "top middle bottom upper-right lower-right",
        "middle upper-left upper-right lower-right",
        "top middle bottom upper-left lower-right",
        "top middle bottom upper-left lower-left lower-right",
        "top upper-right lower-right",
        "top middle bottom upper-left lower-left upper-right lower-right",
        "top middle bottom upper-left upper-right lower-right",
    };
    for (int digit = 0; digit < 10; ++digit) {
        Canvas canvas(12, 14, &globals);
        SDrawPen pen(statdata.GetColour(0), 0, false);
        canvas.drawing->SetPen(&pen);
        canvas.drawing->DrawPixelNumber(Pt{2, 1}, digit);
        Points const ink = Ink(canvas.Read(), 0);
        for (Segment const& segment : kSegments) {
            std::string name = segment.name;
            // Spaces separate the names in the lists of lit segments, so a name of two words needs
            // a hyphen. The blanks added around list and name below make the search match whole
            // words, including the first and last.
            for (char& c : name)
                if (c == ' ') c = '-';
            bool const expected =
                (" " + lit[static_cast<size_t>(digit)] + " ").find(" " + name + " ") != std::string::npos;
            // Segment points are relative to the cell, which is drawn at (2, 1): the top segment
            // at (3, 3) is looked up at pixel (5, 4).
            EXPECT_EQ(ink.count({2 + segment.x, 1 + segment.y}), expected ? 1u : 0u)
                << "digit " << digit << " segment " << segment.name;
        }
        if (digit == 1) {
            EXPECT_EQ(ink.count({2 + 2, 1 + 3}), 1u) << "the serif of 1";
        }
        // Everything stays in the cell's columns 1 to 5 and rows 3 to 9.
        Rect const bounds = Bounds(ink);
        // The right and bottom limits are one past the last pixel: columns 1 to 5 from x 2 are
        // pixels 3 to 7, giving 8, and rows 3 to 9 from y 1 end at 10, giving 11.
        EXPECT_GE(bounds.left, 3) << digit;
        EXPECT_LE(bounds.right, 8) << digit;
        EXPECT_GE(bounds.top, 4) << digit;
        EXPECT_LE(bounds.bottom, 11) << digit;
    }
}

TEST_F(DrawingText, PixelDigitsOutsideZeroToNineDrawNothing)
{
    Canvas canvas(12, 14, &globals);
    canvas.drawing->SetPen(statdata.FindPen(statdata.GetColour(0)));
    // The last value is the smallest 32-bit int, written as a subtraction because 2147483648 does
    // not fit an int before the minus is applied.
    for (int digit : {10, -1, 99, -2147483647 - 1})
        canvas.drawing->DrawPixelNumber(2, 1, digit);
    // The vertical forms and the pixel labels draw nothing even for 8, a digit that the horizontal
    // form does draw.
    canvas.drawing->DrawVerticalPixelNumber(2, 1, 8, true);
    canvas.drawing->DrawVerticalPixelNumber(Pt{2, 1}, 8, false);
    canvas.drawing->DrawPixelLabel("8", Pt{2, 1});
    canvas.drawing->DrawVerticalPixelLabel("8", Pt{2, 1});
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
}

TEST_F(DrawingText, PixelDigitsMatchTheirGoldenImage)
{
    // With the shared pen (one pixel wide), as widgets draw them.
    Canvas canvas(74, 24, &globals, 0x4d5154);
    canvas.drawing->SetPen(statdata.FindPen(statdata.GetColour(1)));
    // Cells stand 7 pixels apart, two more than the five columns a digit uses. Digit 9 starts at
    // 64 and ends at column 69, inside the width of 74.
    for (int digit = 0; digit < 10; ++digit)
        canvas.drawing->DrawPixelNumber(1 + digit * 7, 0, digit);
    // The second row repeats the digits with a pen of width 0, starting at y 12, so its pixels
    // fall in rows 15 to 21 and stay clear of the first row.
    SDrawPen thin(statdata.GetColour(12), 0, false);
    canvas.drawing->SetPen(&thin);
    for (int digit = 0; digit < 10; ++digit)
        canvas.drawing->DrawPixelNumber(Pt{1 + digit * 7, 12}, digit);
    EXPECT_TRUE(MatchesGolden(canvas.Read(), kGoldenDir + "pixel_digits.png"));
}

}  // namespace
