// The host tool on the LV2 bundle: one command line for both formats, the
// format found from what is given (a bundle folder or the plug-in's URI).
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace {

constexpr char const* kUri = "https://velvetquench.io/plugins/velvetquench";

vqtest::CommandResult Tool(std::vector<std::string> args)
{
    args.insert(args.begin(), VQ_HOST_TOOL_PATH);
    return vqtest::RunCommand(args, {{"LV2_PATH", std::string(VQ_LV2_PATH)}});
}

std::vector<std::string> LinesWith(std::string const& text, std::string const& part)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(Lv2HostTool, InfoByBundleAndByUriListsTheControlsAndTheUi)
{
    for (std::string const& given : {std::string(VQ_LV2_BUNDLE_DIR), std::string(kUri)}) {
        vqtest::CommandResult const r = Tool({"info", given});
        ASSERT_EQ(r.exitCode, 0) << given << r.err;
        for (char const* line :
             {"format: lv2\n", "uri: https://velvetquench.io/plugins/velvetquench\n", "effect-name: Velvetquench\n",
              "class: MIDIPlugin, UtilityPlugin\n", "inputs: 2\n", "outputs: 2\n", "parameters: 8\n",
              "parameter.0.name: OP: All Notes Off\n", "parameter.1.name: OP: All Sounds Off\n",
              "parameter.2.name: OP: Pitchbend Reset\n", "parameter.3.name: AC: Send Data\n",
              "parameter.4.name: OP: Pedals Off\n", "parameter.7.name: OP: Expand Panics\n",
              "parameter.0.display: On\n", "parameter.1.display: Off\n", "parameter.2.display: On\n",
              "state-bytes: 128\n", "has-editor: 1\n", "editor-uri: https://velvetquench.io/plugins/velvetquench#ui\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << given << ": " << line << r.out;
    }
}

TEST(Lv2HostTool, RunSetsControlsAndSavesAndLoadsTheRecord)
{
    std::string const saved = testing::TempDir() + "lv2_record.bin";
    vqtest::CommandResult r = Tool({"run", VQ_LV2_BUNDLE_DIR, "--blocks", "3", "--set", "0:1=1", "--set", "1:3=1",
                                    "--midi", "1:0:90 3C 64", "--midi", "1:17:80 3C 00", "--save-chunk", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> const sent = LinesWith(r.out, "delta");
    ASSERT_EQ(sent.size(), 50u) << r.out;
    EXPECT_EQ(sent.front(), "block 1 delta 0: 90 3C 64");
    EXPECT_EQ(sent[1], "block 1 delta 0: B0 7B 00");
    EXPECT_EQ(sent[17], "block 1 delta 0: B0 78 00");
    EXPECT_EQ(sent[48], "block 1 delta 0: EF 00 40");
    EXPECT_EQ(sent.back(), "block 1 delta 17: 80 3C 00");
    EXPECT_NE(r.out.find("audio: unchanged\nsave-chunk: 128\n"), std::string::npos) << r.out;

    // Loaded into a fresh instance, the record's All Sounds Off holds. The
    // record's send setting is on: the control reaching it after the load is
    // the restored value arriving, and only the change after fires.
    r = Tool(
        {"run", kUri, "--blocks", "4", "--load-chunk", saved, "--set", "1:3=1", "--set", "2:3=0", "--set", "3:3=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("load-chunk: 1\n"), std::string::npos) << r.out;
    std::vector<std::string> const burst = LinesWith(r.out, "delta");
    ASSERT_EQ(burst.size(), 48u) << r.out;
    EXPECT_EQ(burst.front(), "block 3 delta 0: B0 7B 00");

    // A record too short is refused.
    std::string const shortRecord = testing::TempDir() + "lv2_short.bin";
    std::ofstream(shortRecord, std::ios::binary) << std::string(127, '\0');
    r = Tool({"run", VQ_LV2_BUNDLE_DIR, "--blocks", "1", "--load-chunk", shortRecord});
    EXPECT_NE(r.out.find("load-chunk: 0\n"), std::string::npos) << r.out;
}

TEST(Lv2HostTool, UnknownPluginsAreReported)
{
    vqtest::CommandResult r = Tool({"info", "urn:no-such-plugin://x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no LV2 plug-in"), std::string::npos) << r.err;
    r = Tool({"info", testing::TempDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no LV2 plug-in in the bundle"), std::string::npos) << r.err;
    // VST 2 options are refused, not ignored.
    r = Tool({"run", VQ_LV2_BUNDLE_DIR, "--accumulate"});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_NE(r.err.find("--accumulate is for VST 2 plug-ins"), std::string::npos) << r.err;
}

// Presses far faster than a block: with blocks of 1.5 s every click between
// two runs still gives its own burst, all in the same block.
TEST(Lv2HostTool, GuiPressesFasterThanABlockEachGiveABurst)
{
    vqtest::CommandResult const r = Tool({"gui", VQ_LV2_BUNDLE_DIR, "--frames", "65536", "--click", "Send", "--click",
                                          "Send", "--click", "Send", "--duration", "1600"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.out, "ui: event").size(), 3u) << r.out;
    std::vector<std::string> const sent = LinesWith(r.out, "delta");
    ASSERT_EQ(sent.size(), 96u) << r.out;
    std::string const block = sent.front().substr(0, sent.front().find(" delta"));
    EXPECT_EQ(LinesWith(r.out, block + " delta").size(), 96u) << "all three bursts in one block:\n" << r.out;
}

// The UI looks like the VST 2 editor, pixel for pixel, and its click goes to
// the host as a control write.
TEST(Lv2HostTool, GuiShowsTheEditorsPictureAndClicksWriteControls)
{
    // The VST 2 editor first, with the pointer where it is now for both.
    std::string const vst = testing::TempDir() + "lv2_vst.png";
    vqtest::CommandResult const v =
        vqtest::RunCommand({VQ_HOST_TOOL_PATH, "gui", VQ_PLUGIN_PATH, "--screenshot", vst, "--duration", "0"});
    ASSERT_EQ(v.exitCode, 0) << v.err;
    std::string const ui = testing::TempDir() + "lv2_ui.png";
    vqtest::CommandResult const r =
        Tool({"gui", VQ_LV2_BUNDLE_DIR, "--screenshot", ui, "--click", "All Notes Off", "--duration", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("editor: 156 x 172\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ui: index 0 value 0\n"), std::string::npos) << r.out;
    std::ifstream a(ui, std::ios::binary), b(vst, std::ios::binary);
    std::string const left((std::istreambuf_iterator<char>(a)), {}), right((std::istreambuf_iterator<char>(b)), {});
    EXPECT_FALSE(left.empty());
    EXPECT_TRUE(left == right) << "the pictures differ: " << ui << " and " << vst;
}

// The host's automation of All Sounds Off reaches the UI at its next idle.
TEST(Lv2HostTool, GuiAutomationReachesTheUi)
{
    vqtest::CommandResult const r =
        Tool({"gui", VQ_LV2_BUNDLE_DIR, "--automate", "50:1=1", "--automate", "150:3=1", "--duration", "300"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("set: index 1 value 1\n"), std::string::npos) << r.out;
    // Automated send: one burst with All Sounds Off in it.
    std::vector<std::string> const sent = LinesWith(r.out, "delta");
    EXPECT_EQ(sent.size(), 48u) << r.out;
}

}  // namespace
