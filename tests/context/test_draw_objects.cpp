// Draw objects painting into a drawing context on a real X server: the
// filled box and its offset, text objects and their own text offset and
// font, outlined rectangles, and what a paint leaves in the context.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "DrawingCanvas.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawObject.h"
#include "framework/gui/context/SDrawRect.h"
#include "framework/gui/context/STextObject.h"
#include "framework/gui/context/STextObjectX.h"

#include "XvfbServer.h"

#include <cstring>
#include <memory>
#include <vector>

// Paints draw objects into an off-screen canvas, reads the pixels back and compares sets of
// points. Boxes and outlines are checked against computed areas, and text against LabelInk, which
// draws the same label straight through the context, so no glyph shapes are written down here. The
// tests also look at what a paint leaves selected in the context, and the last one paints and
// deletes objects through base pointers.
VQ_PRIVATE_X_SERVER();

using namespace vqtest;
using vorn::gui::SDrawObject;
using vorn::gui::SDrawRect;
using vorn::gui::STextObject;
using vorn::gui::STextObjectX;
using vorn::gui::context::SDrawFont;

namespace {

// The white ink of a label drawn by the context itself into box.
Points LabelInk(SGlobals* globals, SDrawFont* font, char const* text, Rect const& box, int flags)
{
    // The canvas has the size used by the text tests and the same globals, so the resulting points
    // can be compared directly with theirs.
    Canvas canvas(80, 40, globals);
    canvas.drawing->SetFont(font);
    canvas.drawing->SetTextColour(statdata.GetColour(0), false);
    canvas.drawing->DrawLabel(text, box, flags, Pt{});
    return Ink(canvas.Read(), 0);
}

// A pixel counts on an exact match. Points are (x, y) pairs, as in the sets from Area and
// LabelInk.
Points Coloured(RgbImage const& image, unsigned long rgb)
{
    Points points;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) == rgb) points.insert({x, y});
        }
    }
    return points;
}

class DrawObjects : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a
    // display.
    void SetUp() override { ASSERT_NE(DrawingDisplay(), nullptr); }
    // As a fixture member it outlives the canvases, which are locals of the test bodies.
    SGlobals globals;
};

TEST_F(DrawObjects, ABoxFillsItsShiftedBoxAndRestoresTheBackground)
{
    Canvas canvas(40, 30, &globals);
    SDrawing* drawing = canvas.drawing.get();
    // The first two colours are the normal and the active background; the rest do not matter to
    // this test.
    drawing->SetColours(statdata.GetColour(10), statdata.GetColour(4), 0, 0, 0, 0, 0);
    drawing->SetBackgroundColour(true);  // the active background is current
    int const before = drawing->GetBackgroundColour();
    SDrawObject box;
    box.box = Rect{2, 3, 12, 9};
    // Box and offset add up to {7, 8, 17, 14}. Right and bottom are exclusive, so 10 by 6 pixels
    // are filled.
    box.offset = Pt{5, 5};
    box.backgroundColour = statdata.GetColour(13);
    box.Draw(drawing);
    EXPECT_EQ(Coloured(canvas.Read(), 0x00ff00), Area({7, 8, 17, 14}));
    EXPECT_EQ(drawing->GetBackgroundColour(), before);
    // The normal background slot now holds the colour that was current.
    drawing->SetBackgroundColour(false);
    EXPECT_EQ(drawing->GetBackgroundColour(), before);
}

TEST_F(DrawObjects, ATextObjectWritesInItsUnshiftedBoxInItsColour)
{
    SDrawFont* font = statdata.FindFont(10);
    Canvas canvas(80, 40, &globals);
    // STextObject writes with whatever font the context has selected, so the test selects one
    // first.
    canvas.drawing->SetFont(font);
    STextObject text;
    text.box = Rect{4, 4, 60, 24};
    text.offset = Pt{5, 5};
    text.backgroundColour = statdata.GetColour(24);
    text.textColour = statdata.GetColour(0);
    text.text = SDrawing::String("Tip");
    text.alignment = 1 | 2;
    text.Draw(canvas.drawing.get());
    RgbImage const image = canvas.Read();
    // The background does move with the offset: 4 + 5 = 9, 60 + 5 = 65 and 24 + 5 = 29. Only its
    // bounds are compared, since the glyphs cover part of it.
    EXPECT_EQ(Bounds(Coloured(image, Rgb(77, 81, 84))), (Rect{9, 9, 65, 29}));
    // The label is expected in the box as given, without the offset of 5 added.
    EXPECT_EQ(Coloured(image, 0xffffff), LabelInk(&globals, font, "Tip", Rect{4, 4, 60, 24}, 1 | 2));
    // The text colour is not restored after the paint.
    EXPECT_EQ(canvas.drawing->GetTextColour(false), statdata.GetColour(0));
}

TEST_F(DrawObjects, TheTextOffsetShiftsOnlyTheText)
{
    SDrawFont* font = statdata.FindFont(10);
    Canvas canvas(80, 40, &globals);
    canvas.drawing->SetFont(font);
    STextObject text;
    text.box = Rect{4, 4, 60, 24};
    text.textOffset = Pt{10, 6};
    text.backgroundColour = statdata.GetColour(24);
    text.textColour = statdata.GetColour(0);
    text.text = SDrawing::String("Tip");
    text.Draw(canvas.drawing.get());
    RgbImage const image = canvas.Read();
    // The background still starts at the box's own corner, so the text offset did not move it.
    EXPECT_EQ(Coloured(image, Rgb(77, 81, 84)).count({4, 4}), 1u);
    // The text box is shifted by (10, 6): 4 + 10 = 14, 4 + 6 = 10, 60 + 10 = 70 and 24 + 6 = 30.
    // The alignment was left at its default, which matches flags of 0.
    EXPECT_EQ(Coloured(image, 0xffffff), LabelInk(&globals, font, "Tip", Rect{14, 10, 70, 30}, 0));
}

TEST_F(DrawObjects, AnExtendedTextObjectSelectsItsOwnFont)
{
    SDrawFont* small = statdata.FindFont(7);
    SDrawFont* large = statdata.FindFont(14);
    Canvas canvas(80, 40, &globals);
    // Starts with the other font, so that a paint ignoring the object's own font would show.
    canvas.drawing->SetFont(small);
    STextObjectX text;
    text.box = Rect{0, 0, 80, 40};
    text.backgroundColour = statdata.GetColour(20);
    text.textColour = statdata.GetColour(0);
    text.text = SDrawing::String("Big");
    text.font = large;
    text.Draw(canvas.drawing.get());
    // The object's font stays selected in the context after the paint.
    EXPECT_EQ(canvas.drawing->GetFont(), large);
    EXPECT_EQ(Coloured(canvas.Read(), 0xffffff), LabelInk(&globals, large, "Big", Rect{0, 0, 80, 40}, 0));
}

TEST_F(DrawObjects, RectanglesOutlineAndOptionallyFill)
{
    for (bool filled : {false, true}) {
        Canvas canvas(30, 30, &globals);
        SDrawRect rect;
        rect.box = Rect{2, 3, 20, 15};
        rect.offset = Pt{4, 2};
        rect.backgroundColour = statdata.GetColour(13);
        rect.foregroundColour = statdata.GetColour(4);
        rect.filled = filled;
        rect.Draw(canvas.drawing.get());
        RgbImage const image = canvas.Read();
        // {2, 3, 20, 15} moved by (4, 2). The last column is 23 and the last row 16, because right
        // and bottom are exclusive.
        Rect const shifted{6, 5, 24, 17};
        Points border;
        for (auto const& p : Area(shifted)) {
            if (p.first == 6 || p.first == 23 || p.second == 5 || p.second == 16) border.insert(p);
        }
        EXPECT_EQ(Coloured(image, 0xff0000), border) << filled;
        // One pixel in from the outline on every side, so fill and outline must meet without
        // overlapping.
        Points inside = Area(Rect{7, 6, 23, 16});
        EXPECT_EQ(Coloured(image, 0x00ff00), filled ? inside : Points{}) << filled;
        // Also catches ink of any other colour and ink outside the shifted box.
        EXPECT_EQ(Ink(image, 0), filled ? Area(shifted) : border) << filled;
    }
}

TEST_F(DrawObjects, ANullContextDrawsNothing)
{
    // Base pointers send the calls through virtual dispatch, so each type's own Draw has to cope
    // with null.
    std::vector<std::unique_ptr<SDrawObject>> objects;
    objects.push_back(std::make_unique<SDrawObject>());
    objects.push_back(std::make_unique<STextObject>());
    objects.push_back(std::make_unique<STextObjectX>());
    objects.push_back(std::make_unique<SDrawRect>());
    for (auto& object : objects)
        object->Draw(nullptr);
    SUCCEED();
}

TEST_F(DrawObjects, AListPaintsInOrderAndDeletesThroughTheBase)
{
    // As a tooltip keeps them: later objects paint over earlier ones.
    Canvas canvas(30, 30, &globals);
    std::vector<SDrawObject*> objects;
    auto* under = new SDrawObject();
    under->box = Rect{0, 0, 20, 20};
    under->backgroundColour = statdata.GetColour(10);
    auto* over = new SDrawRect();
    over->box = Rect{5, 5, 25, 25};
    over->backgroundColour = statdata.GetColour(13);
    over->foregroundColour = statdata.GetColour(13);
    over->filled = true;
    auto* label = new STextObjectX();
    label->box = Rect{0, 0, 30, 30};
    label->backgroundColour = statdata.GetColour(20);
    label->text = SDrawing::String("x");
    label->font = statdata.FindFont(8);
    // The label is left out of the painting, since its box covers the whole canvas and would hide
    // both sampled pixels.
    objects = {under, over};
    for (SDrawObject* object : objects)
        object->Draw(canvas.drawing.get());
    RgbImage const image = canvas.Read();
    // (2, 2) lies in the lower box only, (10, 10) in both, where the later object's colour must
    // win.
    EXPECT_EQ(image.At(2, 2), 0x0000ffu);
    EXPECT_EQ(image.At(10, 10), 0x00ff00u);
    objects.push_back(label);
    // Deleting derived objects through SDrawObject pointers requires a virtual destructor in the
    // base. The label joins the list for this step, so an object holding text and a font is
    // covered too.
    for (SDrawObject* object : objects)
        delete object;
}

}  // namespace
