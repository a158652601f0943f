/*
 * Pins down the growing text buffer, mostly with 32-byte blocks and once with 8-byte ones. The
 * tests build a string by default, from plain text or from a format, change it by appending,
 * clearing, reserving, assigning or splitting, and then compare text, length and capacity. The
 * rule behind the capacity numbers is that storage is a whole number of blocks with room for the
 * text and its terminator. Each test makes its own strings, so the order of the tests does not
 * matter.
 */
#include "framework/data/datastring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vorn::data::datastring;
using Text = datastring<32, char>;

namespace {

std::string Repeat(unsigned count, char c = 'x') { return std::string(count, c); }

// Copies the characters out, so that a whole token list can be compared in one check and a
// mismatch prints readable text.
std::vector<std::string> Texts(std::vector<Text> const& strings)
{
    std::vector<std::string> out;
    for (Text const& s : strings)
        out.emplace_back(s.GetText());
    return out;
}

}  // namespace

TEST(DataString, DefaultIsEmptyWithOneBlock)
{
    Text s;
    EXPECT_STREQ("", s.GetText());
    EXPECT_EQ(0u, s.GetLength());
    EXPECT_EQ(32u, s.GetCapacity());
}

TEST(DataString, AppendGrowsOneBlockPer32BytesOfNeed)
{
    struct Case {
        unsigned length;
        unsigned capacity;
    };
    // The terminator counts towards the need: 31 characters plus 1 fill one block exactly, while
    // 32 need 33 bytes and take a second. 200 need 201 bytes, which round up to seven blocks, 224.
    for (Case const c : {Case{0, 32}, Case{31, 32}, Case{32, 64}, Case{63, 64}, Case{64, 96}, Case{200, 224}}) {
        Text s;
        s.Append(Repeat(c.length).c_str());
        EXPECT_EQ(c.capacity, s.GetCapacity()) << c.length << " characters";
        EXPECT_EQ(c.length, s.GetLength());
        EXPECT_EQ(Repeat(c.length), s.GetText());
    }
}

TEST(DataString, AppendToATextGrowsByWholeBlocksWithoutDoubling)
{
    struct Case {
        unsigned start;
        unsigned added;
        unsigned capacity;  // the smallest multiple of 32 that holds both and the terminator
    };
    // 100 + 27 + 1 = 128 still fits four blocks, 100 + 29 + 1 = 130 takes a fifth. For 70 + 26 the
    // buffer goes from 96 to 128; doubling would give 192.
    for (Case const c : {Case{3, 40, 64}, Case{31, 1, 64}, Case{40, 30, 96}, Case{70, 26, 128}, Case{100, 29, 160},
                         Case{100, 27, 128}}) {
        Text s(Repeat(c.start).c_str());
        std::string const added(c.added, 'z');
        s.Append(added.c_str());
        EXPECT_EQ(c.capacity, s.GetCapacity()) << c.start << " + " << c.added;
        EXPECT_EQ(c.start + c.added, s.GetLength());
        EXPECT_EQ(Repeat(c.start) + added, s.GetText());
    }
}

TEST(DataString, AppendFillingTheBufferExactlyKeepsIt)
{
    Text s("0123456789");
    // The address is only compared after the append, never read through, since growth may have
    // released it.
    char const* const before = s.GetText();
    s.Append(Repeat(21).c_str());  // 10 + 21 + terminator = 32
    EXPECT_EQ(before, s.GetText());
    EXPECT_EQ(32u, s.GetCapacity());
    s.Append('!');
    EXPECT_EQ(64u, s.GetCapacity());
    EXPECT_EQ("0123456789" + Repeat(21) + "!", s.GetText());
}

TEST(DataString, TextConstructorReservesForTheWholeText)
{
    struct Case {
        unsigned length;
        unsigned capacity;
    };
    for (Case const c : {Case{0, 32}, Case{31, 32}, Case{40, 64}, Case{63, 64}, Case{64, 96}}) {
        std::string source = Repeat(c.length, 'q');
        Text s(source.c_str());
        source.assign(c.length, 'z');  // the string holds its own copy
        EXPECT_EQ(c.capacity, s.GetCapacity()) << c.length << " characters";
        EXPECT_EQ(Repeat(c.length, 'q'), s.GetText());
    }
}

TEST(DataString, NullTextAndNulCharacterAppendNothing)
{
    Text s("abc");
    // If the NUL were counted, the length would be 4 while the text still read "abc", hence the
    // separate length check below.
    s.Append(static_cast<char const*>(nullptr)).Append('\0');
    EXPECT_STREQ("abc", s.GetText());
    EXPECT_EQ(3u, s.GetLength());

    Text fromNull(static_cast<char const*>(nullptr));
    EXPECT_STREQ("", fromNull.GetText());
    EXPECT_EQ(32u, fromNull.GetCapacity());
}

TEST(DataString, AppendCharacterGrowsAtTheBlockBoundary)
{
    Text s;
    // The 32nd character needs a 33rd byte, so the move to the second block happens in mid-loop
    // and must carry the earlier characters along.
    for (int i = 0; i < 40; ++i)
        s.Append(static_cast<char>('a' + i % 26));
    EXPECT_EQ(40u, s.GetLength());
    EXPECT_EQ(64u, s.GetCapacity());
    EXPECT_EQ(std::string("abcdefghijklmnopqrstuvwxyzabcdefghijklmn"), s.GetText());
}

TEST(DataString, AppendOfItsOwnTextDoublesIt)
{
    std::string const half = "abcdefghijklmnopqrstu";  // 21: the double needs a new block
    Text s(half.c_str());
    // The source is the buffer that has to grow: 21 + 21 + 1 = 43 bytes exceed 32. The old storage
    // must stay readable until its characters are copied.
    s.Append(s.GetText());
    EXPECT_EQ(half + half, s.GetText());

    Text small("abc");
    // Here the first copied character lands on the source's own terminator, so a copy that ran
    // until it met the terminator would not stop at three.
    small.Append(small.GetText());  // fits in place
    EXPECT_STREQ("abcabc", small.GetText());
}

TEST(DataString, FormattedAppendIsCutToMaxMinusTwo)
{
    std::string const longText = Repeat(400, 'w');
    struct Case {
        unsigned max;
        char const* argument;
        std::string expected;
    };
    // At most max - 2 characters of the formatted result are kept: 5 leaves "abc", 300 leaves 298.
    // As max is unsigned, 1 and 0 need care, because subtracting 2 would wrap to a huge limit.
    Case const cases[] = {
        {32, "abcdef", "abcdef"},
        {5, "abcdef", "abc"},
        {3, "abcdef", "a"},
        {2, "abcdef", ""},
        {1, "abcdef", ""},
        {0, "abcdef", ""},
        {300, longText.c_str(), Repeat(298, 'w')},  // beyond the on-stack scratch area
    };
    for (Case const& c : cases) {
        // The prefix shows that the limit covers only the added part, and that a cut to nothing
        // leaves the earlier text alone.
        Text s("<");
        s.Append(c.max, "%s", c.argument);
        EXPECT_EQ("<" + c.expected, s.GetText()) << "max " << c.max;
        EXPECT_EQ(1 + c.expected.size(), s.GetLength());
    }

    Text number;
    number.Append(32, "%i", 123).Append(32, "%i", -7);
    EXPECT_STREQ("123-7", number.GetText());
}

TEST(DataString, FormattedConstructorBuildsTheTooltipName)
{
    Text s(64, "%s (Tooltip)", "Panel");
    EXPECT_STREQ("Panel (Tooltip)", s.GetText());
    EXPECT_EQ(15u, s.GetLength());
    EXPECT_EQ(64u, s.GetCapacity());
    s.Append(" #").Append(32, "%i", 2);
    EXPECT_STREQ("Panel (Tooltip) #2", s.GetText());
}

TEST(DataString, FormattedConstructorSizesAndCuts)
{
    struct Case {
        unsigned max;
        unsigned capacity;
        std::string expected;
    };
    // Capacity follows max, not the length of the result: 33 reserves two blocks for eight
    // characters, and 0 still gets one block. The text is cut by the same max - 2 rule as in a
    // formatted append.
    for (Case const& c :
         {Case{5, 32, "abc"}, Case{33, 64, "abcdefgh"}, Case{100, 128, "abcdefgh"}, Case{1, 32, ""}, Case{0, 32, ""}}) {
        Text s(c.max, "%s", "abcdefgh");
        EXPECT_EQ(c.expected, s.GetText()) << "max " << c.max;
        EXPECT_EQ(c.expected.size(), s.GetLength());
        EXPECT_EQ(c.capacity, s.GetCapacity());
    }
    Text percent(16, "100%%");
    EXPECT_STREQ("100%", percent.GetText());
}

TEST(DataString, ClearKeepsOrShrinksTheBuffer)
{
    Text s(Repeat(70).c_str());
    ASSERT_EQ(96u, s.GetCapacity());
    s.Clear(false);
    EXPECT_EQ(96u, s.GetCapacity());
    EXPECT_EQ(0u, s.GetLength());
    EXPECT_STREQ("", s.GetText());
    // 70 characters need 71 bytes, which fit the 96 kept by the first Clear. Passing true then
    // drops the buffer back to a single block.
    s.Append(Repeat(70).c_str()).Clear(true);
    EXPECT_EQ(32u, s.GetCapacity());
    EXPECT_STREQ("", s.GetText());
    s.Append("again");
    EXPECT_STREQ("again", s.GetText());
}

TEST(DataString, InitializeReservesAFreshEmptyBuffer)
{
    struct Case {
        unsigned reserve;
        unsigned capacity;
    };
    // The reserve is a byte count that already includes the terminator, so 32 stays at one block,
    // whereas a text of 32 characters would need two.
    for (Case const c : {Case{100, 128}, Case{10, 32}, Case{0, 32}, Case{32, 32}, Case{33, 64}}) {
        Text s("some text that will go away");
        s.Initialize(c.reserve);
        EXPECT_EQ(c.capacity, s.GetCapacity()) << "reserve " << c.reserve;
        EXPECT_STREQ("", s.GetText());
        EXPECT_EQ(0u, s.GetLength());
    }
}

TEST(DataString, TokenizeSplitsOnRunsOfDelimiters)
{
    struct Case {
        char const* text;
        char const* delimiters;
        std::vector<std::string> tokens;
    };
    // A run of delimiters separates only once, and leading or trailing ones yield no empty tokens,
    // so "a\n\nb\n" gives two. With a null delimiter set the whole text is one token.
    Case const cases[] = {
        {"a\n\nb\n", "\n\t\r", {"a", "b"}},
        {"", "\n\t\r", {}},
        {"\n\r\t\n", "\n\t\r", {}},
        {"single", "\n\t\r", {"single"}},
        {"  lead and  trail ", " ", {"lead", "and", "trail"}},
        {"no delimiters at all", nullptr, {"no delimiters at all"}},
    };
    for (Case const& c : cases) {
        Text s(c.text);
        std::vector<Text> out;
        EXPECT_EQ(static_cast<int>(c.tokens.size()), s.Tokenize(out, c.delimiters)) << c.text;
        EXPECT_EQ(c.tokens, Texts(out)) << c.text;
        // Splitting must not write terminators into the source, as strtok would.
        EXPECT_STREQ(c.text, s.GetText());
    }
}

TEST(DataString, TokenizeAppendsBehindExistingEntries)
{
    std::vector<Text> out{Text("first")};
    Text s("two lines\nhere");
    // The result counts the tokens added by this call, 3, not the 4 entries the vector then holds.
    EXPECT_EQ(3, s.Tokenize(out, " \n"));
    EXPECT_EQ((std::vector<std::string>{"first", "two", "lines", "here"}), Texts(out));
}

TEST(DataString, TokenizeOfAnEntryOfTheOutputVector)
{
    std::vector<Text> out{Text("alpha beta gamma delta")};
    out.shrink_to_fit();  // the first push moves the entry being split
    // The string being split lives in the vector that receives the tokens, so its address is stale
    // after the first reallocation. Reading on through the old entry would break the later tokens.
    EXPECT_EQ(4, out[0].Tokenize(out, " "));
    EXPECT_EQ((std::vector<std::string>{"alpha beta gamma delta", "alpha", "beta", "gamma", "delta"}), Texts(out));
}

TEST(DataString, CopiesShareNothing)
{
    Text original(Repeat(40).c_str());
    Text copy(original);
    EXPECT_EQ(64u, copy.GetCapacity());
    // 40 + 4 + 1 = 45 bytes fit the 64 already there, so no growth separates the two; a shared
    // buffer would show up in the texts.
    copy.Append("tail");
    original.Clear(true);
    EXPECT_EQ(Repeat(40) + "tail", copy.GetText());
    EXPECT_STREQ("", original.GetText());
}

TEST(DataString, AssignmentGrowsButNeverShrinks)
{
    Text target("x");
    target = Text(Repeat(40).c_str());
    EXPECT_EQ(64u, target.GetCapacity());
    EXPECT_EQ(Repeat(40), target.GetText());

    target = Text("short");
    EXPECT_EQ(64u, target.GetCapacity());
    EXPECT_STREQ("short", target.GetText());
    EXPECT_EQ(5u, target.GetLength());

    target = Text();
    EXPECT_STREQ("", target.GetText());
    EXPECT_EQ(64u, target.GetCapacity());

    Text& self = target;
    target = Text("kept");
    // Emptying or freeing the target before copying would lose "kept" here.
    target = self;
    EXPECT_STREQ("kept", target.GetText());
}

TEST(DataString, SmallBlocksGrowInStepsOfTheirOwnSize)
{
    datastring<8, char> s;
    EXPECT_EQ(8u, s.GetCapacity());
    s.Append("1234567");
    EXPECT_EQ(8u, s.GetCapacity());
    s.Append('8');
    EXPECT_EQ(16u, s.GetCapacity());
    EXPECT_STREQ("12345678", s.GetText());
}
