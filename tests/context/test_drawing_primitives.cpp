// The drawing context's primitives on a real X server, read back pixel by
// pixel: rectangle extents, rounded rectangles, lines and dashes, arcs and
// polygons, raster functions, the background fill, memory copies, client
// images and the colour scheme.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "DrawingCanvas.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawBrush.h"
#include "framework/gui/context/SDrawImage.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawPen.h"
#include "framework/gui/windows/SWindow.h"

#include "XvfbServer.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Draws with SDrawing on a real X server and compares the pixels that come back. The usual path is
// to build a Canvas, give its drawing a pen or brush, draw, fetch an image with Read and let Ink
// collect the points that differ from the background. Straight shapes are checked as exact point
// sets, curves by sample points, by an arc drawn directly with Xlib or by a golden image. Where an
// XErrorCount is used, it is created before the drawing calls, so that requests refused by the
// server are counted too.
VQ_PRIVATE_X_SERVER();

using namespace vqtest;
using vorn::gui::SCOL;
using vorn::gui::context::SDrawBitmap;
using vorn::gui::context::SDrawBrush;
using vorn::gui::context::SDrawImage;
using vorn::gui::context::SDrawMemoryDevice;
using vorn::gui::context::SDrawPen;

namespace {

unsigned long const kWhite = 0xffffff;

// The trailing slash matters, because the image names are appended to it directly.
std::string const kGoldenDir = std::string(VQ_FIXTURES_DIR) + "/golden/";

// The border pixels of the box.
Points Border(Rect const& r)
{
    // Right and bottom are exclusive, so the last border column is right - 1 and the last row
    // bottom - 1. For {4, 4, 6, 5} the result is (4, 4) and (5, 4); a box one pixel wide or high
    // is all border.
    Points points;
    for (auto const& p : Area(r)) {
        if (p.first == r.left || p.first == r.right - 1 || p.second == r.top || p.second == r.bottom - 1)
            points.insert(p);
    }
    return points;
}

// Supplies the globals and keeps the test's pens alive. Canvases are locals of the test bodies and
// are destroyed before the fixture's members, so a drawing does not outlive the pen or globals it
// was given.
class DrawingPrimitives : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
    // display without checking it again.
    void SetUp() override { ASSERT_NE(DrawingDisplay(), nullptr); }

    // A white pen of the given width, solid or dashed.
    void WhitePen(SDrawing* drawing, int width, bool dashed = false)
    {
        // The drawing gets a bare pointer, so the pen has to stay somewhere until the test ends.
        // Each pen has its own allocation, and growth of the vector does not move it.
        pens.push_back(std::make_unique<SDrawPen>(SCOL(255, 255, 255), width, dashed));
        drawing->SetPen(pens.back().get());
    }

    SGlobals globals;
    std::vector<std::unique_ptr<SDrawPen>> pens;
};

TEST_F(DrawingPrimitives, FillRectCoversExactlyItsPixelsAndEmptyOrNegativeSizesNothing)
{
    struct Case {
        Rect r;
        Points expected;
    };
    // Right and bottom are exclusive: {0, 0, 10, 5} covers columns 0 to 9 and rows 0 to 4, 50
    // pixels. The box that starts at (-3, -2) shows just its part on the canvas, and a zero or
    // negative width or height must leave no ink at all.
    std::vector<Case> const cases = {
        {{0, 0, 10, 5}, Area({0, 0, 10, 5})},
        {{7, 3, 8, 4}, Area({7, 3, 8, 4})},
        {{-3, -2, 4, 2}, Area({0, 0, 4, 2})},
        {{5, 5, 5, 9}, {}},
        {{5, 5, 9, 5}, {}},
        {{9, 5, 2, 9}, {}},
        {{2, 9, 9, 5}, {}},
        {{9, 9, -30000, -30000}, {}},
    };
    for (Case const& c : cases) {
        // A fresh canvas for each case keeps the ink of one out of the comparison of the next.
        Canvas canvas(16, 12, &globals);
        XErrorCount errors;
        WhitePen(canvas.drawing.get(), 1);
        canvas.drawing->FillRect(c.r);
        EXPECT_EQ(Ink(canvas.Read(), 0), c.expected) << c.r;
        EXPECT_EQ(errors.Errors(canvas.display), 0) << c.r;
    }
}

TEST_F(DrawingPrimitives, FillRectFormsAgree)
{
    Canvas a(16, 12, &globals);
    Canvas b(16, 12, &globals);
    Canvas c(16, 12, &globals);
    for (Canvas* canvas : {&a, &b, &c})
        WhitePen(canvas->drawing.get(), 0);
    a.drawing->FillRect(2, 3, 9, 7);
    // The second point is the opposite corner and not a size: (2, 3) to (9, 7) is 7 by 4 pixels,
    // the same box as in the other two forms.
    b.drawing->FillRect(Pt{2, 3}, Pt{9, 7});
    c.drawing->FillRect(Rect{2, 3, 9, 7});
    Points const expected = Area({2, 3, 9, 7});
    EXPECT_EQ(Ink(a.Read(), 0), expected);
    EXPECT_EQ(Ink(b.Read(), 0), expected);
    EXPECT_EQ(Ink(c.Read(), 0), expected);
}

TEST_F(DrawingPrimitives, DrawRectOutlinesTheBorderPixelsForThinAndOnePixelPens)
{
    struct Case {
        Rect r;
        Points expected;
    };
    // XDrawRectangle touches one column and one row more than the size it is given, while these
    // boxes are exclusive at the right and bottom. {0, 0, 10, 5} must therefore end at column 9
    // and row 4, and the one-pixel box {4, 4, 5, 5} must still leave its single point.
    std::vector<Case> const cases = {
        {{0, 0, 10, 5}, Border({0, 0, 10, 5})},
        {{3, 2, 14, 11}, Border({3, 2, 14, 11})},
        {{4, 4, 5, 5}, {{4, 4}}},
        {{4, 4, 6, 5}, {{4, 4}, {5, 4}}},
        {{4, 4, 5, 8}, Area({4, 4, 5, 8})},
        // Empty and negative sizes would wrap to 65535 on the wire.
        {{4, 4, 4, 9}, {}},
        {{4, 4, 9, 4}, {}},
        {{9, 4, 3, 9}, {}},
    };
    // Width 0 asks X for the server's own fast line algorithm and width 1 for the exactly defined
    // one; the outline has to be the same with both.
    for (int width : {0, 1}) {
        for (Case const& c : cases) {
            Canvas canvas(16, 12, &globals);
            WhitePen(canvas.drawing.get(), width);
            canvas.drawing->DrawRect(c.r);
            EXPECT_EQ(Ink(canvas.Read(), 0), c.expected) << c.r << " pen width " << width;
        }
    }
}

TEST_F(DrawingPrimitives, RoundedRectanglesStayInsideTheirBoxAndCutTheCorners)
{
    // The box is 28 by 16 pixels with its last column at 29 and last row at 18, which is where the
    // corner and edge points below come from.
    Rect const box{2, 3, 30, 19};
    for (bool fill : {false, true}) {
        Canvas canvas(34, 22, &globals);
        WhitePen(canvas.drawing.get(), 1);
        if (fill) {
            canvas.drawing->FillRoundedRect(box, 4, 4);
        } else {
            canvas.drawing->DrawRoundedRect(box, 4, 4);
        }
        Points const ink = Ink(canvas.Read(), 0);
        // Equal bounds mean that the shape reaches all four sides and passes none of them, since
        // Bounds is exclusive at the right and bottom like Rect.
        EXPECT_EQ(Bounds(ink), box) << (fill ? "filled" : "outlined");
        // The four corner pixels lie outside the rounding.
        for (auto corner : {std::pair{2, 3}, std::pair{29, 3}, std::pair{2, 18}, std::pair{29, 18}})
            EXPECT_EQ(ink.count(corner), 0u) << corner.first << "," << corner.second;
        // The straight parts of the edges are there.
        for (auto edge : {std::pair{16, 3}, std::pair{16, 18}, std::pair{2, 11}, std::pair{29, 11}})
            EXPECT_EQ(ink.count(edge), 1u) << edge.first << "," << edge.second;
        // Only a fill covers the middle.
        EXPECT_EQ(ink.count({16, 11}), fill ? 1u : 0u);
    }
}

TEST_F(DrawingPrimitives, RoundedRectanglesOfEmptyOrNegativeSizeDrawNothing)
{
    // In order: zero width, zero height, a width of -6 and a height of -7.
    for (Rect const r : {Rect{5, 5, 5, 10}, Rect{5, 5, 10, 5}, Rect{10, 5, 4, 12}, Rect{4, 12, 10, 5}}) {
        Canvas canvas(16, 16, &globals);
        XErrorCount errors;
        WhitePen(canvas.drawing.get(), 1);
        // Outline and fill can share a canvas because neither may leave any ink.
        canvas.drawing->DrawRoundedRect(r, 4, 4);
        canvas.drawing->FillRoundedRect(r, 4, 4);
        EXPECT_TRUE(Ink(canvas.Read(), 0).empty()) << r;
        EXPECT_EQ(errors.Errors(canvas.display), 0) << r;
    }
}

TEST_F(DrawingPrimitives, RoundedShapesMatchTheirGoldenImage)
{
    // The rounding is the radius of the corner arcs; one that does not fit
    // twice into a side leaves that direction square.
    Canvas canvas(64, 40, &globals, 0x4d5154);
    SDrawing* drawing = canvas.drawing.get();
    // FindPen hands out the table's shared pen for a colour, so nothing has to be added to the
    // fixture's list.
    drawing->SetPen(statdata.FindPen(statdata.GetColour(1)));
    drawing->FillRoundedRect(2, 2, 30, 18, 4, 4);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(0)));
    // The outline goes over the fill of the same box and must come second, or the fill would cover
    // it.
    drawing->DrawRoundedRect(2, 2, 30, 18, 4, 4);
    drawing->DrawRoundedRect(34, 2, 62, 18, 3, 6);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(12)));
    // The box is 18 by 16, so a rounding of 8 just fits twice into the height.
    drawing->FillRoundedRect(Rect{2, 22, 20, 38}, 8, 8);
    // Twice 12 is more than the width of 18, so the horizontal direction stays square here; below,
    // twice 9 is more than 16. The vertical roundings of 4 and 2 fit in both boxes.
    drawing->DrawRoundedRect(Pt{24, 22}, Pt{42, 38}, 12, 4);
    drawing->DrawRoundedRect(Pt{46, 22}, Pt{62, 38}, 9, 2);
    EXPECT_TRUE(MatchesGolden(canvas.Read(), kGoldenDir + "rounded_shapes.png"));
}

TEST_F(DrawingPrimitives, LinesLeaveOutTheirLastPointAndDashesAlternate)
{
    struct Case {
        int width;
        bool dashed;
        std::vector<int> columns;  // inked columns of row 5
    };
    // The line runs from column 2 to 22, and with the last point left out 20 columns remain, 2 to
    // 21.
    std::vector<int> solid;
    for (int x = 2; x < 22; ++x)
        solid.push_back(x);
    // The server's default dash list: 4 on, 4 off.
    std::vector<int> const dashed = {2, 3, 4, 5, 10, 11, 12, 13, 18, 19, 20, 21};
    std::vector<Case> const cases = {{0, false, solid}, {1, false, solid}, {0, true, dashed}, {1, true, dashed}};
    for (Case const& c : cases) {
        Canvas canvas(26, 10, &globals);
        WhitePen(canvas.drawing.get(), c.width, c.dashed);
        canvas.drawing->DrawLine(Pt{2, 5}, Pt{22, 5});
        Points expected;
        for (int x : c.columns)
            expected.insert({x, 5});
        EXPECT_EQ(Ink(canvas.Read(), 0), expected) << "width " << c.width << (c.dashed ? " dashed" : " solid");
    }
}

TEST_F(DrawingPrimitives, PointsAndVerticalLines)
{
    Canvas canvas(12, 12, &globals);
    WhitePen(canvas.drawing.get(), 0);
    canvas.drawing->DrawPoint(3, 4);
    canvas.drawing->DrawPoint(Pt{9, 1});
    // The rule about the last point holds for vertical lines too: rows 2 to 6 are inked and (6, 7)
    // is not.
    canvas.drawing->DrawLine(6, 2, 6, 7);
    EXPECT_EQ(Ink(canvas.Read(), 0), (Points{{3, 4}, {9, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}}));
}

TEST_F(DrawingPrimitives, FilledEllipsesPiesAndChords)
{
    Rect const box{4, 4, 44, 44};
    // The box runs from 4 to 44 in both directions, so its middle is (4 + 44) / 2.
    int const centre = 24;
    // Just inside the quarter's corner at the centre.
    std::pair<int, int> const nearCentre{centre + 1, centre - 1};
    struct Case {
        char const* name;
        std::function<void(SDrawing*)> draw;
        bool centreInked;
    };
    // Angles are in degrees, anticlockwise from three o'clock, given as start and extent. The
    // quarter's straight edge joins (44, 24) and (24, 4), where the offsets right and up from the
    // centre add up to 20. The point near the centre has 1 + 1 = 2 and lies outside the chord,
    // while the point at 12 + 12 = 24 lies beyond the edge and still within the radius.
    std::vector<Case> const cases = {
        {"ellipse", [&](SDrawing* d) { d->FillEllipse(box.left, box.top, box.right, box.bottom); }, true},
        // A quarter from three to twelve o'clock: a pie reaches the centre, a chord stops at its straight edge.
        {"pie", [&](SDrawing* d) { d->FillPie(box.left, box.top, box.right, box.bottom, 0, 90); }, true},
        {"chord", [&](SDrawing* d) { d->FillChord(box.left, box.top, box.right, box.bottom, 0, 90); }, false},
    };
    for (Case const& c : cases) {
        Canvas canvas(48, 48, &globals);
        WhitePen(canvas.drawing.get(), 0);
        c.draw(canvas.drawing.get());
        Points const ink = Ink(canvas.Read(), 0);
        Rect const bounds = Bounds(ink);
        EXPECT_GE(bounds.left, box.left) << c.name;
        EXPECT_GE(bounds.top, box.top) << c.name;
        // One pixel of slack at the right and bottom leaves room for how the server rounds the
        // edge of a filled arc.
        EXPECT_LE(bounds.right, box.right + 1) << c.name;
        EXPECT_LE(bounds.bottom, box.bottom + 1) << c.name;
        EXPECT_EQ(ink.count(nearCentre), c.centreInked ? 1u : 0u) << c.name;
        // Near the arc in the upper right quarter every shape is filled.
        EXPECT_EQ(ink.count({centre + 12, centre - 12}), 1u) << c.name;
        // The ellipse is left out because it does fill its lower left; the pie and the chord span
        // just the upper right quarter.
        if (std::string(c.name) != "ellipse") {
            // Nothing of a quarter lies in the lower left.
            EXPECT_EQ(ink.count({centre - 8, centre + 8}), 0u) << c.name;
        }
    }
}

TEST_F(DrawingPrimitives, ArcOutlinesAndTheirGoldenImage)
{
    Canvas canvas(96, 32, &globals, 0x161616);
    SDrawing* drawing = canvas.drawing.get();
    drawing->SetPen(statdata.FindPen(statdata.GetColour(0)));
    drawing->DrawEllipse(2, 2, 30, 22);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(2)));
    drawing->DrawPie(34, 2, 62, 30, 45, 180);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(12)));
    // Chord and pie share one box without overlapping: the chord spans 200 to 320 degrees and the
    // pie 20 to 120.
    drawing->FillChord(66, 2, 94, 30, 200, 120);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(16)));
    drawing->FillPie(66, 2, 94, 30, 20, 100);
    drawing->FillEllipse(10, 25, 22, 30);
    EXPECT_TRUE(MatchesGolden(canvas.Read(), kGoldenDir + "arcs.png"));
}

TEST_F(DrawingPrimitives, PieAndChordOutlinesDrawTheArcOnly)
{
    // Arc mode only changes fills: both outlines are the bare arc, as drawn by XDrawArc.
    Canvas pie(40, 40, &globals);
    Canvas chord(40, 40, &globals);
    Canvas reference(40, 40, &globals);
    WhitePen(pie.drawing.get(), 0);
    WhitePen(chord.drawing.get(), 0);
    pie.drawing->DrawPie(4, 4, 36, 36, 30, 100);
    chord.drawing->DrawChord(4, 4, 36, 36, 30, 100);
    // The reference is drawn with a context of its own and plain Xlib calls, so it does not depend
    // on the class under test.
    GC gc = XCreateGC(reference.display, reference.pixmap, 0, nullptr);
    XSetForeground(reference.display, gc, kWhite);
    // Xlib wants a size and not a second corner, so 36 - 4 gives 32, and it counts angles in 64ths
    // of a degree: 30 degrees are 1920.
    XDrawArc(reference.display, reference.pixmap, gc, 4, 4, 32, 32, 30 * 64, 100 * 64);
    XFreeGC(reference.display, gc);
    Points const expected = Ink(reference.Read(), 0);
    // Without this check three blank canvases would compare as equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Ink(pie.Read(), 0), expected);
    EXPECT_EQ(Ink(chord.Read(), 0), expected);
}

TEST_F(DrawingPrimitives, NegativeArcSizesDrawNothing)
{
    Canvas canvas(20, 20, &globals);
    XErrorCount errors;
    WhitePen(canvas.drawing.get(), 0);
    // The four calls cover a negative width, a negative height, both together, and a negative
    // width on an outline.
    canvas.drawing->FillEllipse(10, 10, 4, 18);
    canvas.drawing->DrawEllipse(10, 10, 18, 4);
    canvas.drawing->FillPie(10, 10, 2, 2, 0, 90);
    canvas.drawing->DrawChord(10, 10, 2, 18, 0, 90);
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
    EXPECT_EQ(errors.Errors(canvas.display), 0);
}

TEST_F(DrawingPrimitives, PolylinesStayOpenAndPolygonsFill)
{
    // A right-angled triangle whose slanted edge runs along x + y = 22, which makes it easy to say
    // on which side a sample point lies.
    Pt const triangle[] = {{2, 2}, {20, 2}, {2, 20}};
    {
        Canvas canvas(24, 24, &globals);
        WhitePen(canvas.drawing.get(), 0);
        canvas.drawing->DrawPoly(triangle, 3);
        Points const ink = Ink(canvas.Read(), 0);
        EXPECT_EQ(ink.count({10, 2}), 1u);  // first edge
        // 11 + 11 = 22, so this point lies on the slanted edge.
        EXPECT_EQ(ink.count({11, 11}), 1u);  // second edge
        EXPECT_EQ(ink.count({2, 10}), 0u);  // no closing edge
        EXPECT_EQ(ink.count({6, 6}), 0u);  // not filled
    }
    {
        Canvas canvas(24, 24, &globals);
        WhitePen(canvas.drawing.get(), 0);
        canvas.drawing->FillPoly(triangle, 3);
        Points const ink = Ink(canvas.Read(), 0);
        EXPECT_EQ(ink.count({6, 6}), 1u);
        // 15 + 15 = 30 is beyond the slanted edge, while 6 + 6 = 12 is inside.
        EXPECT_EQ(ink.count({15, 15}), 0u);
        // Filling leaves out the right and bottom boundary, so the last inked column and row are
        // 19, although the corner points are at 20.
        EXPECT_EQ(Bounds(ink), (Rect{2, 2, 20, 20}));
    }
}

TEST_F(DrawingPrimitives, PolygonsWithTooFewPointsDrawNothing)
{
    Pt const one[] = {{5, 5}};
    Canvas canvas(12, 12, &globals);
    WhitePen(canvas.drawing.get(), 0);
    // The calls cover a single point, a null array with a positive count and a negative count.
    // They share a canvas because none may leave ink.
    canvas.drawing->DrawPoly(one, 1);
    canvas.drawing->FillPoly(one, 1);
    canvas.drawing->DrawPoly(nullptr, 5);
    canvas.drawing->FillPoly(nullptr, 5);
    canvas.drawing->DrawPoly(one, -4);
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
}

TEST_F(DrawingPrimitives, FillModeDecidesTheInsideOfASelfCrossingPolygon)
{
    // A pentagram: its centre is inside under the winding rule only.
    Pt const star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    for (int mode : {EvenOddRule, WindingRule}) {
        Canvas canvas(40, 40, &globals);
        WhitePen(canvas.drawing.get(), 0);
        // The opposite rule is set first, as 1 - 0 = 1 and 1 - 1 = 0, so that the next call is a
        // real change for both rules and not a repeat of the current one.
        canvas.drawing->SetFillMode(WindingRule - mode);
        canvas.drawing->SetFillMode(mode);
        EXPECT_EQ(canvas.drawing->GetFillMode(), mode);
        canvas.drawing->FillPoly(star, 5);
        // The outline winds twice around the centre. Two is even, so the even-odd rule leaves the
        // point out, while the winding rule takes any count other than zero as inside.
        EXPECT_EQ(Ink(canvas.Read(), 0).count({20, 20}), mode == WindingRule ? 1u : 0u) << mode;
    }
}

TEST_F(DrawingPrimitives, UnknownFillRulesAndStylesAreKeptButNeverSent)
{
    Canvas canvas(8, 8, &globals);
    XErrorCount errors;
    // A valid rule comes first, so the unknown one has a known state to follow.
    canvas.drawing->SetFillMode(WindingRule);
    canvas.drawing->SetFillMode(7);
    EXPECT_EQ(canvas.drawing->GetFillMode(), 7);
    // X knows the fill styles 0 to 3, so -2 lies below the range and 4 is the first value above
    // it.
    canvas.drawing->SetFillStyle(-2);
    canvas.drawing->SetFillStyle(4);
    EXPECT_EQ(canvas.drawing->GetFillStyle(), 4);
    canvas.drawing->SetFillStyle(FillSolid);
    // The server answers a graphics context change with an unknown rule or style with a BadValue
    // error, so a count of zero shows that the values stayed on the client side.
    EXPECT_EQ(errors.Errors(canvas.display), 0);
}

TEST_F(DrawingPrimitives, SetLogicSelectsEachRasterFunction)
{
    // In each colour byte the two values pair their bits in all four ways, 0/0, 0/1, 1/0 and 1/1.
    // Two different raster functions therefore cannot give the same result.
    unsigned long const src = 0x3c5a96;
    unsigned long const dst = 0xa5c30f;
    struct Case {
        int code;
        unsigned long result;
    };
    // The codes have their own order and are not X's GX numbers: 1 is exclusive or here, while
    // GXxor is 6. Code 8 leaves the destination as it was. The values -3, 16 and 1000 draw as a
    // plain copy like 15, but GetLogic still returns the number that was set.
    std::vector<Case> const cases = {
        {0, 0},           {1, src ^ dst}, {2, ~dst},        {3, src | ~dst},    {4, src & ~dst},
        {5, src & dst},   {6, src | dst}, {7, ~src & dst},  {8, dst},           {9, ~(src | dst)},
        {10, ~src ^ dst}, {11, ~src},     {12, ~src | dst}, {13, ~(src & dst)}, {14, ~0ul},
        {15, src},        {-3, src},      {16, src},        {1000, src},
    };
    for (Case const& c : cases) {
        Canvas canvas(4, 4, &globals, dst);
        // The pen's colour is the source operand and the canvas background the destination.
        SDrawPen pen(static_cast<int>(src), 0, false);
        canvas.drawing->SetPen(&pen);
        canvas.drawing->SetLogic(c.code);
        EXPECT_EQ(canvas.drawing->GetLogic(), c.code);
        // Only columns 0 and 1 are filled, so column 3 shows that the function does not touch
        // pixels outside the shape.
        canvas.drawing->FillRect(0, 0, 2, 4);
        RgbImage const image = canvas.Read();
        // The complement sets bits above the 24 of the pixel, so the expected value is masked.
        EXPECT_EQ(image.At(1, 2), c.result & 0xffffff) << "code " << c.code;
        EXPECT_EQ(image.At(3, 2), dst) << "code " << c.code;
    }
}

TEST_F(DrawingPrimitives, DrawBackgroundFillsWithTheSharedPenAndBrushOfTheColour)
{
    int const body = statdata.GetColour(5);
    int const parent = statdata.GetColour(24);
    for (bool useParent : {false, true}) {
        Canvas canvas(20, 20, &globals);
        SDrawing* drawing = canvas.drawing.get();
        // The first argument is the control's own background and the third the parent's;
        // DrawBackground picks between these two.
        drawing->SetColours(body, statdata.GetColour(6), parent, statdata.GetColour(0), statdata.GetColour(1),
                            statdata.GetColour(19), statdata.GetColour(0));
        drawing->DrawBackground(Rect{3, 4, 15, 18}, useParent);
        int const expected = useParent ? parent : body;
        ASSERT_NE(drawing->GetBrush(), nullptr);
        // Comparing pointers shows that the brush is the table's shared one and not a new brush of
        // equal colour.
        EXPECT_EQ(drawing->GetBrush(), statdata.FindBrush(expected));
        EXPECT_EQ(drawing->GetBrush()->GetEffectiveColour(), expected);
        RgbImage const image = canvas.Read();
        EXPECT_EQ(Ink(image, 0), Area({3, 4, 15, 18}));
        EXPECT_EQ(image.At(3, 4), useParent ? Rgb(77, 81, 84) : Rgb(100, 0, 0));
    }
}

TEST_F(DrawingPrimitives, DrawBackgroundWithoutGlobalsDrawsNothingAndKeepsTheBrush)
{
    Canvas canvas(20, 20, nullptr);
    // A brush unrelated to the background colours, so that a replaced brush would be noticed by
    // its address.
    SDrawBrush brush(statdata.GetColour(4), -1, nullptr);
    canvas.drawing->SetBrush(&brush);
    canvas.drawing->SetBackgroundColour(statdata.GetColour(0));
    // Both choices are tried, since either would need a shared pen and brush reached through the
    // globals.
    canvas.drawing->DrawBackground(Rect{0, 0, 20, 20}, false);
    canvas.drawing->DrawBackground(Rect{0, 0, 20, 20}, true);
    EXPECT_EQ(canvas.drawing->GetBrush(), &brush);
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
}

// A memory device over a bitmap whose pixel (x, y) is (x * 10, y * 10, 200).
class PatternSource {
public:
    // The device is built on the address of the bitmap and the pixels are then drawn straight into
    // the bitmap's pixmap, so the pattern is already there when the device is used as a source.
    PatternSource(Display* display, int width, int height)
        : display(display), bitmap(nullptr, width, height, false, display), device(nullptr, &bitmap)
    {
        GC gc = XCreateGC(display, bitmap.GetPixmap(), 0, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Red tells the column and green the row, so a shifted copy shows up in the
                // colour. Blue is 200 everywhere, which keeps even pixel (0, 0) different from an
                // empty canvas.
                XSetForeground(display, gc, Rgb(x * 10, y * 10, 200));
                XDrawPoint(display, bitmap.GetPixmap(), gc, x, y);
            }
        }
        XFreeGC(display, gc);
    }

    Display* display;
    // Must stay declared before the device: members are built in this order and destroyed in
    // reverse, so the bitmap exists for as long as the device that points to it.
    SDrawBitmap bitmap;
    SDrawMemoryDevice device;
};

TEST_F(DrawingPrimitives, DrawMemoryCopiesTheSourceRectangleToTheDestinationInEveryForm)
{
    PatternSource source(DrawingDisplay(), 12, 10);
    // A typed null pointer selects the overload that takes a mask and tests it without one.
    vorn::gui::context::SDrawBitmapMask* noMask = nullptr;
    // The six forms give the source part either as numbers or as a point and a rectangle, each
    // plain, with an extra byte, or with a number and a mask. The extra values 7 and 3 must not
    // change the copied pixels.
    std::vector<std::function<void(SDrawing*)>> const forms = {
        [&](SDrawing* d) { d->DrawMemory(&source.device, 5, 6, 2, 3, 9, 8); },
        [&](SDrawing* d) {
            // The point is the destination corner and the rectangle is the part of the source.
            d->DrawMemory(&source.device, Pt{5, 6}, Rect{2, 3, 9, 8});
        },
        [&](SDrawing* d) { d->DrawMemory(&source.device, 5, 6, 2, 3, 9, 8, static_cast<unsigned char>(7)); },
        [&](SDrawing* d) {
            d->DrawMemory(&source.device, Pt{5, 6}, Rect{2, 3, 9, 8}, static_cast<unsigned char>(7));
        },
        [&](SDrawing* d) { d->DrawMemory(&source.device, 5, 6, 2, 3, 9, 8, 3, noMask); },
        [&](SDrawing* d) {
            d->DrawMemory(&source.device, Pt{5, 6}, Rect{2, 3, 9, 8}, 3, noMask);
        },
    };
    for (size_t form = 0; form < forms.size(); ++form) {
        Canvas canvas(20, 20, &globals);
        forms[form](canvas.drawing.get());
        RgbImage const image = canvas.Read();
        // The source part is 7 by 5 pixels, so from (5, 6) it reaches (12, 11), exclusive. Its
        // first pixel (2, 3) arrives at (5, 6) with the colour (20, 30, 200).
        EXPECT_EQ(Ink(image, 0), Area({5, 6, 12, 11})) << "form " << form;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(image.At(5 + x, 6 + y), Rgb((2 + x) * 10, (3 + y) * 10, 200)) << "form " << form;
        }
    }
}

TEST_F(DrawingPrimitives, DrawMemoryWithoutSourceOrWithAnEmptyPartDrawsNothing)
{
    PatternSource source(DrawingDisplay(), 12, 10);
    SDrawBitmap empty;
    // A device over a default-built bitmap, which has been given no size or display; it stands for
    // a source with nothing to copy.
    SDrawMemoryDevice unselected(nullptr, &empty);
    Canvas canvas(20, 20, &globals);
    XErrorCount errors;
    canvas.drawing->DrawMemory(nullptr, 0, 0, 0, 0, 10, 10);
    canvas.drawing->DrawMemory(&unselected, 0, 0, 0, 0, 10, 10);
    // Zero width from equal left and right, then a width of -3 in the next call.
    canvas.drawing->DrawMemory(&source.device, 0, 0, 5, 5, 5, 9);
    canvas.drawing->DrawMemory(&source.device, 0, 0, 5, 5, 2, 9);
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
    EXPECT_EQ(errors.Errors(canvas.display), 0);
}

TEST_F(DrawingPrimitives, CopiesToAWindowSendNoExposureEvents)
{
    // Copies go through the memory device's graphics context, which has
    // graphics exposures off: a panel painted per expose must not get a
    // NoExpose event back for every copy.
    Display* display = DrawingDisplay();
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 30, 30, 0, 0, 0);
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    // What is drawn into a window before it is visible is lost, so the test blocks here until the
    // first Expose arrives.
    XWindowEvent(display, window, ExposureMask, &event);
    PatternSource source(display, 12, 10);
    {
        SDrawDevice device(window, display);
        SDrawing drawing(nullptr, &globals);
        // The context's own device is kept and put back before the block ends, so that the
        // borrowed local device is no longer attached when the context is destroyed.
        SDrawDevice* original = drawing.GetDevice();
        drawing.SetDevice(&device);
        drawing.DrawMemory(&source.device, 3, 4, 0, 0, 12, 10);
        drawing.SetDevice(original);
    }
    // The round trip makes sure that an event caused by the copy has arrived, because the check
    // below does not wait.
    XSync(display, False);
    // NoExpose depends on the graphics context and not on the event mask chosen above, so it would
    // be delivered although nobody selected it.
    EXPECT_FALSE(XCheckTypedEvent(display, NoExpose, &event));
    RgbImage const image = ReadDrawable(display, window, 0, 0, 30, 30);
    EXPECT_EQ(image.At(3, 4), Rgb(0, 0, 200));
    // The last source pixel (11, 9) lands at (3 + 11, 4 + 9), so its colour is (110, 90, 200).
    EXPECT_EQ(image.At(14, 13), Rgb(110, 90, 200));
    EXPECT_EQ(Ink(image, 0), Area({3, 4, 15, 14}));
    XDestroyWindow(display, window);
    XSync(display, False);
}

TEST_F(DrawingPrimitives, AControlsContextDrawsIntoItsWindowAndCanBeRebound)
{
    Display* display = DrawingDisplay();
    auto* window = new vorn::gui::SWindow(&globals, nullptr, 1, "canvas", 0, 0, 0, 40, 30, 0, false);
    ASSERT_NE(window->GetWindow(), 0u);
    // Selected before Show, or the first Expose could be missed and the wait below would hang.
    // XSelectInput replaces the mask this client had set on the window.
    XSelectInput(display, window->GetWindow(), ExposureMask);
    window->Show();
    XEvent event;
    XWindowEvent(display, window->GetWindow(), ExposureMask, &event);
    {
        // The inner block ends the drawing before the window it is bound to is deleted.
        SDrawing drawing(window, &globals);
        EXPECT_EQ(drawing.GetControl(), window);
        EXPECT_EQ(drawing.GetGlobals(), &globals);
        ASSERT_NE(drawing.GetDevice(), nullptr);
        EXPECT_EQ(drawing.GetDevice()->GetDrawable(), window->GetWindow());
        EXPECT_EQ(drawing.GetDevice()->GetDisplay(), window->GetDisplay());
        drawing.SetPen(statdata.FindPen(statdata.GetColour(13)));
        // The window is filled with green first, and this green then serves as the background when
        // the ink is collected.
        drawing.FillRect(Rect{0, 0, 40, 30});
        drawing.SetPen(statdata.FindPen(statdata.GetColour(4)));
        drawing.FillRect(Rect{5, 5, 15, 10});
        // A fresh device for the same window keeps drawing there.
        drawing.InitDrawing(window, nullptr);
        EXPECT_NE(drawing.GetDevice(), nullptr);
        EXPECT_EQ(drawing.GetDevice()->GetDrawable(), window->GetWindow());
        // The pen is chosen again because the context now draws through another device.
        drawing.SetPen(statdata.FindPen(statdata.GetColour(10)));
        drawing.DrawRect(Rect{20, 5, 30, 25});
        XSync(display, False);
        RgbImage const image = ReadDrawable(display, window->GetWindow(), 0, 0, 40, 30);
        Points expected = Area({5, 5, 15, 10});
        for (auto const& p : Border({20, 5, 30, 25}))
            expected.insert(p);
        // Everything that is not green must be the filled red box or the blue outline, both drawn
        // after the green fill, one before and one after the rebinding.
        EXPECT_EQ(Ink(image, 0x00ff00), expected);
        EXPECT_EQ(image.At(7, 7), Rgb(255, 0, 0));
        EXPECT_EQ(image.At(20, 12), Rgb(0, 0, 255));
        EXPECT_EQ(image.At(25, 12), Rgb(0, 255, 0));
    }
    delete window;
    XSync(display, False);
}

TEST_F(DrawingPrimitives, DrawImagePutsTheSourcePartAtTheDestinationCorner)
{
    Display* display = DrawingDisplay();
    int const w = 8;
    int const h = 6;
    // Xlib's XDestroyImage releases pixel data with free, so the buffer comes from malloc and not
    // from new.
    void* buffer = std::malloc(static_cast<size_t>(w) * h * 4);
    SDrawImage image(buffer, w, h, w * 4, 32, display);
    ASSERT_NE(image.GetImage(), nullptr);
    // Each pixel encodes its position, and blue is 90 throughout, so even pixel (0, 0) counts as
    // ink.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            XPutPixel(image.GetImage(), x, y, Rgb(x * 30, y * 40, 90));
    }
    struct Case {
        Rect source;
        Rect destination;
        Rect expectedArea;  // in the canvas
        int sourceX, sourceY;  // image pixel at the area's top-left corner
    };
    // Only the destination's left and top count; its other two values are 0 or 99 to show that
    // they have no effect. Clipping moves the target along: the part from (-2, -3) loses two
    // columns and three rows, so image pixel (0, 0) lands at (12, 13). The part from (5, 4) ends
    // at the image's 8 by 6 size and leaves 3 by 2 pixels, and the one from column 9 leaves none.
    std::vector<Case> const cases = {
        {{1, 2, 6, 5}, {10, 11, 0, 0}, {10, 11, 15, 14}, 1, 2},
        // Parts beyond the image are clipped to it, never read.
        {{-2, -3, 3, 2}, {10, 10, 99, 99}, {12, 13, 15, 15}, 0, 0},
        {{5, 4, 40, 40}, {0, 0, 0, 0}, {0, 0, 3, 2}, 5, 4},
        {{9, 0, 12, 3}, {0, 0, 0, 0}, {}, 0, 0},
    };
    for (Case const& c : cases) {
        Canvas canvas(20, 20, &globals);
        canvas.drawing->DrawImage(&image, c.source, c.destination);
        RgbImage const read = canvas.Read();
        EXPECT_EQ(Ink(read, 0), Area(c.expectedArea)) << c.source;
        // An empty area has no corner pixel to compare.
        if (c.expectedArea.right > c.expectedArea.left) {
            EXPECT_EQ(read.At(c.expectedArea.left, c.expectedArea.top), Rgb(c.sourceX * 30, c.sourceY * 40, 90));
        }
    }
    Canvas canvas(20, 20, &globals);
    canvas.drawing->DrawImage(nullptr, Rect{0, 0, 5, 5}, Rect{});
    EXPECT_TRUE(Ink(canvas.Read(), 0).empty());
}

TEST_F(DrawingPrimitives, DefaultColoursAndSetColours)
{
    SDrawing drawing(nullptr, &globals);
    int const white = SCOL(255, 255, 255, DrawingDisplay());
    int const black = SCOL(0, 0, 0, DrawingDisplay());
    int const grey = SCOL(138, 145, 150, DrawingDisplay());
    EXPECT_EQ(drawing.GetForegroundColour(), white);
    EXPECT_EQ(drawing.GetTextColour(false), white);
    EXPECT_EQ(drawing.GetTextColour(true), white);
    EXPECT_EQ(drawing.GetBackgroundColour(), black);
    EXPECT_EQ(drawing.GetParentBackgroundColour(), black);
    EXPECT_EQ(drawing.GetFrameColour(true, false), black);
    EXPECT_EQ(drawing.GetFrameColour(true, true), black);
    EXPECT_EQ(drawing.GetFrameColour(false, false), grey);
    EXPECT_EQ(drawing.GetLogic(), 15);
    EXPECT_EQ(drawing.GetFillMode(), 0);
    EXPECT_EQ(drawing.GetFillStyle(), 0);

    drawing.SetFrameColour(1, 2, 3);
    // Seven different numbers make it visible which argument each getter returns, and they replace
    // the frame colours set just before.
    drawing.SetColours(11, 12, 13, 14, 15, 16, 17);
    EXPECT_EQ(drawing.GetBackgroundColour(), 11);
    EXPECT_EQ(drawing.GetParentBackgroundColour(), 13);
    EXPECT_EQ(drawing.GetForegroundColour(), 14);
    EXPECT_EQ(drawing.GetTextColour(false), 16);
    EXPECT_EQ(drawing.GetTextColour(true), 17);
    EXPECT_EQ(drawing.GetFrameColour(true, false), 11);
    EXPECT_EQ(drawing.GetFrameColour(true, true), 11);
    // The disabled frame is always the table's grey, whatever came before.
    EXPECT_EQ(drawing.GetFrameColour(false, true), grey);
    EXPECT_EQ(drawing.GetFrameColour(false, false), statdata.GetColour(23));
    // The bool overload chooses between two stored colours: true takes the second argument of
    // SetColours, 12, and false the first, 11. The foreground works likewise with the fourth and
    // fifth.
    drawing.SetBackgroundColour(true);
    EXPECT_EQ(drawing.GetBackgroundColour(), 12);
    drawing.SetBackgroundColour(false);
    EXPECT_EQ(drawing.GetBackgroundColour(), 11);
    drawing.SetForegroundColour(true);
    EXPECT_EQ(drawing.GetForegroundColour(), 15);
    // This both stores a colour and makes it current. True fills the alternate slot and false the
    // normal one, so after the two calls 40 is still the alternate, as the switch below shows.
    drawing.SetBackground(40, true);
    EXPECT_EQ(drawing.GetBackgroundColour(), 40);
    drawing.SetBackground(41, false);
    EXPECT_EQ(drawing.GetBackgroundColour(), 41);
    drawing.SetBackgroundColour(true);
    EXPECT_EQ(drawing.GetBackgroundColour(), 40);
    // An int argument selects the other overload, which takes the number as the colour itself. The
    // argument's type decides, so passing an int where a bool is meant sets a colour.
    drawing.SetBackgroundColour(99);
    EXPECT_EQ(drawing.GetBackgroundColour(), 99);
}

TEST_F(DrawingPrimitives, SetColoursAllocatesNothing)
{
    // Many controls set their colours at every open: the disabled frame
    // comes from the colour table instead of a colour cell (and a wait) per call.
    SDrawing drawing(nullptr, &globals);
    Display* display = DrawingDisplay();
    // The serial number is read after the context has been built, so requests sent by the
    // constructor do not count.
    unsigned long const before = NextRequest(display);
    for (int i = 0; i < 10; ++i)
        drawing.SetColours(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(NextRequest(display), before);
}

TEST_F(DrawingPrimitives, ForegroundAndTextColoursReachTheGraphicsContextAtOnce)
{
    int const red = statdata.GetColour(4);
    int const blue = statdata.GetColour(10);
    int const yellow = statdata.GetColour(1);
    Canvas canvas(12, 4, &globals);
    SDrawing* drawing = canvas.drawing.get();
    drawing->SetColours(0, 0, 0, red, blue, yellow, yellow);
    // No pen or brush is set in this test, so the fills show just the foreground that the colour
    // setters put into the graphics context.
    drawing->SetForegroundColour(false);
    drawing->FillRect(0, 0, 4, 4);
    drawing->SetForegroundColour(true);
    drawing->FillRect(4, 0, 8, 4);
    // Text and shapes share one foreground in the graphics context, so setting the text colour
    // also changes the next fill.
    drawing->SetTextColour(yellow, false);
    EXPECT_EQ(drawing->GetTextColour(false), yellow);
    drawing->FillRect(8, 0, 12, 4);
    RgbImage const image = canvas.Read();
    EXPECT_EQ(image.At(1, 1), Rgb(255, 0, 0));
    EXPECT_EQ(image.At(5, 1), Rgb(0, 0, 255));
    EXPECT_EQ(image.At(9, 1), Rgb(255, 255, 0));
}

TEST_F(DrawingPrimitives, BrushesSetTheirEffectiveColour)
{
    Canvas canvas(8, 4, &globals);
    // With -1 the brush paints in its own colour, here green; the one below paints in its
    // alternate colour, which is 0.
    SDrawBrush plain(statdata.GetColour(13), -1, nullptr);
    SDrawBrush patterned(statdata.GetColour(13), 2, nullptr);  // alternate colour 0
    canvas.drawing->SetBrush(&plain);
    canvas.drawing->FillRect(0, 0, 4, 4);
    canvas.drawing->SetBrush(&patterned);
    canvas.drawing->FillRect(4, 0, 8, 4);
    // Null is accepted and simply leaves the drawing without a brush.
    canvas.drawing->SetBrush(nullptr);
    EXPECT_EQ(canvas.drawing->GetBrush(), nullptr);
    RgbImage const image = canvas.Read();
    EXPECT_EQ(image.At(1, 1), Rgb(0, 255, 0));
    EXPECT_EQ(image.At(5, 1), 0u);
}

TEST_F(DrawingPrimitives, AContextWithoutDeviceDrawsNothing)
{
    // There are two ways to have no device: never having been bound, and having been cleaned after
    // a normal start.
    SDrawing unbound;
    SDrawing cleaned(nullptr, &globals);
    cleaned.CleanDrawing();
    EXPECT_EQ(cleaned.GetDevice(), nullptr);
    Pt const points[] = {{0, 0}, {5, 5}, {0, 5}};
    for (SDrawing* drawing : {&unbound, &cleaned}) {
        // State setters are called as well as drawing calls, since they too would reach for the
        // device's graphics context.
        drawing->SetLogic(1);
        drawing->SetForegroundColour(true);
        drawing->FillRect(0, 0, 5, 5);
        drawing->DrawRect(0, 0, 5, 5);
        drawing->FillRoundedRect(0, 0, 5, 5, 2, 2);
        drawing->FillEllipse(0, 0, 5, 5);
        drawing->FillPoly(points, 3);
        drawing->DrawText("text", 0, 0);
        drawing->DrawPixelNumber(0, 0, 8);
        drawing->DrawBackground(Rect{0, 0, 5, 5}, false);
    }
    // There is no picture to compare, so the test passes by getting here without a crash.
    SUCCEED();
}

}  // namespace
