// Labels: the text as lines and line boxes for every alignment, resizing,
// colours, the rounded body's corners, outline and highlight on the screen,
// and presses reported to listeners through real input.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SLabel.h"

#include <X11/Xlib.h>

#include <cstring>
#include <string>
#include <vector>

// Checks a label widget in two ways: layout results are read back through its getters, and painted
// pixels and reported presses are observed on a real X server. The base fixture supplies a font
// and a factory that puts labels in a shared parent; the paint fixture adds colours and a helper
// that shows a label and processes its events. Expected boxes are computed from the same X font
// the label gets, so they follow that font's metrics. Pixel checks depend on Pump running after a
// change, because the painting happens while events are processed.
VQ_PRIVATE_X_SERVER();

namespace {

using Label = vorn::gui::SLabel<false>;
using Rect = Label::Rect;
using vorn::gui::STYLE_OUTLINE;
using vorn::gui::STYLE_ROUNDED;

// Counts the outline paints the event procedure asks for.
class CountingLabel : public Label {
public:
    using Label::Label;
    // Counts first and then forwards, so the outline is still painted and one label can serve both
    // the counter and the pixel checks.
    void DrawOutlines(Rect const& r) override
    {
        ++outlines;
        Label::DrawOutlines(r);
    }
    // Showing a label may already raise this, so a test that counts sets it back to 0 after the
    // first paint.
    int outlines = 0;
};

// Copies the characters into std::string so that the vectors compare by content and a failure
// prints the text of the lines.
std::vector<std::string> Texts(std::vector<Label::String> const& lines)
{
    std::vector<std::string> texts;
    for (auto const& line : lines)
        texts.emplace_back(line.GetText());
    return texts;
}

class LabelTest : public vqtest::WidgetTest {
protected:
    // The base set-up has to run first, as the font lookup uses what it prepares. A failed ASSERT
    // here makes Google Test skip the test body, so tests use the font without checking it. Ascent
    // plus descent is the height of one text line, the unit for the block heights expected below.
    void SetUp() override
    {
        WidgetTest::SetUp();
        font = statdata.FindFont(10);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetInfo(), nullptr);
        lineHeight = font->GetInfo()->ascent + font->GetInfo()->descent;
    }

    // The label joins the parent at once, and no test deletes the pointer it gets back.
    // Coordinates are relative to the parent. The name passed here is not the displayed text,
    // which stays empty until SetLabel is given a font.
    CountingLabel* Make(int style, int x, int y, int width, int height)
    {
        auto* label = new CountingLabel(&globals, parent, static_cast<unsigned int>(globals.NextIdentifier()),
                                        "(test) Label", style, x, y, width, height, 0, false);
        parent->Add(label);
        return label;
    }

    // Measures with the label's own font, tabs included as ordinary characters, so the expected
    // widths hold whatever font the server provides.
    int Width(char const* text) const
    {
        // XTextWidth takes a non-const font pointer although it only reads the metrics, hence the
        // cast.
        return XTextWidth(const_cast<XFontStruct*>(font->GetInfo()), text, static_cast<int>(std::strlen(text)));
    }

    vorn::gui::context::SDrawFont* font = nullptr;
    int lineHeight = 0;
};

// SetLabel with text alone relies on a font from an earlier call. With none, the text is not even
// stored, and there are no lines or boxes, also after a redraw. Later tests use the short form
// only after the form that takes a font.
TEST_F(LabelTest, WithoutAFontNothingChanges)
{
    Label* label = Make(0, 0, 0, 100, 40);
    label->SetLabel("text");
    EXPECT_STREQ(label->GetLabel()->GetText(), "");
    EXPECT_TRUE(label->GetLines().empty());
    EXPECT_TRUE(label->GetLineRectangles().empty());
    label->RedrawLabel();
    EXPECT_TRUE(label->GetLineRectangles().empty());
}

// Text without a newline is one line whose box is the whole label, {0, 0, 100, 40} here, whatever
// the text measures. A null text is stored as an empty one and still gives one empty line, not an
// empty list.
TEST_F(LabelTest, TextsWithoutANewlineFillTheLabel)
{
    struct Case {
        char const* text;
        char const* stored;
    };
    Case const cases[] = {
        {"AN", "AN"},     {nullptr, ""}, {"", ""}, {"a\tb", "a\tb"},  // a tab stays in its line
        {"a\rb", "a\rb"},
    };
    for (Case const& c : cases) {
        // The stored form names the case because text is null in one of them.
        SCOPED_TRACE(c.stored);
        Label* label = Make(0, 0, 0, 100, 40);
        label->SetLabel(c.text, font, 0);
        EXPECT_STREQ(label->GetLabel()->GetText(), c.stored);
        EXPECT_EQ(Texts(label->GetLines()), (std::vector<std::string>{c.stored}));
        EXPECT_EQ(label->GetLineRectangles(), (std::vector<Rect>{Rect{0, 0, 100, 40}}));
        EXPECT_EQ(label->GetTextWidth(), 1);  // multi-line measurements only
        EXPECT_EQ(label->GetTextHeight(), 1);
    }
}

// Three separate rules meet here: which characters split lines, what the block's height counts and
// what its width measures.
TEST_F(LabelTest, NewlinesMakeAnAlignedBlock)
{
    Label* label = Make(0, 0, 0, 100, 40);
    // Tabs and carriage returns also break lines, but the height counts newlines.
    label->SetLabel("a\tb\nc", font, 0);
    // Three lines come from a text with one newline, so the height below is 2 line heights while
    // there are three boxes.
    EXPECT_EQ(Texts(label->GetLines()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(label->GetTextHeight(), 2 * lineHeight);
    // Width is measured between newlines only, so "a\tb" counts as one piece with its tab,
    // although it is stored as two lines.
    EXPECT_EQ(label->GetTextWidth(), std::max(Width("a\tb"), Width("c")));
    EXPECT_EQ(label->GetLineRectangles().size(), 3u);

    // Empty lines disappear from the lines but not from the height.
    label->SetLabel("top\n\nbottom");
    // Two newlines give 3 line heights, but the empty middle line is dropped, which leaves two
    // texts.
    EXPECT_EQ(Texts(label->GetLines()), (std::vector<std::string>{"top", "bottom"}));
    EXPECT_EQ(label->GetTextHeight(), 3 * lineHeight);
}

// The flags are bits: 1 left, 2 top, 4 right, 8 bottom, and an axis without a flag is centred.
// With a block of 90 by 26, for example, flags 0 would start it at (200 - 90) >> 1 = 55 and (60 -
// 26) >> 1 = 17, and flags 4 | 8 at 110 and 34.
TEST_F(LabelTest, EveryAlignmentFlag)
{
    char const* const text = "Option:\nAll Notes Off";
    // The block is as wide as its widest line, so this text has to stay wider than "Option:" for
    // the expected boxes to hold.
    int const w = Width("All Notes Off");
    int const h = 2 * lineHeight;
    int const W = 200;
    int const H = 60;
    struct Case {
        int flags;
        int x0;
        int y0;
    };
    Case const cases[] = {
        {0, (W - w) >> 1, (H - h) >> 1}, {1, 0, (H - h) >> 1},         {2, (W - w) >> 1, 0},
        {4, W - w, (H - h) >> 1},        {8, (W - w) >> 1, H - h},     {1 | 2, 0, 0},
        {4 | 8, W - w, H - h},           {1 | 4, W - w, (H - h) >> 1},  // right wins
        {2 | 8, (W - w) >> 1, 0},  // top wins
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flags);
        Label* label = Make(0, 0, 0, W, H);
        label->SetLabel(text, font, c.flags);
        // The block's height is shared equally among its lines; two lines from one newline make
        // the step exactly one line height.
        int const step = h / 2;
        // Both boxes span the full block width, the shorter first line included, and the second
        // starts where the first ends.
        std::vector<Rect> const expected{Rect{c.x0, c.y0, c.x0 + w, c.y0 + step},
                                         Rect{c.x0, c.y0 + step, c.x0 + w, c.y0 + h}};
        EXPECT_EQ(label->GetLineRectangles(), expected);
        EXPECT_EQ(label->GetAlignment(), c.flags);
    }
}

// SetAlignment only stores the flags. The boxes move when the next SetLabel or SetSize lays the
// text out, so code that changes the alignment has to follow it with one of these.
TEST_F(LabelTest, AlignmentAndSizeTakeEffectAtTheNextLayout)
{
    Label* label = Make(0, 0, 0, 200, 60);
    label->SetLabel("one\ntwo", font, 0);
    // Held as a copy, so that the check after SetAlignment compares old boxes with current ones
    // and not a vector with itself.
    std::vector<Rect> const centred = label->GetLineRectangles();
    label->SetAlignment(1 | 2);
    EXPECT_EQ(label->GetLineRectangles(), centred);
    // Setting the same text again is enough to apply the new flags; an unchanged text does not
    // skip the layout.
    label->SetLabel("one\ntwo");
    EXPECT_EQ(label->GetLineRectangles().front().left, 0);
    EXPECT_EQ(label->GetLineRectangles().front().top, 0);

    // A resize lays the block out again with the stored text size (bottom right).
    label->SetAlignment(4 | 8);
    label->SetSize(300, 90);
    EXPECT_EQ(label->GetLineRectangles().back().right, 300);
    EXPECT_EQ(label->GetLineRectangles().back().bottom, 90);
    EXPECT_EQ(label->GetPosition().right - label->GetPosition().left, 300);
}

// "ab\n" holds a newline, so SetLabel treats it as a block, yet only one line remains after the
// empty one is dropped. That single box then takes the full block height. After a resize the lone
// line is handled like text without a newline and fills the label.
TEST_F(LabelTest, ATrailingNewlineIsABlockUntilAResize)
{
    Label* label = Make(0, 0, 0, 100, 40);
    label->SetLabel("ab\n", font, 0);
    ASSERT_EQ(Texts(label->GetLines()), (std::vector<std::string>{"ab"}));
    // One newline counts as two line heights, even though nothing follows it.
    int const h = 2 * lineHeight;
    int const x0 = (100 - Width("ab")) >> 1;
    EXPECT_EQ(label->GetLineRectangles(),
              (std::vector<Rect>{Rect{x0, (40 - h) >> 1, x0 + Width("ab"), ((40 - h) >> 1) + h}}));
    label->SetSize(120, 50);
    EXPECT_EQ(label->GetLineRectangles(), (std::vector<Rect>{Rect{0, 0, 120, 50}}));
}

// Text wider than the label keeps its centred position, so the left edge goes negative and both
// ends are cut off. The shift rounds down where a division would round towards zero: for a width
// of 85, (20 - 85) >> 1 is -33, while -65 / 2 is -32. The expected value therefore has to use the
// shift too.
TEST_F(LabelTest, WiderThanTheLabelIsCentredAndClipped)
{
    Label* label = Make(0, 0, 0, 20, 40);
    label->SetLabel("a long first line\nb", font, 0);
    int const w = Width("a long first line");
    EXPECT_EQ(label->GetLineRectangles().front().left, (20 - w) >> 1);
    EXPECT_LT(label->GetLineRectangles().front().left, 0);
}

TEST_F(LabelTest, GetLabelIsTheTextNotTheName)
{
    Label* label = Make(0, 0, 0, 100, 40);
    label->SetLabel("shown", font, 0);
    EXPECT_STREQ(label->GetLabel()->GetText(), "shown");
    // Setting from its own text is safe.
    label->SetLabel(*label->GetLabel());
    EXPECT_STREQ(label->GetLabel()->GetText(), "shown");
}

// SetLabelColours takes the enabled colour first and the disabled one second, and GetLabelColour
// picks between them at the moment it is asked.
TEST_F(LabelTest, ColourFollowsTheEnabledState)
{
    Label* label = Make(0, 0, 0, 100, 40);
    label->SetLabelColours(11, 22);
    EXPECT_EQ(label->GetLabelColour(), 11);
    label->Enable(false);
    EXPECT_EQ(label->GetLabelColour(), 22);
    // The label itself is enabled again first, so the disabled colour read next can only come from
    // the parent's state.
    label->Enable(true);
    parent->Enable(false);  // a disabled parent disables its children
    EXPECT_EQ(label->GetLabelColour(), 22);
    parent->Enable(true);
}

// The label's look on the screen.
class LabelPaintTest : public LabelTest {
protected:
    // These values serve twice: as colours handed to the widgets and, cast to unsigned long, as
    // the pixel values expected on the screen.
    void SetUp() override
    {
        LabelTest::SetUp();
        body = Static(6);
        outside = Static(5);
        frame = Static(12);
        text = Static(0);
    }

    // Colours, text and frame are set before Show, so the first paint already has them, and Pump
    // processes that paint before the label is returned. The label sits at (10, 10) in its parent,
    // but pixels are read relative to its own window.
    CountingLabel* Painted(int style, int width, int height, char const* content)
    {
        CountingLabel* label = Make(style, 10, 10, width, height);
        // The third colour is the one that shows in the corners of a rounded label; the tests set
        // it apart from the body to tell the two regions apart.
        label->SetColours(body, body, outside, text, text, text, text);
        label->SetFrameColour(frame, frame, Static(19));
        label->SetLabel(content, font, 0);
        label->SetLabelColours(text, Static(19));
        label->Show();
        Pump();
        return label;
    }

    int body = 0, outside = 0, frame = 0, text = 0;
};

// The text is empty so that no glyph can cover a sampled point. In an 80 by 40 label the last
// pixel is (79, 39). The corner pixel and its neighbours (1, 0) and (0, 1) lie outside the curve,
// while (4, 4) is already inside it.
TEST_F(LabelPaintTest, RoundedBodyShowsTheParentInItsCorners)
{
    CountingLabel* label = Painted(STYLE_ROUNDED, 80, 40, "");
    Window const w = label->GetWindow();
    // Corners outside the 7-pixel rounding show the parent background.
    for (auto [x, y] : {std::pair{0, 0}, {79, 0}, {0, 39}, {79, 39}, {1, 0}, {0, 1}})
        EXPECT_EQ(Pixel(w, x, y), static_cast<unsigned long>(outside)) << x << "," << y;
    // The body inside, along the edges between the corners too.
    for (auto [x, y] : {std::pair{40, 20}, {40, 0}, {0, 20}, {79, 20}, {40, 39}, {4, 4}})
        EXPECT_EQ(Pixel(w, x, y), static_cast<unsigned long>(body)) << x << "," << y;
}

// All three labels occupy the same place in the parent, so each one's pixels are read before the
// next is shown over it.
TEST_F(LabelPaintTest, OutlineFollowsTheStyle)
{
    CountingLabel* plain = Painted(0, 60, 30, "");
    EXPECT_EQ(Pixel(plain->GetWindow(), 0, 0), static_cast<unsigned long>(body));
    EXPECT_EQ(Pixel(plain->GetWindow(), 30, 29), static_cast<unsigned long>(body));

    // A square frame reaches into the corners, so the corner pixels have the frame colour as well.
    CountingLabel* framed = Painted(STYLE_OUTLINE, 60, 30, "");
    for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {0, 29}, {59, 29}, {30, 0}, {30, 29}})
        EXPECT_EQ(Pixel(framed->GetWindow(), x, y), static_cast<unsigned long>(frame)) << x << "," << y;
    EXPECT_EQ(Pixel(framed->GetWindow(), 30, 15), static_cast<unsigned long>(body));

    CountingLabel* rounded = Painted(STYLE_ROUNDED | STYLE_OUTLINE, 60, 30, "");
    EXPECT_EQ(Pixel(rounded->GetWindow(), 30, 0), static_cast<unsigned long>(frame));
    EXPECT_EQ(Pixel(rounded->GetWindow(), 0, 15), static_cast<unsigned long>(frame));
    // With rounding the outline follows the curve, and the corner keeps the outside colour instead
    // of the frame's.
    EXPECT_EQ(Pixel(rounded->GetWindow(), 0, 0), static_cast<unsigned long>(outside));
    EXPECT_EQ(Pixel(rounded->GetWindow(), 30, 15), static_cast<unsigned long>(body));
}

// Highlight stores state and asks for an outline paint only on a change, so callers may repeat a
// call without repainting.
TEST_F(LabelPaintTest, HighlightRefreshesTheOutlineOnlyWhenItChanges)
{
    int const red = Static(4);
    int const yellow = Static(1);
    CountingLabel* label = Painted(0, 60, 30, "");
    // Drops what the first paint in Painted may have counted, so that only the Highlight calls are
    // measured.
    label->outlines = 0;
    label->Highlight(true, red, 0, 0);
    label->Highlight(true, red, 0, 0);
    Pump();
    EXPECT_EQ(label->outlines, 1);
    EXPECT_TRUE(label->IsHighlighted());
    // The highlight is drawn in its own colour even though the label has no outline style.
    EXPECT_EQ(Pixel(label->GetWindow(), 0, 0), static_cast<unsigned long>(red));
    EXPECT_EQ(Pixel(label->GetWindow(), 59, 29), static_cast<unsigned long>(red));

    label->Highlight(false, yellow, 0, 0);
    Pump();
    EXPECT_EQ(label->outlines, 2);
    EXPECT_FALSE(label->IsHighlighted());
    // The colour is stored even when the call switches the highlight off.
    EXPECT_EQ(label->GetHighlightColour(), yellow);
    // Not highlighted and no outline style: nothing drawn over the old outline
    // until the next full paint.
    label->Refresh();
    Pump();
    EXPECT_EQ(Pixel(label->GetWindow(), 0, 0), static_cast<unsigned long>(body));
}

TEST_F(LabelPaintTest, TextInTheLabelColourOrTheDisabledOne)
{
    // Counts exact matches only, over the 60 by 30 area that is the whole label.
    auto count = [&](Window w, int colour) {
        int n = 0;
        for (unsigned long pixel : Pixels(w, 0, 0, 60, 30))
            n += pixel == static_cast<unsigned long>(colour);
        return n;
    };
    CountingLabel* label = Painted(0, 60, 30, "Wx");
    int const enabledInk = count(label->GetWindow(), text);
    EXPECT_GT(enabledInk, 10);
    label->Enable(false);  // repaints
    Pump();
    EXPECT_EQ(count(label->GetWindow(), text), 0);
    // Core X fonts have no blended edges, so the same glyphs cover the same number of pixels in
    // either colour. Without an outline style no other part of this label is drawn in this colour.
    EXPECT_EQ(count(label->GetWindow(), Static(19)), enabledInk);
}

// A few labels as the editor's panel uses them, compared with a committed
// image (scripts/make-goldens.sh regenerates it).
TEST_F(LabelPaintTest, GoldenLabels)
{
    struct Sample {
        int style;
        int x, y, width, height;
        char const* text;
        int alignment;
        bool enabled;
        bool highlighted;
        int size;
    };
    // The samples neither overlap nor leave the captured area: the lowest ends at x = 6 + 196 =
    // 202 and y = 92 + 44 = 136, within 208 by 140. A new sample has to fit this too or the
    // capture has to grow.
    Sample const samples[] = {
        {STYLE_ROUNDED, 6, 6, 28, 16, "AN", 0, true, false, 8},
        {STYLE_ROUNDED | STYLE_OUTLINE, 40, 6, 28, 16, "AS", 0, false, false, 8},
        {STYLE_ROUNDED, 74, 6, 28, 16, "PB", 0, true, true, 8},
        {STYLE_ROUNDED, 6, 28, 100, 60, "P A N I C", 0, true, false, 14},
        {STYLE_OUTLINE, 112, 6, 90, 40, "Option:\nAll Notes Off", 0, true, false, 8},
        {0, 112, 52, 90, 36, "right\nbottom", 4 | 8, true, false, 8},
        {STYLE_OUTLINE, 6, 92, 196, 44, "Action:\nSend Midi Data\nthird", 1 | 2, true, false, 10},
    };
    for (Sample const& s : samples) {
        Label* label = Make(s.style, s.x, s.y, s.width, s.height);
        label->SetColours(body, body, Colour(77, 81, 84), text, text, text, text);
        label->SetFrameColour(frame, frame, Static(19));
        label->SetLabel(s.text, statdata.FindFont(s.size), s.alignment);
        label->SetLabelColours(text, Static(19));
        // The size doubles as the switch for a wider rounding, so any sample added at size 14 gets
        // it as well.
        if (s.size == 14) label->SetLabelRounding(8);
        label->Enable(s.enabled);
        if (s.highlighted) label->Highlight(true, Static(2), 0, 0);
        label->Show();
    }
    Pump();
    // Reading the parent's window takes in the children drawn over it, so one image covers all
    // samples.
    vqtest::RgbImage const image = vqtest::ReadDrawable(display, parent->GetWindow(), 0, 0, 208, 140);
    EXPECT_TRUE(vqtest::MatchesGolden(image, std::string(VQ_FIXTURES_DIR) + "/golden/labels.png"));
}

// Calls the handler directly, so neither a shown window nor a pointer is needed. A double press is
// reported like a single one, with the button's number as the second value; releases, movement and
// the wheel send nothing.
TEST_F(LabelTest, PressesOfEveryButtonAreReported)
{
    Label* label = Make(0, 0, 0, 100, 40);
    vqtest::EventRecorder listener;
    label->AddEventListener(&listener, vorn::gui::EVENT_VALUE);
    struct Case {
        int code;
        int second;  // 0: nothing sent
    };
    Case const cases[] = {
        {vorn::gui::MOUSE_DOWN_LEFT, 1},     {vorn::gui::MOUSE_DOUBLE_LEFT, 1}, {vorn::gui::MOUSE_DOWN_MIDDLE, 2},
        {vorn::gui::MOUSE_DOUBLE_MIDDLE, 2}, {vorn::gui::MOUSE_DOWN_RIGHT, 3},  {vorn::gui::MOUSE_DOUBLE_RIGHT, 3},
        {vorn::gui::MOUSE_RELEASED, 0},      {vorn::gui::MOUSE_ENTERED, 0},     {vorn::gui::MOUSE_LEFT, 0},
        {vorn::gui::MOUSE_MOVED, 0},         {vorn::gui::MOUSE_WHEEL, 0},       {vorn::gui::MOUSE_CAPTURED, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        listener.seen.clear();
        label->MouseStateChanged(label->MouseState(), c.code);
        if (c.second == 0) {
            EXPECT_TRUE(listener.seen.empty());
            continue;
        }
        // Stops the test before the element accesses below if there was no event, and also rejects
        // a press reported twice.
        ASSERT_EQ(listener.seen.size(), 1u);
        EXPECT_EQ(listener.seen[0].type, 3);
        EXPECT_EQ(listener.seen[0].first, 1);
        EXPECT_EQ(listener.seen[0].second, c.second);
        EXPECT_EQ(listener.seen[0].sender, label);
    }
    // The listener is a local object and the label outlives it in the parent, so it has to be
    // taken off before it goes out of scope.
    label->RemoveEventListener(&listener, vorn::gui::EVENT_VALUE);
}

TEST_F(LabelTest, RealPressesThroughTheServer)
{
    vqtest::XTestInput input(display);
    ASSERT_TRUE(input.Available());
    Label* label = Make(0, 10, 10, 100, 40);
    label->SetLabel("press", font, 0);
    label->Show();
    vqtest::EventRecorder listener;
    label->AddEventListener(&listener, vorn::gui::EVENT_VALUE);
    // The target is the middle of the label, and pumping first lets the pointer's arrival be
    // processed before the clicks.
    input.MoveTo(label->GetWindow(), 50, 20);
    Pump();
    // Left twice in quick succession: a press and a double press, one event each.
    input.Click(1);
    input.Click(1);
    input.Click(3);
    input.Click(2);
    Pump();
    std::vector<int> buttons;
    for (auto const& seen : listener.seen)
        buttons.push_back(seen.second);
    // X numbers the buttons 1 left, 2 middle and 3 right, so the list repeats the click order, and
    // the four releases add nothing.
    EXPECT_EQ(buttons, (std::vector<int>{1, 1, 3, 2}));
    label->RemoveEventListener(&listener, vorn::gui::EVENT_VALUE);
}

}  // namespace
