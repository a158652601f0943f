// Loading as a host does: the entry's refusals, what they print, and
// loading without an X display. Runs that depend on the environment of the
// loading process use the host tool in a child process.
#include "TestSupport.h"

#include "SilentServer.h"
#include "XvfbServer.h"
#include "host/Instance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>

namespace {

using vqtest::RunHostTool;

// The host tool's own line after a refusal.
std::string const kRefusedLine = std::string("vqhost: ") + VQ_PLUGIN_PATH + " refused to create an instance\n";

TEST(PluginLoading, InfoPrintsTheIdentity)
{
    auto result = RunHostTool({"info", VQ_PLUGIN_PATH});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (char const* line :
         {"unique-id: Vqch\n", "unique-id-hex: 0x56716368\n", "effect-name: Velvetquench\n",
          "vendor: velvetquench.io\n", "product: Velvetquench\n", "vendor-version: 101\n", "vst-version: 2300\n",
          "inputs: 2\n", "outputs: 2\n", "programs: 1\n", "parameters: 8\n", "parameter.0.name: OP: All Notes Off\n",
          "parameter.3.display: Off\n", "program-name: (default)\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << "missing " << line << "in\n" << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(PluginLoading, UsineIsRefusedWithTheHostMessage)
{
    auto result = RunHostTool({"info", "--host-product", "Usine Hollyhock", VQ_PLUGIN_PATH});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Velvetquench: Failed to load plugin\n(Reason: Host not supported (Usine))\n" + kRefusedLine);
}

TEST(PluginLoading, RefusedInstanceIsDestroyedInProcess)
{
    vqhost::HostOptions options;
    options.product = "Usine";
    for (int attempt = 0; attempt < 3; ++attempt) {
        testing::internal::CaptureStderr();
        vqhost::Instance instance(vqtest::Plugin(), options);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(instance.Valid());
        EXPECT_EQ(err, "Velvetquench: Failed to load plugin\n(Reason: Host not supported (Usine))\n");
    }
    // A refusal leaves the library usable for the next host.
    vqhost::Instance next(vqtest::Plugin());
    EXPECT_TRUE(next.Valid());
}

// The requirement check at the real entry, on a processor the test chooses:
// a refusal shows the status 2 text and builds no instance (the editor would
// have asked the host for its product).
TEST(PluginLoading, ComputerThatFailsTheRequirementsIsRefusedAtTheEntry)
{
    struct Case {
        char const* cpuinfo;
        std::string atLoad;  // what the processor check prints when the library is loaded
        bool loads;
    };
    std::string const refusal =
        "Velvetquench: Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)\n";
    Case const cases[] = {
        {"cpuinfo_mmx_after_limit", "", false},
        {"cpuinfo_empty", "Error: Reading /proc/cpuinfo failed (no data).", false},
        {"cpuinfo_pentium4", "", true},
    };
    char const* asan = std::getenv("ASAN_OPTIONS");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.cpuinfo);
        auto result = RunHostTool({"info", "--trace", VQ_PLUGIN_PATH},
                                  {{"LD_PRELOAD", VQ_CPUINFO_SHIM_PATH},
                                   {"VQ_SUBSTITUTE_CPUINFO", std::string(VQ_SYSTEM_FIXTURES_DIR "/") + c.cpuinfo},
                                   // A preloaded library comes before the sanitizer's runtime.
                                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
        bool const built = result.err.find("audioMasterGetProductString") != std::string::npos;
        if (c.loads) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(built);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(built) << "no instance is built on a computer that fails";
        EXPECT_EQ(result.err.rfind(c.atLoad, 0), 0u) << result.err;
        std::string const expected = refusal + kRefusedLine;
        ASSERT_GE(result.err.size(), expected.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - expected.size()), expected) << result.err;
        EXPECT_EQ(result.err.find("Failed to load"), result.err.rfind("Failed to load")) << "one message";
    }
}

TEST(PluginLoading, HostWithoutVersionGetsNothingAndNoMessage)
{
    auto result = RunHostTool({"info", "--host-version", "0", VQ_PLUGIN_PATH});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, kRefusedLine) << "the plug-in itself says nothing";
}

// The burst a run prints for the given options (block 1, in order).
std::string BurstLines(bool notes, bool sounds, bool pitch)
{
    std::string lines;
    char line[64];
    for (vqtest::MidiBytes const& bytes : vqtest::ExpectedBurst(notes, sounds, pitch)) {
        std::snprintf(line, sizeof line, "block 1 delta 0: %02X %02X %02X\n", bytes[0], bytes[1], bytes[2]);
        lines += line;
    }
    return lines;
}

// Scanners and headless sessions load plug-ins with no display, or with one
// that names a server that is gone or hangs (which XOpenDisplay would wait for
// without end): the library loads, says once that the editor needs a display,
// and everything else works.
TEST(PluginLoading, WithoutADisplayEverythingButTheEditorWorks)
{
    vqtest::SilentServer silent;
    ASSERT_FALSE(silent.Name().empty());
    struct Case {
        char const* what;
        std::string display;
    };
    Case const cases[] = {
        {"no server", vqtest::UnusedDisplayName()},
        {"a server that never answers", silent.Name()},
    };
    std::string const chunk = testing::TempDir() + "/no-display-chunk-" + std::to_string(getpid());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::optional<std::string>> const env = {{"DISPLAY", c.display}};
        std::string const atLoad = "Error: XOpenDisplay failed.\nVelvetquench: no X display at load (tried \"" +
            c.display + "\"); the plug-in works without one, its editor needs one\n";

        auto info = RunHostTool({"info", VQ_PLUGIN_PATH}, env);
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(info.err, atLoad);
        for (char const* line : {"unique-id: Vqch\n", "inputs: 2\n", "parameters: 8\n", "has-editor: yes\n",
                                 "editor-rect: 156x172\n", "parameter.2.name: OP: Pitchbend Reset\n"})
            EXPECT_NE(info.out.find(line), std::string::npos) << "missing " << line << "in\n" << info.out;

        // Options changed and saved in one process, loaded in the next: the
        // burst follows the loaded options.
        auto save = RunHostTool(
            {"run", VQ_PLUGIN_PATH, "--blocks", "1", "--set", "0:0=0", "--set", "0:2=1", "--save-chunk", chunk}, env);
        EXPECT_EQ(save.exitCode, 0) << save.err;
        EXPECT_NE(save.out.find("save-chunk: 128\n"), std::string::npos) << save.out;
        auto load = RunHostTool(
            {"run", VQ_PLUGIN_PATH, "--blocks", "2", "--load-chunk", chunk, "--set", "1:3=1", "--midi", "0:5:90 3C 64"},
            env);
        EXPECT_EQ(load.exitCode, 0) << load.err;
        EXPECT_EQ(load.err, atLoad);
        EXPECT_EQ(load.out,
                  "load-chunk: 1\nblock 0 delta 5: 90 3C 64\n" + BurstLines(false, false, true) + "audio: unchanged\n");

        // A refusal has no box to show: its line is all.
        auto refused = RunHostTool({"info", "--host-product", "Usine", VQ_PLUGIN_PATH}, env);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err,
                  atLoad + "Velvetquench: Failed to load plugin\n(Reason: Host not supported (Usine))\n" +
                      kRefusedLine);
    }
    std::remove(chunk.c_str());
    EXPECT_GT(silent.Accepted(), 0) << "the silent server was asked";
}

// A server nobody else uses resets when its last client leaves and drops the
// connections being made at that moment: the library's look at the server
// before it connects must not be that last client.
TEST(PluginLoading, ServerThatResetsWhenIdleIsOpenedEveryTime)
{
    vqtest::XvfbServer server({vqtest::kResetWhenIdle});
    ASSERT_TRUE(server.Running());
    for (int round = 0; round < 20; ++round) {
        auto result = RunHostTool({"info", VQ_PLUGIN_PATH}, {{"DISPLAY", server.Name()}});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_EQ(result.err, "") << "round " << round;
    }
}

bool Answers(char const* name)
{
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

TEST(PluginLoading, UnsetDisplayMeansTheFirstLocalServer)
{
    // Other programs' servers may take or leave :0 while the child runs.
    bool const first = Answers(":0.0");
    auto result = RunHostTool({"info", VQ_PLUGIN_PATH}, {{"DISPLAY", std::nullopt}});
    if (Answers(":0.0") != first) GTEST_SKIP() << "a server came or went on :0 meanwhile";
    // The library loads either way; only without a server does it say so.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (!first) {
        EXPECT_NE(result.err.find("(tried \":0.0\")"), std::string::npos) << result.err;
    }
}

}  // namespace
