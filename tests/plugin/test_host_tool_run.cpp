// The host tool's run command on the plug-in: the reset burst as a user sees
// it, the saved state carried into a fresh instance, MIDI files in and out.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vqtest::RunHostTool;

// Keeps the event lines of the tool's output, in their order, and drops the rest. The search is
// held to position 0, so "block " further along a line does not count. Output without events gives
// an empty list.
std::vector<std::string> BlockLines(std::string const& out)
{
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("block ", 0) == 0) lines.push_back(line);
    return lines;
}

// The burst leaves at the frame of the block's latest host event (0 when none).
std::vector<std::string> BurstLines(int block, bool notes, bool sounds, bool pitch, int delta = 0)
{
    std::vector<std::string> lines;
    for (auto const& bytes : vqtest::ExpectedBurst(notes, sounds, pitch)) {
        char line[64];
        std::snprintf(line, sizeof line, "block %d delta %d: %02X %02X %02X", block, delta, bytes[0], bytes[1],
                      bytes[2]);
        lines.push_back(line);
    }
    return lines;
}

// Named after this process: the same test of other builds may run at the same
// time and remove its own file.
std::string TempPath(char const* name)
{
    return std::string(testing::TempDir()) + std::to_string(getpid()) + "-" + name;
}

TEST(HostToolRun, SendParameterFiresTheDefaultBurst)
{
    // The setting reads block:parameter=value. With untouched options the burst holds notes and
    // pitch but no sounds, and block 1 must add no line of its own.
    auto result = RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "2", "--set", "0:3=1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(BlockLines(result.out), BurstLines(0, true, false, true));
    EXPECT_NE(result.out.find("audio: unchanged\n"), std::string::npos);
}

TEST(HostToolRun, AllOptionsGiveTheFullBurstAfterHostMidi)
{
    auto result = RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "3", "--set", "1:1=1", "--set", "1:3=1", "--midi",
                               "1:5:90 3C 64", "--midi", "0:0:C0 07"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected = {"block 0 delta 0: C0 07", "block 1 delta 5: 90 3C 64"};
    for (auto const& line : BurstLines(1, true, true, true, 5))
        expected.push_back(line);
    EXPECT_EQ(BlockLines(result.out), expected);
}

TEST(HostToolRun, SavedChunkRestoresIntoAFreshInstance)
{
    std::string chunk = TempPath("vq-state.bin");
    // Both options are moved away from their defaults, notes off and sounds on, so a load that did
    // nothing would give a different burst.
    auto saved = RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "1", "--set", "0:0=0", "--set", "0:1=1",
                              "--save-chunk", chunk, "--preset"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // Only the send parameter is set in this run, so the options can come from nowhere but the
    // file. It was saved with send off, which makes this setting a real change that fires.
    auto loaded =
        RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "1", "--load-chunk", chunk, "--preset", "--set", "0:3=1"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(BlockLines(loaded.out), BurstLines(0, false, true, true)) << "the options came back";
    std::remove(chunk.c_str());
}

TEST(HostToolRun, WrittenMidiFileReadsBack)
{
    std::string file = TempPath("vq-out.mid");
    auto first = RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "2", "--midi", "0:10:90 40 7F", "--midi",
                              "1:20:80 40 00", "--write-midi", file});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto second = RunHostTool({"run", VQ_PLUGIN_PATH, "--blocks", "2", "--midi-file", file});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(BlockLines(second.out), BlockLines(first.out));
    // Two empty lists would also be equal, so the number of events is checked as well.
    EXPECT_EQ(BlockLines(first.out).size(), 2u);
    std::remove(file.c_str());
}

}  // namespace
