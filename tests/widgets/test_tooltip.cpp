// Tooltips: the layout of their text, the window's size, shape, arrow and
// event mask, the switch square, opening on entering and closing on leaving
// only while the control's tooltip is switched on, placement around the
// control on the screen, controls or tooltips going away in any order, and
// what a tooltip's window shows the moment it is mapped again.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/STextObjectX.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/widgets/SToolTipData.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>

// Checks a tooltip window from text to screen. A control that is given a text and a side gets a
// record of laid-out line boxes; opening the tooltip with that record sets the window's size, and
// painting adds the frame, text and arrow. Many tests call Open directly with a screen point,
// while the hover tests move the real pointer and let Pump carry the crossing events. One tooltip
// serves several controls, so registration, the on/off switch and the removal of either side are
// tested as shared state.
VQ_PRIVATE_X_SERVER();

// What a watched window shows right when the toolkit maps it, before anything
// is drawn in it: read at the map request itself (the definition here comes
// first for the toolkit, linked in statically), then the library's own runs.
namespace mapspy {

Window watched = 0;
int width = 0;
int height = 0;
std::vector<unsigned long> shown;

}  // namespace mapspy

extern "C" int XMapRaised(Display* display, Window window)
{
    static auto const real = reinterpret_cast<decltype(&XMapRaised)>(dlsym(RTLD_NEXT, "XMapRaised"));
    int const result = real(display, window);
    if (window == mapspy::watched && mapspy::width > 0 && mapspy::height > 0) {
        // The server has mapped it and painted its background, nothing more.
        XSync(display, False);
        mapspy::shown.clear();
        if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(mapspy::width),
                                      static_cast<unsigned int>(mapspy::height), AllPlanes, ZPixmap)) {
            for (int y = 0; y < mapspy::height; ++y)
                for (int x = 0; x < mapspy::width; ++x)
                    mapspy::shown.push_back(XGetPixel(image, x, y));
            XDestroyImage(image);
        }
        mapspy::watched = 0;
    }
    return result;
}

namespace {

using vorn::gui::STextObjectX;
using vorn::gui::SToolTip;
using vorn::gui::SToolTipData;
using Rect = SToolTip::Rect;
using Point = SToolTip::Point;

class TooltipTest : public vqtest::WidgetTest {
protected:
    // The tooltip is made as a child of the base fixture's parent window, and no teardown here
    // deletes it. Without font information the set-up stops, because the expected sizes are built
    // on lineHeight.
    void SetUp() override
    {
        WidgetTest::SetUp();
        tip = new SToolTip(parent, true);
        tip->SetColours(Static(24), Static(24), Static(24), Static(0), Static(0), Static(0), Static(0));
        XFontStruct const* info = tip->GetFont()->GetInfo();
        ASSERT_NE(info, nullptr);
        lineHeight = info->ascent + info->descent;
    }

    int Width(char const* text) const
    {
        // XTextWidth takes a non-const pointer, hence the cast. Widths are measured, not written
        // down, so the expectations follow whatever font the tooltip got.
        XFontStruct* info = const_cast<XFontStruct*>(tip->GetFont()->GetInfo());
        return XTextWidth(info, text, static_cast<int>(std::strlen(text)));
    }

    // A control of the parent with a tooltip.
    vorn::gui::SWindow* Control(int x, int y, char const* text, int position, int width = 28, int height = 16)
    {
        // Each control gets a fresh identifier from the shared globals. Text and side are set
        // before Show, so the record exists by the time the control becomes visible.
        auto* control = new vorn::gui::SWindow(&globals, parent, static_cast<unsigned int>(globals.NextIdentifier()),
                                               "(test) Button", 0, x, y, width, height, 0, false);
        int const black = Static(20);
        control->SetColours(black, black, black, black, black, black, black);
        parent->Add(control);
        control->SetTooltip(tip, text, position);
        control->Show();
        return control;
    }

    static std::vector<Rect> Boxes(SToolTipData const* data)
    {
        std::vector<Rect> boxes;
        for (auto const* object : data->GetObjects())
            boxes.push_back(object->box);
        return boxes;
    }

    // at() throws for a missing line instead of reading past the end; an object that is not text
    // comes back as null.
    static STextObjectX const* Line(SToolTipData const* data, size_t i)
    {
        return dynamic_cast<STextObjectX const*>(data->GetObjects().at(i));
    }

    bool Mapped(Window w)
    {
        // A failed query leaves the zeroed attributes, which read as unmapped.
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, w, &attributes);
        return attributes.map_state == IsViewable;
    }

    Point ScreenPosition(Window w)
    {
        Point p;
        Window child = 0;
        // The server is asked where the window's origin lies in the root, so the result does not
        // rest on the position the widget itself reports.
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &p.x, &p.y, &child);
        return p;
    }

    SToolTip* tip = nullptr;
    int lineHeight = 0;
};

TEST_F(TooltipTest, TwoLinesAboveTheControl)
{
    // The panel's case in this font: two lines, the block 2 line heights + 4 high.
    auto* control = Control(10, 10, "Option:\nAll Notes Off", 0);
    SToolTipData const* data = control->GetTooltip();
    int const w = Width("All Notes Off");
    // With a line height of 13 and w = 80 the block is 30 high and each line gets 15: the boxes
    // run from 6 to 21 and from 21 to 36. The content is 128 x 46, which leaves 24 free on both
    // sides, 6 above and 10 below.
    int const h4 = 2 * lineHeight + 4;
    int const step = h4 / 2;
    EXPECT_EQ(Boxes(data), (std::vector<Rect>{Rect{24, 6, 24 + w, 6 + step}, Rect{24, 6 + step, 24 + w, 6 + h4}}));
    EXPECT_EQ(data->GetBounds(), (Rect{24, 6, 24 + w, 6 + h4}));
    EXPECT_EQ(data->GetContentWidth(), w + 48);
    EXPECT_EQ(data->GetContentHeight(), h4 + 16);
    ASSERT_TRUE(tip->Open(control->GetTooltip(), Point{300, 300}));
    EXPECT_EQ(tip->GetPosition(), (Rect{300, 300, 300 + w + 48, 300 + h4 + 16}));
    EXPECT_EQ(tip->GetCurrentData(), data);
    EXPECT_TRUE(tip->IsOpen());
    XSync(display, False);
    EXPECT_TRUE(Mapped(tip->GetWindow()));
    tip->Close();
    XSync(display, False);
    EXPECT_FALSE(tip->IsOpen());
    EXPECT_FALSE(Mapped(tip->GetWindow()));
}

// Above and below the control the text starts at 24. To its right the arrow sits on the tooltip's
// left edge and the text moves 4 pixels away from it, to 28; to its left it is the reverse, 20.
// The text's width must not change with the side.
TEST_F(TooltipTest, TheArrowSideMovesTheText)
{
    int const w = Width("All Notes Off");
    struct Case {
        int position;
        int left;
    };
    for (Case c : {Case{0, 24}, Case{1, 28}, Case{2, 24}, Case{3, 20}}) {
        SCOPED_TRACE(c.position);
        auto* control = Control(10, 10, "Option:\nAll Notes Off", c.position);
        for (Rect const& box : Boxes(control->GetTooltip())) {
            EXPECT_EQ(box.left, c.left);
            EXPECT_EQ(box.right, c.left + w);
        }
    }
}

TEST_F(TooltipTest, OneLineEmptyTextAndOnlyDelimiters)
{
    auto* one = Control(10, 10, "Send", 0);
    EXPECT_EQ(Boxes(one->GetTooltip()), (std::vector<Rect>{Rect{24, 6, 24 + Width("Send"), 6 + lineHeight + 4}}));

    // An empty text still makes one object, of width 0 and height 4, so its box runs from 6 to 10
    // and the window is 48 x 20.
    auto* empty = Control(10, 10, "", 0);
    EXPECT_EQ(Boxes(empty->GetTooltip()), (std::vector<Rect>{Rect{24, 6, 24, 10}}));
    tip->Open(empty->GetTooltip(), Point{0, 0});
    EXPECT_EQ(tip->GetPosition(), (Rect{0, 0, 48, 20}));

    // Nothing to show: the bounds are empty, not the search's start values.
    auto* delimiters = Control(10, 10, "\n\t\r\n", 0);
    // Tabs and carriage returns separate lines here as newlines do, and empty pieces make no
    // object. Only the margins remain, 48 x 16, so from (5, 5) the window ends at (53, 21).
    EXPECT_TRUE(delimiters->GetTooltip()->GetObjects().empty());
    EXPECT_EQ(delimiters->GetTooltip()->GetBounds(), (Rect{0, 0, 0, 0}));
    tip->Open(delimiters->GetTooltip(), Point{5, 5});
    EXPECT_EQ(tip->GetPosition(), (Rect{5, 5, 53, 21}));
}

// Three lines tell the rules apart: the first takes the title colour, the second the bold font,
// the third neither. Colours and switches are set before the control gets its text, and only that
// order is covered.
TEST_F(TooltipTest, TitleColourAndBoldSecondLine)
{
    int const title = Static(2);
    tip->SetTitleColour(true);
    tip->SetTitleColour(title);
    tip->SetBoldSecondLine(true);
    tip->SetTextColour(Static(0));
    auto* control = Control(10, 10, "Title\nBold\nPlain", 0);
    SToolTipData const* data = control->GetTooltip();
    ASSERT_EQ(data->GetObjects().size(), 3u);
    EXPECT_EQ(Line(data, 0)->textColour, title);
    EXPECT_EQ(Line(data, 0)->font, tip->GetFont());
    EXPECT_EQ(Line(data, 1)->textColour, Static(0));
    EXPECT_EQ(Line(data, 1)->font, tip->GetBoldFont());
    EXPECT_EQ(Line(data, 2)->textColour, Static(0));
    EXPECT_EQ(Line(data, 2)->font, tip->GetFont());
    EXPECT_STREQ(Line(data, 2)->text.GetText(), "Plain");
    EXPECT_TRUE(tip->GetBoldFont()->IsBold());

    // A one-line text has no second line to embolden.
    auto* single = Control(10, 10, "Alone", 0);
    EXPECT_EQ(Line(single->GetTooltip(), 0)->font, tip->GetFont());
}

TEST_F(TooltipTest, TheWindowAndItsEventMask)
{
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, tip->GetWindow(), &attributes));
    EXPECT_EQ(attributes.your_event_mask, ExposureMask | StructureNotifyMask | FocusChangeMask);
    // Override-redirect keeps the window manager from framing or moving the tooltip, on which
    // placement to the pixel depends.
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(tip->GetStyle(), 0x400100);
    EXPECT_STREQ(tip->GetLabel()->GetText(), "parent (Tooltip)");
    EXPECT_FALSE(Mapped(tip->GetWindow()));
    // In the root window, whatever its owner.
    Window root = 0, parentWindow = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, tip->GetWindow(), &root, &parentWindow, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parentWindow, DefaultRootWindow(display));
}

// The pointer cannot reach the tooltip's own hook (the window selects no
// pointer events), so the hook is driven directly.
TEST_F(TooltipTest, LeavingTheTooltipWindowClosesIt)
{
    auto* control = Control(10, 10, "Send", 0);
    bool* states = tip->MouseState();
    tip->Open(control->GetTooltip(), Point{100, 100});
    states[vorn::gui::MOUSE_INSIDE] = true;
    tip->MouseStateChanged(states, vorn::gui::MOUSE_MOVED);
    EXPECT_TRUE(tip->IsOpen());
    // MOUSE_INSIDE is still true here, so the leave event alone closes the tooltip. The second
    // half covers the other way: a mere move with the flag cleared.
    tip->MouseStateChanged(states, vorn::gui::MOUSE_LEFT);
    EXPECT_FALSE(tip->IsOpen());
    tip->Open(control->GetTooltip(), Point{100, 100});
    states[vorn::gui::MOUSE_INSIDE] = false;
    tip->MouseStateChanged(states, vorn::gui::MOUSE_MOVED);
    EXPECT_FALSE(tip->IsOpen());
}

TEST_F(TooltipTest, SwitchingOnAndOff)
{
    auto* a = Control(10, 10, "A", 0);
    auto* b = Control(50, 10, "B", 2);
    a->SetTooltip(tip, "A again", 0);  // registered once
    // The order of the list is not relied on, so both sides are sorted first; registering a
    // control twice would still make the lists differ in length.
    std::vector<vorn::gui::SControl*> registered = tip->GetControls();
    std::sort(registered.begin(), registered.end());
    std::vector<vorn::gui::SControl*> both{a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(registered, both);
    EXPECT_FALSE(tip->IsEnabled());
    EXPECT_EQ(tip->GetSwitchColour(), Static(10));
    EXPECT_FALSE(a->HasState(vorn::gui::STATE_TOOLTIP));

    // The switch belongs to the tooltip but reaches its controls: STATE_TOOLTIP is set or cleared
    // on both registered ones. The square's colour follows, Static(10) for off and Static(4) for
    // on.
    tip->ToggleTooltips();
    EXPECT_TRUE(tip->IsEnabled());
    EXPECT_EQ(tip->GetSwitchColour(), Static(4));
    EXPECT_TRUE(a->HasState(vorn::gui::STATE_TOOLTIP));
    EXPECT_TRUE(b->HasState(vorn::gui::STATE_TOOLTIP));

    // Switching off closes what is open.
    tip->Open(a->GetTooltip(), Point{100, 100});
    tip->ToggleTooltips();
    EXPECT_FALSE(tip->IsOpen());
    EXPECT_EQ(tip->GetSwitchColour(), Static(10));
    EXPECT_FALSE(a->HasState(vorn::gui::STATE_TOOLTIP));
    EXPECT_FALSE(b->HasState(vorn::gui::STATE_TOOLTIP));

    tip->EnableTooltips(true);
    tip->Open(b->GetTooltip(), Point{100, 100});
    tip->EnableTooltips(false);
    EXPECT_FALSE(tip->IsOpen());
}

TEST_F(TooltipTest, TheSwitchSquareInItsColour)
{
    auto paint = [&] {
        // The square is drawn into the parent, not into the tooltip's own window.
        tip->DrawTiprect(parent->GetDrawing());
        XSync(display, False);
    };
    Window const w = parent->GetWindow();
    paint();
    EXPECT_EQ(Pixel(w, 1, 1), static_cast<unsigned long>(Static(10)));
    EXPECT_EQ(Pixel(w, 9, 9), static_cast<unsigned long>(Static(10)));
    // Pixels 1 and 9 belong to the square while 0 and 10 keep the parent's background, which pins
    // it to 9 x 9.
    EXPECT_EQ(Pixel(w, 0, 0), static_cast<unsigned long>(Colour(77, 81, 84)));
    EXPECT_EQ(Pixel(w, 10, 10), static_cast<unsigned long>(Colour(77, 81, 84)));
    tip->ToggleTooltips();
    paint();
    EXPECT_EQ(Pixel(w, 1, 1), static_cast<unsigned long>(Static(4)));
    EXPECT_EQ(Pixel(w, 9, 9), static_cast<unsigned long>(Static(4)));
    tip->ToggleTooltips();
    paint();
    EXPECT_EQ(Pixel(w, 5, 5), static_cast<unsigned long>(Static(10)));
}

// Inside the bounding shape the server reports for the window.
bool InShape(std::vector<XRectangle> const& rectangles, int x, int y)
{
    for (XRectangle const& r : rectangles) {
        // Right and bottom edges are excluded: a rectangle at x = 5 of width 10 covers 5 to 14.
        // One hit is enough, since the shape is the union of the rectangles.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
}

TEST_F(TooltipTest, AShapedTooltipHasRoundCornersAtEachSize)
{
    tip->SetShaped(true);
    auto* small = Control(10, 10, "S", 0);
    auto* large = Control(50, 10, "A much longer line\nand a second", 0);
    auto shape = [&] {
        XSync(display, False);
        int count = 0, ordering = 0;
        XRectangle* list = XShapeGetRectangles(display, tip->GetWindow(), ShapeBounding, &count, &ordering);
        std::vector<XRectangle> rectangles(list, list + count);
        if (list) XFree(list);
        return rectangles;
    };
    // Growing and then shrinking without closing in between shows that the shape follows the size
    // at each Open.
    for (auto* control : {small, large, small}) {
        tip->Open(control->GetTooltip(), Point{100, 100});
        int const W = tip->GetPosition().right - tip->GetPosition().left;
        int const H = tip->GetPosition().bottom - tip->GetPosition().top;
        SCOPED_TRACE(W);
        std::vector<XRectangle> const rectangles = shape();
        // Row 0 of the shape starts at x = 5. On the right, x is mirrored to W - 1 - x: the outer
        // point 4 turns into W - 5 and the inner point 5 into W - 6.
        for (auto [x, y] : {std::pair{0, 0},
                            {4, 0},
                            {0, 4},
                            {1, 1},
                            {W - 1, 0},
                            {W - 5, 0},
                            {0, H - 1},
                            {W - 1, H - 1},
                            {W - 1, H - 5}})
            EXPECT_FALSE(InShape(rectangles, x, y)) << x << "," << y;
        for (auto [x, y] : {std::pair{5, 0}, {1, 3}, {3, 1}, {W / 2, H / 2}, {W - 6, 0}, {W - 1, 5}, {5, H - 1}})
            EXPECT_TRUE(InShape(rectangles, x, y)) << x << "," << y;
        // One pixel past the right edge: a shape left over from the larger text would still
        // contain this point.
        EXPECT_FALSE(InShape(rectangles, W, H / 2));
    }
}

// Flipping a mode gives the arrow of the opposite side: 0 flipped equals 2, and 1 flipped equals
// 3. Mode 7 gives the same result as 3. The first and last points are both the tip, which closes
// the outline.
TEST_F(TooltipTest, ArrowPointsTowardsTheControl)
{
    Point p[4];
    struct Case {
        int mode;
        bool flipped;
        Point tip;
    };
    // A 100 x 40 window: bottom, top, left and right arrows.
    Case const cases[] = {
        {0, false, {50, 39}}, {2, true, {50, 39}}, {0, true, {50, 1}},   {2, false, {50, 1}},  {1, false, {1, 20}},
        {3, true, {1, 20}},   {1, true, {99, 20}}, {3, false, {99, 20}}, {7, false, {99, 20}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.flipped);
        SToolTip::ArrowPoints(c.mode, c.flipped, 100, 40, p);
        EXPECT_EQ(p[0], c.tip);
        EXPECT_EQ(p[3], c.tip);
    }
    // The base corners lie 3 pixels to each side of the tip and 4 rows further in: 50 + 3 = 53, 50
    // - 3 = 47 and 39 - 4 = 35.
    SToolTip::ArrowPoints(0, false, 100, 40, p);
    EXPECT_EQ(p[1], (Point{53, 35}));
    EXPECT_EQ(p[2], (Point{47, 35}));
}

TEST_F(TooltipTest, PaintedBodyTextAndArrow)
{
    int const orange = Static(2);
    tip->SetArrowColour(orange);
    tip->SetTextColour(Static(0));
    // Without a title colour the only line is drawn in the text colour, which the ink count below
    // looks for.
    tip->SetTitleColour(false);
    auto* above = Control(10, 10, "Painted", 0);
    tip->Open(above->GetTooltip(), Point{200, 200});
    Pump();
    Window const w = tip->GetWindow();
    int const W = tip->GetPosition().right - tip->GetPosition().left;
    int const H = tip->GetPosition().bottom - tip->GetPosition().top;
    // Frame in black, body in the background colour, arrow at the bottom.
    EXPECT_EQ(Pixel(w, 0, 0), static_cast<unsigned long>(Static(20)));
    EXPECT_EQ(Pixel(w, W - 1, H - 1), static_cast<unsigned long>(Static(20)));
    // x = 3 lies inside the frame and left of the text, which starts at 24, so the plain body
    // shows there.
    EXPECT_EQ(Pixel(w, 3, H / 2), static_cast<unsigned long>(Static(24)));
    // Row H - 3 runs through the arrow: at a height of 40 its base is at 35 and its tip at 39, and
    // row 37 is read.
    EXPECT_EQ(Pixel(w, W / 2, H - 3), static_cast<unsigned long>(orange));
    EXPECT_NE(Pixel(w, W / 2, 3), static_cast<unsigned long>(orange));
    int ink = 0;
    for (unsigned long pixel : Pixels(w, 0, 0, W, H))
        ink += pixel == static_cast<unsigned long>(Static(0));
    EXPECT_GT(ink, 10);

    tip->SetFlipped(true);  // as the placement sets it: the arrow goes to the top
    // The repaint has to be requested and pumped before the pixels are read again.
    tip->Refresh();
    Pump();
    EXPECT_EQ(Pixel(w, W / 2, 3), static_cast<unsigned long>(orange));
    EXPECT_NE(Pixel(w, W / 2, H - 3), static_cast<unsigned long>(orange));
}

// Real crossings through the server and the event procedure.
class TooltipHoverTest : public TooltipTest {
protected:
    // Parks the pointer at (0, 0), outside the parent, so that the first move onto a control
    // produces a real enter event. Pending events are handled before the test begins.
    void SetUp() override
    {
        TooltipTest::SetUp();
        input = std::make_unique<vqtest::XTestInput>(display);
        ASSERT_TRUE(input->Available());
        input->MoveTo(0, 0);
        Pump();
    }
    std::unique_ptr<vqtest::XTestInput> input;
};

TEST_F(TooltipHoverTest, OpensOnEnteringAndClosesOnLeavingOnlyWhileSwitchedOn)
{
    auto* control = Control(100, 100, "Option:\nAll Notes Off", 0);
    Pump();
    input->MoveTo(control->GetWindow(), 5, 5);
    Pump();
    EXPECT_FALSE(tip->IsOpen());  // switched off
    // The pointer has to leave first: switching on while it rests on the control would bring no
    // new enter event.
    input->MoveTo(0, 0);
    Pump();

    tip->ToggleTooltips();
    input->MoveTo(control->GetWindow(), 5, 5);
    Pump();
    EXPECT_TRUE(tip->IsOpen());
    EXPECT_TRUE(Mapped(tip->GetWindow()));
    EXPECT_EQ(tip->GetCurrentData(), control->GetTooltip());
    // Above the control, centred, 3 pixels off its top edge.
    Point const origin = ScreenPosition(control->GetWindow());
    int const W = tip->GetPosition().right - tip->GetPosition().left;
    int const H = tip->GetPosition().bottom - tip->GetPosition().top;
    // The shift rounds towards minus infinity when the tooltip is wider than the control: W = 111
    // gives -83 >> 1 = -42, where a division would give -41.
    EXPECT_EQ(ScreenPosition(tip->GetWindow()), (Point{origin.x + ((28 - W) >> 1), origin.y - H - 3}));
    EXPECT_FALSE(tip->IsFlipped());

    input->MoveTo(0, 0);
    Pump();
    EXPECT_FALSE(tip->IsOpen());
    EXPECT_FALSE(Mapped(tip->GetWindow()));

    // Switched off again: entering shows nothing.
    tip->ToggleTooltips();
    input->MoveTo(control->GetWindow(), 5, 5);
    Pump();
    EXPECT_FALSE(tip->IsOpen());
}

TEST_F(TooltipHoverTest, PlacementOnTheScreenForEachSide)
{
    tip->EnableTooltips(false);
    struct Case {
        int position;
        int x, y;  // in the parent, which sits at (20, 20) on the screen
        bool flipped;
    };
    // The screen is 1280 x 1024; the parent 300 x 200 at (20, 20).
    Case const cases[] = {
        {0, 100, 100, false}, {0, 100, 0, true},  // too close to the top: below
        {1, 100, 100, false}, {2, 100, 100, false},
        {3, 100, 100, false}, {3, 0, 100, true},  // too close to the left: right
    };
    // Two cases have to flip. The control at the top has its edge at screen y 20; with a line
    // height of 13 the tooltip is 33 high and would start at 20 - 33 - 3 = -16. At the left the
    // tooltip is at least 48 wide, and 20 - 3 - 48 is already negative.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.position * 1000 + c.x);
        auto* control = Control(c.x, c.y, "Placed", c.position);
        // The control was registered while tooltips were off; switching on now sets its state, so
        // that entering it opens the tooltip.
        tip->EnableTooltips(true);
        Pump();
        input->MoveTo(control->GetWindow(), 5, 5);
        Pump();
        ASSERT_TRUE(tip->IsOpen());
        EXPECT_EQ(tip->IsFlipped(), c.flipped);
        Point const origin = ScreenPosition(control->GetWindow());
        Point const at = ScreenPosition(tip->GetWindow());
        int const W = tip->GetPosition().right - tip->GetPosition().left;
        int const H = tip->GetPosition().bottom - tip->GetPosition().top;
        // The side the tooltip really went to: flipped 0 becomes 2, and flipped 3 becomes (3 + 2)
        // % 4 = 1.
        int const side = c.flipped ? (c.position + 2) % 4 : c.position;
        switch (side) {
        case 0:
            EXPECT_EQ(at, (Point{origin.x + ((28 - W) >> 1), origin.y - H - 3}));
            break;
        case 1:
            EXPECT_EQ(at, (Point{origin.x + 28 + 3, origin.y + ((16 - H) >> 1)}));
            break;
        case 2:
            EXPECT_EQ(at, (Point{origin.x + ((28 - W) >> 1), origin.y + 16 + 3}));
            break;
        default:
            EXPECT_EQ(at, (Point{origin.x - 3 - W, origin.y + ((16 - H) >> 1)}));
            break;
        }
        // Leaving, switching off and removing the control let the next case start with a closed
        // tooltip and a new control.
        input->MoveTo(0, 0);
        Pump();
        tip->EnableTooltips(false);
        parent->Remove(control, true);
    }
}

TEST_F(TooltipTest, AControlGoingAwayLeavesTheTooltipClean)
{
    auto* shown = Control(10, 10, "Shown", 0);
    auto* other = Control(50, 10, "Other", 0);
    tip->Open(shown->GetTooltip(), Point{100, 100});
    parent->Remove(shown, true);
    // The open record belonged to the removed control, so the tooltip must both close and forget
    // it, or GetCurrentData would still point there.
    EXPECT_FALSE(tip->IsOpen());
    EXPECT_EQ(tip->GetCurrentData(), nullptr);
    EXPECT_EQ(tip->GetControls(), (std::vector<vorn::gui::SControl*>{other}));
    // Switching still reaches the remaining control only.
    tip->ToggleTooltips();
    EXPECT_TRUE(other->HasState(vorn::gui::STATE_TOOLTIP));

    // A new record for a control replaces its old one in the list, once.
    other->SetTooltip(tip, "Replaced", 2);
    EXPECT_EQ(tip->GetControls(), (std::vector<vorn::gui::SControl*>{other}));
}

// The window keeps a tooltip's image as its background while it is open (the
// server restores it when uncovered); a second tooltip in the same window must
// not show the first one's image between its map and its paint.
TEST_F(TooltipTest, ASecondTooltipDoesNotFlashTheFirstOnesImage)
{
    // A body colour of its own, so that nothing else on the screen looks like it.
    int const body = Colour(200, 40, 40);
    tip->SetColours(body, body, body, Static(0), Static(0), Static(0), Static(0));
    auto* first = Control(10, 10, "Option:\nAll Notes Off", 0);
    auto* second = Control(50, 10, "Option:\nAll Sounds Off", 0);
    tip->Open(first->GetTooltip(), Point{100, 100});
    Pump();
    Rect const position = tip->GetPosition();
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    std::vector<unsigned long> const image = Pixels(tip->GetWindow(), 0, 0, width, height);
    tip->Close();
    Pump();

    mapspy::watched = tip->GetWindow();
    mapspy::width = width;
    mapspy::height = height;
    tip->Open(second->GetTooltip(), Point{100, 100});
    EXPECT_EQ(mapspy::watched, 0u) << "the tooltip was not mapped with XMapRaised";
    ASSERT_EQ(mapspy::shown.size(), image.size());
    // The second is wider: the first one's area, where its image would show.
    int same = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        same += mapspy::shown[i] == image[i];
    EXPECT_LT(same, static_cast<int>(image.size()) / 2) << "the first tooltip's image showed at the map";
    Pump();
    tip->Close();
    mapspy::width = mapspy::height = 0;
}

TEST_F(TooltipTest, ATooltipGoingFirstLeavesItsControlsSafe)
{
    auto* control = Control(10, 10, "Orphan", 0);
    tip->Open(control->GetTooltip(), Point{100, 100});
    // The control keeps its record when the tooltip goes, but the record's link to it is cleared.
    // The show, hide and close calls below then run with no tooltip to reach.
    parent->Remove(tip, true);
    EXPECT_EQ(control->GetTooltip()->GetTip(), nullptr);
    control->ShowTooltip(Point{0, 0});
    control->HideTooltip();
    control->CloseTip();
    // Attaching no tooltip still leaves a record, but one without objects, even though a text was
    // given.
    control->SetTooltip(nullptr, "none", 0);
    EXPECT_EQ(control->GetTooltip()->GetObjects().size(), 0u);
    // The fixture's pointer still refers to the removed tooltip, so it is cleared.
    tip = nullptr;
}

}  // namespace
