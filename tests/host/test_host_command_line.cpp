// Parsing of the vqhost command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CommandLine.h"

using vqhost::CommandLine;

namespace {

// Hands argument lists, without the program name, to CommandLine::Parse and checks the two
// outcomes: a filled CommandLine, or false with an error text. The wrapper lets the tests write
// the arguments as braced lists. Accepted lines are compared field by field, defaults included,
// while for rejected ones a telling part of the message is searched for, so the wording around it
// may change.
bool Parse(std::vector<std::string> const& args, CommandLine& line, std::string& error)
{
    return CommandLine::Parse(args, line, error);
}

}  // namespace

// Mixes the forms that have to work together: the plug-in stands between options, a value follows
// either an equals sign or a space, and --midi is given twice and keeps its order.
TEST(CommandLineParse, FullRunLine)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse(
        {"run",          "--blocks",      "8",       "p.so",           "--frames=64", "--rate",         "48000",
         "--midi",       "2:17:90 3c 64", "--midi",  "1:0:C0 05",      "--set",       "3:3=0.7",        "--preset",
         "--accumulate", "--save-chunk",  "out.bin", "--host-product", "Usine",       "--host-version", "0",
         "--trace"},
        line, error))
        << error;
    EXPECT_EQ(line.command, CommandLine::Command::Run);
    EXPECT_EQ(line.plugin, "p.so");
    EXPECT_EQ(line.run.blocks, 8);
    EXPECT_EQ(line.run.frames, 64);
    EXPECT_EQ(line.run.rate, 48000.0);
    ASSERT_EQ(line.run.midi.size(), 2u);
    // "2:17:90 3c 64" splits into block 2, delta 17 and three message bytes; lower-case hex digits
    // are accepted.
    EXPECT_EQ(line.run.midi[0].block, 2);
    EXPECT_EQ(line.run.midi[0].delta, 17);
    EXPECT_EQ(line.run.midi[0].message.bytes[1], 0x3C);
    // C0 is a program change, which has one data byte, so the whole message is two bytes long.
    EXPECT_EQ(line.run.midi[1].message.size, 2);
    ASSERT_EQ(line.run.sets.size(), 1u);
    EXPECT_EQ(line.run.sets[0].index, 3);
    EXPECT_FLOAT_EQ(line.run.sets[0].value, 0.7f);
    EXPECT_TRUE(line.run.preset);
    EXPECT_TRUE(line.run.accumulate);
    EXPECT_EQ(line.saveChunk, "out.bin");
    EXPECT_EQ(line.run.host.product, "Usine");
    // Zero is a valid version here, unlike for --blocks, which starts at 1.
    EXPECT_EQ(line.run.host.vstVersion, 0);
    EXPECT_TRUE(line.run.host.trace);
}

TEST(CommandLineParse, SetAtAFrameAndInPlace)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"run", "p.clap", "--set", "1:3=1@17", "--set", "2:0=0", "--in-place"}, line, error)) << error;
    ASSERT_EQ(line.run.sets.size(), 2u);
    // "1:3=1@17" reads as block 1, index 3, value 1, frame 17. Without the @ part the frame is 0,
    // as the second entry shows.
    EXPECT_EQ(line.run.sets[0].frame, 17);
    EXPECT_FLOAT_EQ(line.run.sets[0].value, 1.0f);
    EXPECT_EQ(line.run.sets[1].frame, 0);
    EXPECT_TRUE(line.run.inPlace);
}

TEST(CommandLineParse, DefaultsAndHelp)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"info", "p.so"}, line, error)) << error;
    EXPECT_EQ(line.command, CommandLine::Command::Info);
    // The run settings have their defaults even though the command is info.
    EXPECT_EQ(line.run.blocks, 4);
    EXPECT_EQ(line.run.frames, 256);
    EXPECT_EQ(line.run.rate, 44100.0);
    EXPECT_EQ(line.run.host.product, "vqhost");
    EXPECT_EQ(line.run.host.vendor, "vqhost") << "not the name of a plug-in it may load";
    EXPECT_EQ(line.run.maxEvents, 256);
    EXPECT_EQ(line.run.host.vstVersion, 2400);
    // The same line object is used again, so Help has to replace the command left by the call
    // before. It also wins over a complete run command and needs no plug-in itself.
    for (auto const& args : {std::vector<std::string>{"--help"}, {"run", "p.so", "--help"}}) {
        ASSERT_TRUE(Parse(args, line, error));
        EXPECT_EQ(line.command, CommandLine::Command::Help);
    }
}

TEST(CommandLineParse, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        char const* message;
    };
    // Many cases sit right at a limit. With the defaults of 4 blocks of 256 frames, block 4 and
    // delta 256 are the first values outside, since both count from 0. A name of 128 characters is
    // one too long. 1e39 is a finite double but above the largest float, about 3.4e38. "12x" shows
    // that a number has to use up its whole text.
    Case const cases[] = {
        {{}, "missing command"},
        {{"play", "p.so"}, "unknown command \"play\""},
        {{"info"}, "missing PLUGIN.so"},
        {{"info", "a.so", "b.so"}, "more than one plug-in"},
        {{"info", "p.so", "--blocks", "3"}, "unknown option --blocks for info"},
        {{"run", "p.so", "--bogus"}, "unknown option --bogus for run"},
        {{"run", "p.so", "--blocks"}, "--blocks needs a value"},
        {{"run", "p.so", "--blocks", "0"}, "--blocks needs a whole number from 1"},
        {{"run", "p.so", "--frames", "12x"}, "--frames needs a whole number"},
        {{"run", "p.so", "--rate", "0"}, "--rate needs a sample rate"},
        {{"run", "p.so", "--rate", "nan"}, "--rate needs a sample rate"},
        {{"run", "p.so", "--preset=1"}, "--preset takes no value"},
        {{"run", "p.so", "--midi", "0:90 3C 64"}, "--midi needs BLOCK:DELTA:HEX BYTES"},
        {{"run", "p.so", "--midi", "0:0:3C 64"}, "does not start with a status byte"},
        {{"run", "p.so", "--midi", "0:0:F0 01 F7"}, "does not start with a status byte"},
        {{"run", "p.so", "--midi", "0:0:90 3C"}, "has 2 bytes; its status needs 3"},
        {{"run", "p.so", "--midi", "0:0:90 3C 64 00"}, "more than 3 bytes"},
        {{"run", "p.so", "--midi", "0:0:90 3C 80"}, "data byte of 80 or above"},
        {{"run", "p.so", "--midi", "0:0:90 XY 10"}, "is not a hex byte"},
        {{"run", "p.so", "--midi", "4:0:90 3C 64"}, "lies outside 4 blocks of 256 frames"},
        {{"run", "p.so", "--midi", "0:256:90 3C 64"}, "lies outside 4 blocks of 256 frames"},
        {{"run", "p.so", "--set", "1:3"}, "--set needs BLOCK:INDEX=VALUE"},
        {{"run", "p.so", "--set", "1:3=on"}, "--set needs BLOCK:INDEX=VALUE"},
        {{"run", "p.so", "--blocks", "2", "--set", "2:0=1"}, "--set at block 2 lies outside 2 blocks"},
        {{"run", "p.so", "--set", "1:3=1@256"}, "--set at frame 256 lies outside blocks of 256 frames"},
        {{"run", "p.so", "--set", "1:3=1@x"}, "--set needs BLOCK:INDEX=VALUE[@FRAME]"},
        {{"run", "p.so", "--set", "1:3=1@-1"}, "--set needs BLOCK:INDEX=VALUE[@FRAME]"},
        {{"run", "p.so", "--set", "1:3=1e39"}, "with a value a float holds"},
        {{"run", "p.so", "--set", "1:3=-1e300"}, "with a value a float holds"},
        {{"run", "p.so", "--set", "1:3=inf"}, "with a value a float holds"},
        {{"run", "p.so", "--max-events", "0"}, "--max-events needs a whole number from 1"},
        {{"info", "p.so", "--host-vendor-version", "ten"}, "--host-vendor-version needs a whole number"},
        {{"info", "p.so", "--host-product", std::string(128, 'p')}, "--host-product takes at most 127 characters"},
        {{"info", "p.so", "--host-vendor", std::string(200, 'v')}, "--host-vendor takes at most 127 characters"},
    };
    for (Case const& c : cases) {
        // Fresh for each case, so that neither a setting nor a message from the case before can
        // make this one pass.
        CommandLine line;
        std::string error;
        EXPECT_FALSE(Parse(c.args, line, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << "expected \"" << c.message << "\", got \"" << error << "\"";
    }
}
