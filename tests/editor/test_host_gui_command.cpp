// `vqhost gui` as a user runs it, on a private X server: the editor opens, a
// click on the panic button by its window name prints the automation and the
// burst, host automation and reopening work in each host style, the
// screenshot is a PNG of the panel, and mistakes get a clear message.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <unistd.h>

VQ_PRIVATE_X_SERVER();

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

// The tool with arguments; stdout kept, stderr merged into it.
ToolRun Tool(std::string const& arguments)
{
    std::string const command = std::string(VQ_HOST_TOOL_PATH) + " " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int const status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int Count(std::string const& text, std::string const& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(HostGuiCommand, AClickOnPanicByNamePrintsTheBurstInEachHostStyle)
{
    for (char const* style : {"reparent", "child", "no-display"}) {
        SCOPED_TRACE(style);
        ToolRun const run = Tool(std::string("gui ") + VQ_PLUGIN_PATH + " --host-style " + style +
                                 " --click Send --automate 0:1=1 --close-reopen 2 --duration 200");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("editor: 156 x 172\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("click: 80,90 (VQNC) Button: Send\n"), std::string::npos) << run.out;
        EXPECT_EQ(Count(run.out, " automate: index 3 value "), 3) << run.out;
        EXPECT_EQ(Count(run.out, ": B0 7B 00\n"), 1) << "one burst, All Notes Off on channel 1";
        EXPECT_EQ(Count(run.out, " 7B 00\n"), 16);
        EXPECT_EQ(Count(run.out, " 00 40\n"), 16) << "pitch-bend centre on every channel";
        EXPECT_NE(run.out.find("set: index 1 value 1\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("reopen: 2\n"), std::string::npos) << run.out;
    }
}

TEST(HostGuiCommand, TheScreenshotIsThePanel)
{
    // The pointer away from where the frame will be: no hover outline.
    Display* look = XOpenDisplay(nullptr);
    ASSERT_NE(look, nullptr);
    XWarpPointer(look, None, DefaultRootWindow(look), 0, 0, 0, 0, 600, 600);
    XSync(look, False);
    XCloseDisplay(look);
    // One file per process: builds of other configurations may run this test at the same time.
    std::string const path = ::testing::TempDir() + "vqhost-gui-screenshot-" + std::to_string(getpid()) + ".png";
    std::remove(path.c_str());
    ToolRun const run = Tool(std::string("gui ") + VQ_PLUGIN_PATH + " --screenshot " + path + " --duration 0");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("screenshot: " + path + "\n"), std::string::npos) << run.out;
    vqtest::RgbImage shot;
    std::string error;
    ASSERT_TRUE(vqtest::ReadPng(path, &shot, &error)) << error;
    // The frame shows the panel after its first idle pass (the editor's own golden picture).
    if (!vqtest::UpdatingGoldens()) {
        EXPECT_TRUE(vqtest::MatchesGolden(shot, std::string(VQ_FIXTURES_DIR) + "/golden/panel.png"));
    }
    std::remove(path.c_str());
}

TEST(HostGuiCommand, MistakesGetAClearMessage)
{
    struct Case {
        std::string arguments;
        int status;
        char const* message;
    };
    std::string const plugin = VQ_PLUGIN_PATH;
    Case const cases[] = {
        {"gui " + plugin + " --host-style floating", 64,
         "--host-style needs reparent, child, no-display, counting or subtree"},
        {"gui " + plugin + " --click 10,", 64, "--click needs X,Y"},
        {"gui " + plugin + " --automate 10:1", 64, "--automate needs TIME:INDEX=VALUE"},
        {"gui " + plugin + " --blocks 3", 64, "unknown option --blocks for gui"},
        {"run " + plugin + " --screenshot x.png", 64, "unknown option --screenshot for run"},
        {"gui " + plugin + " --click Nothing --duration 0", 64, "no window named \"Nothing\" in the editor"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun const run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}

}  // namespace
