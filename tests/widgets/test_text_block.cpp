// Text block measurement in a real core font, and the block layout
// arithmetic labels and tooltips share.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/STextBlock.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xlib.h>

#include <cstring>
#include <memory>

VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::STextBlock;
using Rect = STextBlock::Rect;
using vorn::gui::context::SDrawFont;

class TextBlockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!vorn::gui::LibraryDisplay()) {
            ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
        }
    }
    void SetUp() override
    {
        font = std::make_unique<SDrawFont>(10, false, false, false, nullptr, vorn::gui::LibraryDisplay());
        ASSERT_NE(font->GetInfo(), nullptr);
        lineHeight = font->GetInfo()->ascent + font->GetInfo()->descent;
    }
    int Width(char const* text) const
    {
        return XTextWidth(const_cast<XFontStruct*>(font->GetInfo()), text, static_cast<int>(std::strlen(text)));
    }

    std::unique_ptr<SDrawFont> font;
    int lineHeight = 0;
};

TEST_F(TextBlockTest, LinesAreSplitAtNewlinesOnly)
{
    struct Case {
        char const* text;
        int width;
        int lines;
    };
    Case const cases[] = {
        {"Option:", Width("Option:"), 1},
        {"Option:\nAll Notes Off", Width("All Notes Off"), 2},
        {"wide line\nw", Width("wide line"), 2},
        // A trailing newline adds an empty line; empty lines count their height.
        {"ab\n", Width("ab"), 2},
        {"\n\n", 0, 3},
        // Tabs and carriage returns stay inside their line.
        {"a\tb\nc", std::max(Width("a\tb"), Width("c")), 2},
        {"a\rb", Width("a\rb"), 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        int width = -1, height = -1;
        STextBlock::Measure(c.text, font.get(), &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.lines * lineHeight);
    }
    EXPECT_EQ(STextBlock::LineHeight(font.get()), lineHeight);
}

TEST_F(TextBlockTest, NothingToMeasure)
{
    int width = -1, height = -1;
    STextBlock::Measure("", font.get(), &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    STextBlock::Measure(nullptr, font.get(), &width, &height);
    EXPECT_EQ(height, 0);
    width = height = -1;
    STextBlock::Measure("text", nullptr, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    STextBlock::MeasureLine("text", nullptr, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(STextBlock::LineHeight(nullptr), 0);
    // Either output may be left out.
    STextBlock::MeasureLine("text", font.get(), nullptr, &height);
    EXPECT_EQ(height, lineHeight);
    STextBlock::MeasureLine("text", font.get(), &width, nullptr);
    EXPECT_EQ(width, Width("text"));
}

TEST_F(TextBlockTest, SingleLineMeasuresTheWholeText)
{
    int width = 0, height = 0;
    STextBlock::MeasureLine("a\nb", font.get(), &width, &height);
    EXPECT_EQ(width, Width("a\nb"));
    EXPECT_EQ(height, lineHeight);
}

TEST(TextBlockLayout, AlignmentInAnArea)
{
    struct Case {
        int flags;
        Rect expected;
    };
    // A 60 x 30 block in a 100 x 40 area.
    Case const cases[] = {
        {0, {20, 5, 80, 35}},
        {1, {0, 5, 60, 35}},
        {2, {20, 0, 80, 30}},
        {4, {40, 5, 100, 35}},
        {8, {20, 10, 80, 40}},
        {1 | 2, {0, 0, 60, 30}},
        {4 | 8, {40, 10, 100, 40}},
        // Both of a direction: right and top win.
        {1 | 4, {40, 5, 100, 35}},
        {2 | 8, {20, 0, 80, 30}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(STextBlock::Align(c.flags, 100, 40, 60, 30), c.expected);
    }
    // Wider than the area: centring gives a negative left edge, halved towards minus infinity.
    EXPECT_EQ(STextBlock::Align(0, 50, 40, 61, 30).left, -6);
}

TEST(TextBlockLayout, SplitIntoLines)
{
    std::vector<Rect> const two = STextBlock::Split(Rect{10, 5, 90, 35}, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (Rect{10, 5, 90, 20}));
    EXPECT_EQ(two[1], (Rect{10, 20, 90, 35}));
    // The last line takes the remainder.
    std::vector<Rect> const three = STextBlock::Split(Rect{0, 0, 5, 10}, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], (Rect{0, 0, 5, 3}));
    EXPECT_EQ(three[1], (Rect{0, 3, 5, 6}));
    EXPECT_EQ(three[2], (Rect{0, 6, 5, 10}));
    EXPECT_EQ(STextBlock::Split(Rect{0, 0, 5, 10}, 1), (std::vector<Rect>{Rect{0, 0, 5, 10}}));
    EXPECT_TRUE(STextBlock::Split(Rect{0, 0, 5, 10}, 0).empty());
}

}  // namespace
