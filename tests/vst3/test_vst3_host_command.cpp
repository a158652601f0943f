// `vqhost` on velvetquench.vst3 as a user runs it: the format found from the
// bundle; info, run (the burst and pass-through rules as a table, parameter
// changes at an offset, MIDI as a VST 3 host hands it over and takes it back,
// state files) and gui (screenshot, clicks).
#include "TestSupport.h"
#include "XvfbServer.h"
#include "core/SPanicCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs the host tool on the built bundle with one argument list after another and checks its exit
// code, its printed lines and the files it writes. Tool starts a run, Has and Count look for text
// in the output, and EventLines cuts out the MIDI lines in the order they were printed. At, Burst
// and Join build the expected list in the same notation, so a whole run is compared as one vector,
// order included. The tests hand nothing to each other; a file saved by one run is read back
// within the same test. The options test also asks SPanicCore directly for the names, defaults and
// record bytes to expect.
VQ_PRIVATE_X_SERVER();

namespace vqtest {
namespace {

CommandResult Tool(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> const& env = {})
{
    // The tool's path has to lead the list, as the program to start. The list is taken by value,
    // so the insertion leaves the caller's arguments as they were and a case table can be reused.
    args.insert(args.begin(), VQ_HOST_TOOL_PATH);
    return RunCommand(args, env);
}

int Count(std::string const& text, std::string const& what)
{
    int count = 0;
    // The search resumes one character after each hit, so overlapping hits count too. It matches
    // plain substrings: callers fix the ends themselves, as in ": B0 7B 00" with its newline,
    // which meets an event line of that message at whatever block and delta.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The newline pins the end of the line: "classes: 1" is not met by "classes: 12". The start is not
// pinned, and a last line without a newline is not found.
bool Has(std::string const& text, std::string const& line) { return text.find(line + "\n") != std::string::npos; }

// The path is the same on every run, so a file left by an earlier run may still be there. Names
// have to differ between uses that must not overwrite each other.
std::string Scratch(char const* name) { return ::testing::TempDir() + "vst3_command_" + name; }

// The "block B delta D: ..." lines of a run, in order.
std::vector<std::string> EventLines(std::string const& out)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t const end = out.find('\n', start);
        std::string const line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Searching backwards from position 0 can only match at position 0, which makes this a
        // prefix test. Other output, such as "audio: unchanged", is dropped.
        if (line.rfind("block ", 0) == 0) lines.push_back(line);
        // A last line without a newline has been taken by now. Going on would add 1 to npos, which
        // wraps to 0 and starts the text over without end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string At(int block, int delta, std::string const& bytes)
{
    // This has to match the tool's print letter for letter, since the results are compared as
    // strings: bytes are two upper-case hex digits with single spaces, as in "block 0 delta 5: 90
    // 3C 64".
    return "block " + std::to_string(block) + " delta " + std::to_string(delta) + ": " + bytes;
}

// The burst's lines for the options, at one offset.
std::vector<std::string> Burst(int block, int delta, bool notes, bool sounds, bool pitch)
{
    std::vector<std::string> lines;
    char bytes[16];
    // An option that is not wanted ends the loop before its first channel. The format takes the
    // channel as one hex digit, so channel 10 of "B%X 7B 00" gives "BA 7B 00".
    auto add = [&](bool wanted, char const* format) {
        for (int channel = 0; wanted && channel < 16; ++channel) {
            std::snprintf(bytes, sizeof bytes, format, channel);
            lines.push_back(At(block, delta, bytes));
        }
    };
    // The order of these three calls is the order expected on the wire: all 16 channels of one
    // message before the next message. The defaults, notes and pitch, make 32 lines, with the
    // pitch bends from index 16 on.
    add(notes, "B%X 7B 00");
    add(sounds, "B%X 78 00");
    add(pitch, "E%X 00 40");
    return lines;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts)
{
    // Lets a case put single lines between whole bursts, such as a note before and a note after
    // the 32 lines of one press.
    std::vector<std::string> all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Vst3HostCommand, InfoShowsTheClassBusesParametersMappingAndView)
{
    CommandResult const r = Tool({"info", VQ_VST3_BUNDLE_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The numbers hang together: 2080 is 16 channels times the 130 controller numbers 0 to 129,
    // where VST 3 puts channel pressure at 128 and pitch bend at 129. On the channel checked here
    // the id is 1024 plus the controller number: 1 gives 1025 and 129 gives 1153. A change to the
    // numbering has to change these lines too.
    for (char const* line : {"format: vst3",
                             "classes: 1",
                             "class.0.name: Velvetquench",
                             "class.0.category: Audio Module Class",
                             "class.0.vendor: velvetquench.io",
                             "class.0.version: 1.0.1",
                             "single-component: yes",
                             "audio-in-buses: 1",
                             "audio-in.0.channels: 2",
                             "audio-out.0.channels: 2",
                             "event-in-buses: 1",
                             "event-out-buses: 1",
                             "parameter.0.name: OP: All Notes Off",
                             "parameter.3.name: AC: Send Data",
                             "parameter.3.steps: 1",
                             "parameter.0.display: On",
                             "parameter.1.default: 0",
                             "parameter.7.id: 7",
                             "parameter.7.name: OP: Expand Panics",
                             "parameter.7.default: 0",
                             "visible-parameters: 8",
                             "hidden-parameters: 2080",
                             "mapped.channel-1.cc-1: 1025",
                             "mapped.channel-1.cc-129: 1153",
                             "midi-mapping: yes",
                             "mapped-controllers: 2080",
                             "state: 128 bytes",
                             "view.x11-embed: yes",
                             "view.size: 156 x 172",
                             "view.resizable: no"})
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
}

// Every option the core has is a parameter, by its index, with the core's
// name and default; a change of it through the host lands in the record
// where the core puts it.
TEST(Vst3HostCommand, EveryOptionOfTheCoreIsAParameterSavedWhereTheCoreKeepsIt)
{
    CommandResult const info = Tool({"info", VQ_VST3_BUNDLE_PATH});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "visible-parameters: " + std::to_string(SPanicCore::kParameterCount))) << info.out;
    // Never altered, so it keeps giving the defaults that the tool's output is held against and
    // that the toggled value starts from.
    SPanicCore const fresh;
    for (int i = 0; i < SPanicCore::kParameterCount; ++i) {
        SCOPED_TRACE(i);
        std::string const key = "parameter." + std::to_string(i) + ".";
        EXPECT_TRUE(Has(info.out, key + "id: " + std::to_string(i))) << info.out;
        EXPECT_TRUE(Has(info.out, key + "name: " + SPanicCore::ParameterName(i))) << info.out;
        EXPECT_TRUE(Has(info.out, key + "default: " + std::string(fresh.IsOn(i) ? "1" : "0"))) << info.out;
        EXPECT_TRUE(Has(info.out, key + "flags: automatable")) << info.out;

        std::string const saved = Scratch(("option" + std::to_string(i) + ".bin").c_str());
        // The opposite of the default, because setting an option to the value it already has would
        // leave the record unchanged and prove nothing.
        float const toggled = fresh.IsOn(i) ? 0.0f : 1.0f;
        CommandResult const run =
            Tool({"run", VQ_VST3_BUNDLE_PATH, "--blocks", "1", "--set",
                  "0:" + std::to_string(i) + "=" + (toggled > 0 ? "1" : "0"), "--save-chunk", saved});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::ifstream file(saved, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SPanicCore expected;
        expected.SetParameter(i, toggled);
        // The whole record is compared, not just the option's own byte, so a change that also
        // disturbed something else in it fails here as well.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(SPanicRecord::kSize));
        EXPECT_EQ(bytes, std::string(reinterpret_cast<char const*>(expected.RecordData()), SPanicRecord::kSize));
    }
}

// What leaves the plug-in for what comes in, as a VST 3 host hands it over:
// notes and poly pressure as events, controllers, pressure and bend through
// the plug-in's mapped parameters; "--set B:I=V@F" a parameter change at F.
TEST(Vst3HostCommand, BurstAndPassThroughRules)
{
    struct Case {
        char const* what;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // "--midi B:F:bytes" is a message in block B at offset F, and a "--set" without "@F" acts at
    // offset 0. In the case with both options and send at offset 9, the send is listed first, yet
    // the burst follows the options: the changes of one offset all count before the burst is
    // chosen. In the four-block case the send rises in block 0, stays on in block 1, falls in
    // block 2 and rises again at offset 3 of block 3, which makes two bursts.
    std::vector<Case> const cases = {
        {"notes and poly pressure pass at their offsets",
         {"--midi", "0:5:90 3C 64", "--midi", "0:9:A0 3C 10", "--midi", "0:12:80 3C 40", "--midi", "1:0:90 3D 00"},
         {At(0, 5, "90 3C 64"), At(0, 9, "A0 3C 10"), At(0, 12, "80 3C 40"), At(1, 0, "80 3D 00")}},
        {"controllers, pressure and bend pass through the mapping, each value at its offset",
         {"--midi", "0:3:B0 40 7F", "--midi", "0:4:B0 40 00", "--midi", "0:6:D1 33", "--midi", "0:7:EF 7F 7F", "--midi",
          "0:8:E5 00 00", "--midi", "0:9:B9 01 40"},
         {At(0, 3, "B0 40 7F"), At(0, 4, "B0 40 00"), At(0, 6, "D1 33"), At(0, 7, "EF 7F 7F"), At(0, 8, "E5 00 00"),
          At(0, 9, "B9 01 40")}},
        {"a controller before a note of the same offset, the block's MIDI in offset order",
         {"--midi", "0:4:90 3C 64", "--midi", "0:4:B0 01 10", "--midi", "0:6:B2 07 64"},
         {At(0, 4, "B0 01 10"), At(0, 4, "90 3C 64"), At(0, 6, "B2 07 64")}},
        {"points of several parameters leave in offset order, not in their queues' order",
         {"--midi", "0:10:B0 01 10", "--midi", "0:15:B0 07 15", "--midi", "0:20:B0 01 20", "--midi", "0:12:90 3C 01"},
         {At(0, 10, "B0 01 10"), At(0, 12, "90 3C 01"), At(0, 15, "B0 07 15"), At(0, 20, "B0 01 20")}},
        {"the host's All Notes Off passes", {"--midi", "0:2:BF 7B 00"}, {At(0, 2, "BF 7B 00")}},
        {"program change never reaches a VST 3 plug-in", {"--midi", "0:2:C0 05"}, {}},
        {"send on: one burst at its offset, after the events of that offset",
         {"--set", "1:3=1@17", "--midi", "1:17:90 3C 64", "--midi", "1:18:80 3C 00"},
         Join({{At(1, 17, "90 3C 64")}, Burst(1, 17, true, false, true), {At(1, 18, "80 3C 00")}})},
        {"the options as they stand at the send's offset choose the burst",
         {"--set", "0:3=1@9", "--set", "0:1=1@9", "--set", "0:0=0@9", "--set", "0:2=1@9"},
         Burst(0, 9, false, true, true)},
        {"an option changed after the send leaves its burst alone",
         {"--set", "0:3=1@10", "--set", "0:1=1@20"},
         Burst(0, 10, true, false, true)},
        {"two presses in one block: two bursts, each at its offset",
         {"--set", "0:3=1@10", "--set", "0:3=0@20", "--set", "0:3=1@30"},
         Join({Burst(0, 10, true, false, true), Burst(0, 30, true, false, true)})},
        {"send already on fires nothing until it goes off and on again",
         {"--blocks", "4", "--set", "0:3=1", "--set", "1:3=1", "--set", "2:3=0", "--set", "3:3=1@3"},
         Join({Burst(0, 0, true, false, true), Burst(3, 3, true, false, true)})},
        {"every option off: the send fires nothing", {"--set", "0:0=0", "--set", "0:2=0", "--set", "1:3=1"}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"run", VQ_VST3_BUNDLE_PATH, "--blocks", "2"};
        // The case's own arguments come after the general ones, so that a case can ask for more
        // blocks: the one with "--blocks 4" expects a burst in block 3, which needs the later
        // value to win.
        args.insert(args.end(), c.args.begin(), c.args.end());
        CommandResult const r = Tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(EventLines(r.out), c.expected) << r.out;
        // Checked for every case, since neither notes nor bursts may touch the sound.
        EXPECT_TRUE(Has(r.out, "audio: unchanged")) << r.out;
    }
}

// A burst the block has no room for, through the command line: 250 host
// notes and a press leave room for 6 of its 32 events; the rest leads the
// next blocks at offset 0, before a second press that is still whole
// behind it, and every note goes out at its offset.
TEST(Vst3HostCommand, ABurstThatDoesNotFitLeavesWholeOverTheNextBlocks)
{
    // The last note lies at offset 249 * 2 = 498, so the block needs more frames than that.
    std::vector<std::string> args = {"run", VQ_VST3_BUNDLE_PATH, "--blocks", "3", "--frames", "512"};
    std::vector<std::string> notes[2];
    char bytes[16];
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 250; ++i) {
            // The remainder keeps the key within a 7-bit data byte: note 128 starts again at key
            // 00.
            std::snprintf(bytes, sizeof bytes, "90 %02X 40", i % 128);
            args.insert(args.end(), {"--midi", std::to_string(block) + ":" + std::to_string(i * 2) + ":" + bytes});
            notes[block].push_back(At(block, i * 2, bytes));
        }
    }
    // Send is still on from block 0, so it has to go off at offset 0 of block 1 before going on at
    // offset 1 counts as a second press.
    args.insert(args.end(), {"--set", "0:3=1@100", "--set", "1:3=0@0", "--set", "1:3=1@1"});
    std::vector<std::string> const first = Burst(0, 100, true, false, true);
    // Notes 0 to 50 lie at offsets 0 to 100. The note at 100 itself comes before the burst, as
    // events of the press's own offset do.
    std::vector<std::string> block0(notes[0].begin(), notes[0].begin() + 51);  // offsets 0 to 100
    block0.insert(block0.end(), first.begin(), first.begin() + 6);
    block0.insert(block0.end(), notes[0].begin() + 51, notes[0].end());
    std::vector<std::string> block1;
    for (size_t i = 6; i < 12; ++i)
        block1.push_back("block 1 delta 0: " + first[i].substr(first[i].find(": ") + 2));
    block1.insert(block1.end(), notes[1].begin(), notes[1].end());
    std::vector<std::string> block2;
    // The 20 lines left, 12 to 31, go out here because block 2 has no notes of its own.
    for (size_t i = 12; i < first.size(); ++i)
        block2.push_back("block 2 delta 0: " + first[i].substr(first[i].find(": ") + 2));
    // Pressed at offset 1 of block 1 but expected at offset 0 of block 2: it has to wait until the
    // first burst is out.
    std::vector<std::string> const second = Burst(2, 0, true, false, true);
    block2.insert(block2.end(), second.begin(), second.end());
    CommandResult const r = Tool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(EventLines(r.out), Join({block0, block1, block2})) << r.out;
    EXPECT_TRUE(Has(r.out, "audio: unchanged")) << r.out;
}

TEST(Vst3HostCommand, InPlaceAudioPassesAndMappedControllersOfEveryChannelComeBack)
{
    std::vector<std::string> args = {"run", VQ_VST3_BUNDLE_PATH, "--blocks", "1", "--in-place"};
    std::vector<std::string> expected;
    char bytes[16];
    for (int channel = 0; channel < 16; ++channel) {
        // Controller and value both differ from channel to channel, from "B0 00 7F" to "BF 78 70",
        // so a mix-up of channels or parameters shows. The offset is the channel number, which
        // also fixes the order of the expected lines.
        std::snprintf(bytes, sizeof bytes, "B%X %02X %02X", channel, channel * 8, 127 - channel);
        args.insert(args.end(), {"--midi", std::string("0:") + std::to_string(channel) + ":" + bytes});
        expected.push_back(At(0, channel, bytes));
    }
    CommandResult const r = Tool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(EventLines(r.out), expected) << r.out;
    EXPECT_TRUE(Has(r.out, "audio: unchanged")) << r.out;
}

// Ardour 7.3 truncates a velocity on the way out: every one of 1 to 127 comes back as it went in.
TEST(Vst3HostCommand, EveryVelocityComesBackThroughATruncatingHost)
{
    std::vector<std::string> args = {"run", VQ_VST3_BUNDLE_PATH, "--blocks", "1"};
    std::vector<std::string> expected;
    char bytes[16];
    // Velocity 0 is left out, as such a note-on comes back as a note-off. The others matter one by
    // one: v / 127 as a float can fall just under v when multiplied back, and a host that
    // truncates would then show v - 1.
    for (int v = 1; v <= 127; ++v) {
        std::snprintf(bytes, sizeof bytes, "91 3C %02X", v);
        args.insert(args.end(), {"--midi", "0:" + std::to_string(v) + ":" + bytes});
        expected.push_back(At(0, v, bytes));
    }
    CommandResult const r = Tool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(EventLines(r.out), expected) << r.out;
}

TEST(Vst3HostCommand, StateFilesRoundTripAndAShortOneIsRefused)
{
    std::string const saved = Scratch("saved.bin");
    CommandResult const save =
        Tool({"run", VQ_VST3_BUNDLE_PATH, "--set", "0:0=0", "--set", "0:1=1", "--save-chunk", saved});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_TRUE(Has(save.out, "save-chunk: 128"));
    CommandResult const load =
        Tool({"run", VQ_VST3_BUNDLE_PATH, "--load-chunk", saved, "--set", "0:3=1", "--blocks", "1"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_TRUE(Has(load.out, "load-chunk: 1"));
    EXPECT_EQ(EventLines(load.out), Burst(0, 0, false, true, true)) << load.out;

    std::string const shortFile = Scratch("short.bin");
    // One byte short of the 128 of a full record. The unnamed stream is closed at the end of this
    // statement, so the file is complete before the tool reads it.
    std::ofstream(shortFile, std::ios::binary) << std::string(127, '\1');
    CommandResult const refused =
        Tool({"run", VQ_VST3_BUNDLE_PATH, "--load-chunk", shortFile, "--set", "0:3=1", "--blocks", "1"});
    // A refused state does not fail the run: the tool reports it and goes on with the block, which
    // is what lets the burst below show the settings.
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_TRUE(Has(refused.out, "load-chunk: 0"));
    EXPECT_NE(refused.err.find("too short"), std::string::npos) << refused.err;
    EXPECT_EQ(EventLines(refused.out), Burst(0, 0, true, false, true)) << "the settings stayed as they were";
}

// Scanners and headless sessions run without X: only the view needs a display.
TEST(Vst3HostCommand, WithoutADisplayItLoadsAndRuns)
{
    std::map<std::string, std::optional<std::string>> const noDisplay = {{"DISPLAY", std::nullopt}};
    CommandResult const info = Tool({"info", VQ_VST3_BUNDLE_PATH}, noDisplay);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "state: 128 bytes")) << info.out;
    CommandResult const run = Tool({"run", VQ_VST3_BUNDLE_PATH, "--set", "1:3=1@9"}, noDisplay);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Counts whatever leaves at that offset: 16 All Notes Off and 16 pitch bends under the
    // defaults.
    EXPECT_EQ(Count(run.out, "block 1 delta 9: "), 32) << run.out;
}

TEST(Vst3HostCommand, GuiTakesAScreenshotAndAClickOnPanicIsOneBurstAndNoEdit)
{
    std::string const png = Scratch("panel.png");
    // Without this, a screenshot from an earlier run could satisfy the check of the file below.
    std::remove(png.c_str());
    CommandResult const r =
        Tool({"gui", VQ_VST3_BUNDLE_PATH, "--screenshot", png, "--click", "Send", "--duration", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "editor: 156 x 172")) << r.out;
    EXPECT_TRUE(Has(r.out, "screenshot: " + png));
    EXPECT_TRUE(Has(r.out, "click: 80,90 (VQNC) Button: Send")) << r.out;
    // Each message is looked for on the first channel alone, where one burst holds it once; a
    // second burst would make the count 2.
    EXPECT_EQ(Count(r.out, ": B0 7B 00\n"), 1) << r.out;
    EXPECT_EQ(Count(r.out, ": E0 00 40\n"), 1) << r.out;
    EXPECT_EQ(Count(r.out, "edit: "), 0) << "the press is told to no one" << r.out;
    std::ifstream file(png, std::ios::binary);
    std::string const head((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A PNG file begins with one non-text byte and then these three letters. On an empty or absent
    // file substr throws, which fails the test too.
    EXPECT_EQ(head.substr(1, 3), "PNG");
}

// An option clicked on the panel is an edit the host hears of, and the host's
// echo in the next block changes it no further: the burst after it has it.
TEST(Vst3HostCommand, GuiAClickOnAnOptionIsAnEditAndTheBurstFollowsIt)
{
    CommandResult const r = Tool({"gui", VQ_VST3_BUNDLE_PATH, "--click", "80,28", "--click", "Send", "--duration",
                                  "200", "--close-reopen", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // 80,28 is "All Sounds Off", off in a fresh record.
    EXPECT_TRUE(Has(r.out, "edit: param 1 begin")) << r.out;
    EXPECT_TRUE(Has(r.out, "edit: param 1 value 1")) << r.out;
    EXPECT_TRUE(Has(r.out, "edit: param 1 end")) << r.out;
    // Begin, value and end are the whole count, so neither the click on Send nor the host's echo
    // may add an edit of its own.
    EXPECT_EQ(Count(r.out, "edit: "), 3) << r.out;
    EXPECT_EQ(Count(r.out, ": B0 78 00\n"), 1) << r.out;
    // All Notes Off is on by default and stays in the burst, so the click added one option without
    // switching off another.
    EXPECT_EQ(Count(r.out, ": B0 7B 00\n"), 1) << r.out;
}

TEST(Vst3HostCommand, OptionsOfOtherFormatsAndMissingBundlesAreRefused)
{
    // An option the format does not take and a bundle that cannot be found have different exit
    // codes, 64 and 2, so a calling script can tell them apart.
    EXPECT_EQ(Tool({"run", VQ_VST3_BUNDLE_PATH, "--accumulate"}).exitCode, 64);
    EXPECT_EQ(Tool({"gui", VQ_VST3_BUNDLE_PATH, "--host-style", "child"}).exitCode, 64);
    CommandResult const missing = Tool({"info", "/nonexistent/none.vst3"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no VST 3 library"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vqtest
