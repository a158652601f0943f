// The four later options through the host tool, in each format as it ships
// (the VST 2 library, the CLAP file, the LV2 bundle, the VST 3 bundle, which
// takes controllers as mapped parameters and gives them back as its own
// controller events): the thorough burst,
// expanded host panics, bursts longer than a block and the options saved and
// loaded with the state.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vqtest::RunHostTool;

// The path goes to the host tool; the name labels the test and keeps the saved state files of the
// formats apart.
struct Format {
    char const* name;
    char const* path;
};

Format const kFormats[] = {
    {"vst2", VQ_PLUGIN_PATH},
    {"clap", VQ_CLAP_PLUGIN_PATH},
    {"lv2", VQ_LV2_BUNDLE_DIR},
    {"vst3", VQ_VST3_BUNDLE_PATH},
};

// Keeps only the event lines of the tool's output, in order and without their newlines, so that
// summary lines such as the audio verdict do not disturb a comparison of whole lists.
std::vector<std::string> BlockLines(std::string const& out)
{
    std::vector<std::string> lines;
    std::istringstream stream(out);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("block ", 0) == 0) lines.push_back(line);
    return lines;
}

// Builds the text the host tool prints for one event: Line(1, 0, 0x80, 0x3C, 0) gives "block 1
// delta 0: 80 3C 00". Any size other than 3 leaves data2 out.
std::string Line(int block, int delta, int status, int data1, int data2, int size = 3)
{
    char line[64];
    if (size == 3)
        std::snprintf(line, sizeof line, "block %d delta %d: %02X %02X %02X", block, delta, status, data1, data2);
    else
        std::snprintf(line, sizeof line, "block %d delta %d: %02X %02X", block, delta, status, data1);
    return line;
}

// Adds sixteen lines at frame 0. The channel is added to the status byte, so the low four bits of
// status must be zero: 0xB0 runs from B0 to BF.
void OnEveryChannel(std::vector<std::string>& lines, int block, int status, int data1, int data2, int size = 3)
{
    for (int channel = 0; channel < 16; ++channel)
        lines.push_back(Line(block, 0, status + channel, data1, data2, size));
}

// Every option on: the options at block 0, the press at block 1 (frame 0).
std::vector<std::string> const kEverything = {"--set", "0:1=1", "--set", "0:4=1", "--set",
                                              "0:5=1", "--set", "0:6=1", "--set", "0:7=1"};

// The extra arguments go last, after the plug-in path and the block count.
std::vector<std::string> Args(Format const& format, int blocks, std::vector<std::string> const& more)
{
    std::vector<std::string> args = {"run", format.path, "--blocks", std::to_string(blocks)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The burst with every option on, in the order it must leave: 48 pedal lines, the note offs given,
// then 80 lines in five groups of sixteen. That makes 128 events plus one for each note off.
std::vector<std::string> ThoroughBurst(int block, std::vector<std::string> const& noteOffs)
{
    std::vector<std::string> lines;
    // Sustain, sostenuto and hold 2 come up before the note offs, because a synth keeps a released
    // note sounding while its pedal is down.
    for (int pedal : {0x40, 0x42, 0x45})
        OnEveryChannel(lines, block, 0xB0, pedal, 0);
    lines.insert(lines.end(), noteOffs.begin(), noteOffs.end());
    OnEveryChannel(lines, block, 0xB0, 0x7B, 0);
    OnEveryChannel(lines, block, 0xB0, 0x78, 0);
    // Pitch bend sends its low seven bits first, so 00 40 is 0x40 << 7 = 8192, the centre
    // position.
    OnEveryChannel(lines, block, 0xE0, 0x00, 0x40);
    OnEveryChannel(lines, block, 0xB0, 0x01, 0);
    // Channel pressure carries a single data byte, hence the size of 2.
    OnEveryChannel(lines, block, 0xD0, 0x00, 0, 2);
    return lines;
}

class ThoroughFormats : public testing::TestWithParam<Format> {};

// Plays key 3C twice on channel 0 with a key on channel 1 in between, then presses at block 1.
// Each note on gets its own note off, and they leave by channel, not in the order played. The
// third block must add no events, as the whole list is compared.
TEST_P(ThoroughFormats, TheThoroughBurstReleasesTheNotesHeld)
{
    std::vector<std::string> more = kEverything;
    for (char const* arg :
         {"--midi", "0:5:90 3C 64", "--midi", "0:6:91 40 64", "--midi", "0:7:90 3C 50", "--set", "1:3=1"})
        more.push_back(arg);
    auto const result = RunHostTool(Args(GetParam(), 3, more));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected = {"block 0 delta 5: 90 3C 64", "block 0 delta 6: 91 40 64",
                                         "block 0 delta 7: 90 3C 50"};
    for (std::string const& line :
         ThoroughBurst(1, {Line(1, 0, 0x80, 0x3C, 0), Line(1, 0, 0x80, 0x3C, 0), Line(1, 0, 0x81, 0x40, 0)}))
        expected.push_back(line);
    EXPECT_EQ(BlockLines(result.out), expected);
    EXPECT_NE(result.out.find("audio: unchanged\n"), std::string::npos);
}

// The host sends All Notes Off on channel 1 while notes sound on channels 0 and 1. Expanded, the
// message brings the release of 3E on its own channel with it; 3C on channel 0 stays untouched in
// each case.
TEST_P(ThoroughFormats, HostPanicsWithAndWithoutExpand)
{
    struct Case {
        char const* what;
        std::vector<std::string> options;
        std::vector<std::string> block1;
    };
    // The added events carry delta 9, the frame of the host's message, and stand before it. In the
    // last case options 4 and 5 are on, yet without option 7 the message passes through alone.
    Case const cases[] = {
        {"expand with pedals",
         {"--set", "0:4=1", "--set", "0:7=1"},
         {"block 1 delta 9: B1 40 00", "block 1 delta 9: B1 42 00", "block 1 delta 9: B1 45 00",
          "block 1 delta 9: 81 3E 00", "block 1 delta 9: B1 7B 00"}},
        {"expand alone", {"--set", "0:7=1"}, {"block 1 delta 9: 81 3E 00", "block 1 delta 9: B1 7B 00"}},
        {"no expand", {"--set", "0:4=1", "--set", "0:5=1"}, {"block 1 delta 9: B1 7B 00"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> more = c.options;
        for (char const* arg : {"--midi", "0:5:90 3C 64", "--midi", "0:6:91 3E 64", "--midi", "1:9:B1 7B 00"})
            more.push_back(arg);
        auto const result = RunHostTool(Args(GetParam(), 2, more));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> expected = {"block 0 delta 5: 90 3C 64", "block 0 delta 6: 91 3E 64"};
        expected.insert(expected.end(), c.block1.begin(), c.block1.end());
        EXPECT_EQ(BlockLines(result.out), expected);
    }
}

// 384 notes on three channels: the burst of 512 events leaves in two blocks
// of 256, in order.
TEST_P(ThoroughFormats, ABurstLongerThanABlockLeavesOverTwo)
{
    std::vector<std::string> more = kEverything;
    std::vector<std::string> noteOffs;
    for (int channel = 0; channel < 3; ++channel)
        for (int key = 0; key < 128; ++key) {
            char midi[32];
            // Channels 0 and 1 fill block 0 with 256 notes and channel 2 puts 128 in block 1; key
            // 3C on channel 2 becomes "1:0:92 3C 64".
            std::snprintf(midi, sizeof midi, "%d:0:%02X %02X 64", channel == 2 ? 1 : 0, 0x90 + channel, key);
            more.push_back("--midi");
            more.push_back(midi);
            noteOffs.push_back(Line(0, 0, 0x80 + channel, key, 0));
        }
    more.push_back("--set");
    more.push_back("2:3=1");
    // Five blocks: the notes in 0 and 1, the press in 2, the burst in 2 and 3, and block 4, which
    // must stay empty for the count below to hold.
    auto const result = RunHostTool(Args(GetParam(), 5, more));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines = BlockLines(result.out);
    // 384 notes passed through and 128 + 384 = 512 burst events. It must be an assertion, since
    // the iterator arithmetic below needs at least 384 lines.
    ASSERT_EQ(lines.size(), 384u + 512u);
    std::vector<std::string> burst(lines.begin() + 384, lines.end());
    std::vector<std::string> expected = ThoroughBurst(0, noteOffs);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Block 2 takes 256, block 3 the rest, each at frame 0.
        std::string const block = i < 256 ? "block 2 " : "block 3 ";
        // The expected lines were built for block 0, so their first eight characters, "block 0 ",
        // are exchanged for the block the event leaves in.
        expected[i].replace(0, 8, block);
    }
    EXPECT_EQ(burst, expected);
}

// One process saves its options and a second one loads them and presses, so only the file can
// carry them across. The pitch bend lines are expected although neither run sets option 2.
TEST_P(ThoroughFormats, TheOptionsComeBackWithTheSavedState)
{
    // The process id and the format name keep test runs side by side from sharing a file.
    std::string const chunk =
        std::string(testing::TempDir()) + std::to_string(getpid()) + "-" + GetParam().name + "-thorough.bin";
    auto const saved =
        RunHostTool(Args(GetParam(), 1, {"--set", "0:4=1", "--set", "0:6=1", "--set", "0:0=0", "--save-chunk", chunk}));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    auto const loaded = RunHostTool(Args(GetParam(), 2, {"--load-chunk", chunk, "--set", "1:3=1"}));
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    std::vector<std::string> expected;
    for (int pedal : {0x40, 0x42, 0x45})
        OnEveryChannel(expected, 1, 0xB0, pedal, 0);
    OnEveryChannel(expected, 1, 0xE0, 0x00, 0x40);
    OnEveryChannel(expected, 1, 0xB0, 0x01, 0);
    OnEveryChannel(expected, 1, 0xD0, 0x00, 0, 2);
    EXPECT_EQ(BlockLines(loaded.out), expected) << "pedals off and controllers came back, All Notes Off stayed off";
    std::remove(chunk.c_str());
}

// The name becomes the end of each test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ThoroughFormats, testing::ValuesIn(kFormats),
                         [](testing::TestParamInfo<Format> const& info) { return std::string(info.param.name); });

}  // namespace
