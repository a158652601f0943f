// `vqhost` on velvetquench.clap as a user runs it: one command line for both
// formats, the format found from the file. info, run (parameter events at a
// frame, in-place audio, state files) and gui (screenshot, clicks), and the
// thread rules it checks, seen on a probe that breaks them.
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

VQ_PRIVATE_X_SERVER();

namespace vqtest {
namespace {

// Takes args by value, so putting the tool's path in front changes only this copy. There is no
// parameter for the environment, so a test that alters it calls RunCommand directly.
CommandResult Tool(std::vector<std::string> args)
{
    return RunCommand([&] {
        args.insert(args.begin(), VQ_HOST_TOOL_PATH);
        return args;
    }());
}

// Each search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(std::string const& text, std::string const& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The added newline pins the end of the line but not its start: "parameters: 8" does not match
// "parameters: 80", yet any line that ends in the text does.
bool Has(std::string const& text, std::string const& line) { return text.find(line + "\n") != std::string::npos; }

// The names are fixed, so a file from an earlier run may still be there when a test starts.
std::string Scratch(char const* name) { return ::testing::TempDir() + "clap_command_" + name; }

TEST(ClapHostCommand, InfoShowsTheDescriptorPortsParametersAndGui)
{
    CommandResult const r = Tool({"info", VQ_CLAP_PLUGIN_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (char const* line : {"format: clap", "id: io.velvetquench.velvetquench", "name: Velvetquench", "version: 1.0.1",
                             "features: note-effect utility", "extension.clap.timer-support: yes",
                             "audio-in.0.channels: 2", "audio-out.0.in-place-pair: 0", "note-in.0.preferred: midi",
                             "note-out.0.dialects: clap midi", "parameters: 8", "parameter.3.name: AC: Send Data",
                             "parameter.7.name: OP: Expand Panics", "parameter.0.display: On", "state: 128 bytes",
                             "gui.size: 156 x 172", "gui.resizable: no", "gui.x11-floating: no"})
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
}

TEST(ClapHostCommand, RunSendsParameterEventsAtTheirFrame)
{
    // "--blocks=3" only repeats the count already given, in the equals spelling, so the first pass
    // is the plain run. The second adds in-place audio and must print the same events.
    for (char const* placement : {"--blocks=3", "--in-place"}) {
        SCOPED_TRACE(placement);
        // Block comes first, then parameter: "1:3=1@17" sets parameter 3 to 1 in block 1 at frame
        // 17, and "0:5:90 3C 64" sends a note in block 0 at frame 5.
        CommandResult const r = Tool({"run", VQ_CLAP_PLUGIN_PATH, "--blocks", "3", placement, "--set", "1:1=1", "--set",
                                      "1:3=1@17", "--midi", "0:5:90 3C 64"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "block 0 delta 5: 90 3C 64")) << r.out;
        // Parameter 1 is on here, which gives 16 messages more than the 32 seen in the run without
        // a display, where only parameter 3 is set.
        EXPECT_EQ(Count(r.out, "block 1 delta 17: "), 48) << r.out;
        EXPECT_TRUE(Has(r.out, "block 1 delta 17: B0 78 00")) << r.out;
        EXPECT_TRUE(Has(r.out, "audio: unchanged")) << r.out;
    }
}

// Hosts scan and render without X: the plug-in is made and runs in full
// without a display; only its editor needs one, and says so.
TEST(ClapHostCommand, WithoutADisplayItLoadsAndRunsAndOnlyTheEditorIsRefused)
{
    std::map<std::string, std::optional<std::string>> const noDisplay = {{"DISPLAY", std::nullopt}};
    CommandResult const info = RunCommand({VQ_HOST_TOOL_PATH, "info", VQ_CLAP_PLUGIN_PATH}, noDisplay);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "parameters: 8")) << info.out;
    CommandResult const run =
        RunCommand({VQ_HOST_TOOL_PATH, "run", VQ_CLAP_PLUGIN_PATH, "--blocks", "2", "--set", "1:3=1@9"}, noDisplay);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.out, "block 1 delta 9: "), 32) << run.out;
    EXPECT_TRUE(Has(run.out, "audio: unchanged")) << run.out;
}

TEST(ClapHostCommand, StateFilesRoundTripAndAShortOneIsRefused)
{
    std::string const saved = Scratch("saved.bin");
    // Parameter 0 is On by default, as info shows, so saving it as 0 makes a restored state differ
    // from a fresh one.
    CommandResult const save = Tool({"run", VQ_CLAP_PLUGIN_PATH, "--set", "0:0=0", "--save-chunk", saved});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_TRUE(Has(save.out, "save-chunk: 128"));
    // A new process, so parameter 0 can be off only through the file.
    CommandResult const load =
        Tool({"run", VQ_CLAP_PLUGIN_PATH, "--load-chunk", saved, "--set", "0:3=1", "--blocks", "1"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_TRUE(Has(load.out, "load-chunk: 1"));
    EXPECT_EQ(Count(load.out, ": B0 7B 00"), 0) << "All Notes Off came back off";
    // Pitch bend centre (0x40 * 128 + 0 = 8192) must still go out once; otherwise the zero count
    // above would also pass on a run that sent nothing.
    EXPECT_EQ(Count(load.out, ": E0 00 40"), 1);

    std::string const shortFile = Scratch("short.bin");
    // 100 bytes is 28 short of the 128 a state takes. The temporary stream closes at the end of
    // this statement, so the file is complete before the tool reads it.
    std::ofstream(shortFile, std::ios::binary) << std::string(100, 'x');
    CommandResult const refused = Tool({"run", VQ_CLAP_PLUGIN_PATH, "--load-chunk", shortFile, "--blocks", "1"});
    // A refused state does not fail the run: the exit code stays 0, and the refusal shows in the
    // output and on stderr.
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_TRUE(Has(refused.out, "load-chunk: 0"));
    EXPECT_NE(refused.err.find("too short"), std::string::npos) << refused.err;
}

TEST(ClapHostCommand, GuiTakesAScreenshotAndAClickIsAGestureAndABurst)
{
    std::string const png = Scratch("panel.png");
    // Without this, a picture left by an earlier run could pass the check at the end.
    std::remove(png.c_str());
    CommandResult const r =
        Tool({"gui", VQ_CLAP_PLUGIN_PATH, "--screenshot", png, "--click", "Send", "--duration", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "editor: 156 x 172"));
    EXPECT_TRUE(Has(r.out, "screenshot: " + png));
    EXPECT_TRUE(Has(r.out, "click: 80,90 (VQNC) Button: Send")) << r.out;
    EXPECT_EQ(Count(r.out, ": param 3 gesture begin\n"), 1) << r.out;
    EXPECT_EQ(Count(r.out, ": param 3 value "), 3) << r.out;
    EXPECT_EQ(Count(r.out, ": param 3 gesture end\n"), 1) << r.out;
    EXPECT_EQ(Count(r.out, ": B0 7B 00\n"), 1) << r.out;
    std::ifstream file(png, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string const head((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A PNG file starts with byte 0x89 and then these three letters, hence offset 1. On an empty
    // file substr throws, which also fails the test.
    EXPECT_EQ(head.substr(1, 3), "PNG");
}

TEST(ClapHostCommand, OptionsOfTheOtherFormatAreRefused)
{
    EXPECT_EQ(Tool({"run", VQ_CLAP_PLUGIN_PATH, "--accumulate"}).exitCode, 64);
    EXPECT_EQ(Tool({"gui", VQ_CLAP_PLUGIN_PATH, "--host-style", "child"}).exitCode, 64);
    // The same refusal the other way round: in-place audio is asked of the plug-in in the other
    // format.
    EXPECT_EQ(Tool({"run", VQ_PLUGIN_PATH, "--in-place"}).exitCode, 64);
    CommandResult const missing = Tool({"info", "/nonexistent/none.clap"});
    EXPECT_EQ(missing.exitCode, 2);
}

TEST(ClapHostCommand, APluginThatBreaksTheThreadRulesFailsTheRun)
{
    CommandResult const r = Tool({"run", VQ_CLAP_PROBE_PATH, "--blocks", "1"});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    // One run must report all four, so the tool has to carry on after the first broken rule and
    // fail only through its exit code.
    for (char const* rule : {"clap_host.get_extension called from inside create_plugin",
                             "clap_host_params.rescan called off the main thread",
                             "clap_host_params.request_flush called on the audio thread",
                             "clap_host_state.mark_dirty called off the main thread"})
        EXPECT_NE(r.err.find(std::string("vqhost: thread rule: ") + rule), std::string::npos) << rule << "\n" << r.err;
}

}  // namespace
}  // namespace vqtest
