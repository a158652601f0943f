// A CLAP host that destroys the window it handed to set_parent before it is
// done with the gui: right after set_parent, after a few timer ticks, before
// destroy or before the next set_parent. The plug-in's own connection must
// take every error that brings, the host's handler sees none, the panel is
// rebuilt in the next window and nothing is left behind on the server.
#define VQ_FLUSH_INJECTION_FUNCTIONS
#include "ClapSession.h"
#include "FlushInjection.h"
#include "ServerResources.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <X11/Xlib.h>

#include <atomic>
#include <climits>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::ClapFrame;
using vqhost::clap::Pump;

// The host's handler: with Xlib's default one in its place, any error that
// reached it would have ended the host.
std::atomic<int> hostErrors{0};
int CountingHandler(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "the host's handler got error %d of request %d\n", error->error_code, error->request_code);
    ++hostErrors;
    return 0;
}

class LostParent : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = XSetErrorHandler(&CountingHandler);
        hostErrors = 0;
    }
    void TearDown() override { XSetErrorHandler(previous); }

    bool SetParent(ClapInstance& instance, ClapFrame& frame)
    {
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = frame.Window();
        return instance.Gui()->set_parent(instance.Plugin(), &window);
    }

    XErrorHandler previous = nullptr;
};

Window FirstChild(Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window first = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) first = children[0];
    if (children) XFree(children);
    return first;
}

struct LossCase {
    char const* name;
    int ticksMs;  // timer ticks between set_parent and the host's destroy
    bool show;  // show before the window goes
};

class ParentGoesFirst : public LostParent, public ::testing::WithParamInterface<LossCase> {};

// gui.create, set_parent(W), W destroyed by the host, gui.destroy; 20 times.
TEST_P(ParentGoesFirst, GuiDestroyAfterwardsReachesNoHandler)
{
    LossCase const c = GetParam();
    Active a;
    clap_plugin_gui_t const* gui = a.instance.Gui();
    clap_plugin_t const* plugin = a.instance.Plugin();
    for (int round = 0; round < 20; ++round) {
        ClapFrame frame(156, 172);
        ASSERT_TRUE(frame.Valid());
        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(SetParent(a.instance, frame));
        if (c.show) {
            EXPECT_TRUE(gui->show(plugin));
        }
        if (c.ticksMs > 0) Pump(a.instance, &frame, c.ticksMs);
        frame.DestroyWindow();
        gui->destroy(plugin);
        EXPECT_EQ(XSetErrorHandler(&CountingHandler), &CountingHandler)
            << "round " << round << ": nothing of the gui's keeps our handler in the host";
        Pump(a.instance, &frame, 5);
        EXPECT_EQ(a.instance.TimerCount(), 0);
    }
    EXPECT_EQ(hostErrors, 0);
    // The plug-in still opens in a window that stays.
    ClapFrame frame(156, 172);
    ASSERT_TRUE(vqhost::clap::OpenGui(a.instance, frame));
    Pump(a.instance, &frame, 60);
    EXPECT_NE(FirstChild(frame.Display(), frame.Window()), 0u);
    vqhost::clap::CloseGui(a.instance);
    EXPECT_EQ(hostErrors, 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ParentGoesFirst,
                         testing::Values(LossCase{"AtOnce", 0, false}, LossCase{"AtOnceShown", 0, true},
                                         LossCase{"AfterTicks", 60, true}),
                         [](testing::TestParamInfo<LossCase> const& info) { return std::string(info.param.name); });

bool SetParentTo(ClapInstance& instance, ClapFrame& frame)
{
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = frame.Window();
    return instance.Gui()->set_parent(instance.Plugin(), &window);
}

// The gui's steps, each done with the frame armed; the steps before it
// are done plainly first.
enum class Step { SetParent, Show, Tick, Hide, Destroy };

void RunSteps(ClapInstance& instance, ClapFrame& frame, Step step, Step armedAt, int at)
{
    clap_plugin_gui_t const* gui = instance.Gui();
    clap_plugin_t const* plugin = instance.Plugin();
    auto arm = [&](Step now) {
        if (now != armedAt) return;
        FlushInjection::Arm(frame.Display(), at, [&frame] {
            Display* const host = frame.Display();
            frame.DestroyWindow();
            XSync(host, False);
        });
    };
    arm(Step::SetParent);
    SetParentTo(instance, frame);
    if (step == Step::SetParent) return;
    arm(Step::Show);
    gui->show(plugin);
    if (step == Step::Show) return;
    arm(Step::Tick);
    instance.RunTimers();
    if (step == Step::Tick) return;
    arm(Step::Hide);
    gui->hide(plugin);
}

struct StepCase {
    char const* name;
    Step step;
};

class ParentGoesBeforeTheRequests : public LostParent, public ::testing::WithParamInterface<StepCase> {};

// For each flush or sync the step makes, a round in which the host's window
// is gone right before it: every request the plug-in makes on the way, up to
// and through gui.destroy, is covered (no error goes uncovered, none reaches
// the host's handler).
TEST_P(ParentGoesBeforeTheRequests, EveryRequestOnThePathIsCovered)
{
    Step const step = GetParam().step;
    Active a;
    clap_plugin_gui_t const* gui = a.instance.Gui();
    clap_plugin_t const* plugin = a.instance.Plugin();
    // How many flushes and syncs the step makes when nothing is lost.
    int points = 0;
    {
        ClapFrame frame(156, 172);
        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        RunSteps(a.instance, frame, step == Step::Destroy ? Step::Hide : step, step, INT_MAX);
        if (step == Step::Destroy) gui->destroy(plugin);
        points = FlushInjection::Disarm();
        if (step != Step::Destroy) gui->destroy(plugin);
    }
    ASSERT_GT(points, 0);
    testing::internal::CaptureStderr();
    for (int at = 1; at <= points; ++at) {
        ClapFrame frame(156, 172);
        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        RunSteps(a.instance, frame, step == Step::Destroy ? Step::Hide : step, step, at);
        gui->destroy(plugin);
        FlushInjection::Disarm();
        EXPECT_EQ(a.instance.TimerCount(), 0);
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << text;
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << points << " points:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Steps, ParentGoesBeforeTheRequests,
                         testing::Values(StepCase{"SetParent", Step::SetParent}, StepCase{"Show", Step::Show},
                                         StepCase{"Tick", Step::Tick}, StepCase{"Hide", Step::Hide},
                                         StepCase{"Destroy", Step::Destroy}),
                         [](testing::TestParamInfo<StepCase> const& info) { return std::string(info.param.name); });

// set_parent(W1), W1 destroyed, set_parent(W2): the panel is built again in W2,
// and the windows of the lost one do not pile up on the server.
TEST_F(LostParent, SetParentAfterTheHostDestroyedItsWindowRebuildsThePanelAndLeavesNothing)
{
    Active a;
    clap_plugin_gui_t const* gui = a.instance.Gui();
    clap_plugin_t const* plugin = a.instance.Plugin();
    Display* look = XOpenDisplay(nullptr);
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    Window ours = 0;  // any id of the library's client names it
    int windowsAfterFirst = -1;
    for (int round = 0; round < 20; ++round) {
        ClapFrame frame(156, 172);
        ASSERT_TRUE(SetParent(a.instance, frame));
        EXPECT_TRUE(gui->show(plugin));
        Pump(a.instance, &frame, 40);
        XSync(look, False);
        Window const panel = FirstChild(look, frame.Window());
        ASSERT_NE(panel, 0u) << "round " << round << ": the panel is in the new window";
        if (!ours) ours = panel;
        int const windows = ResourceCount(look, ours, "WINDOW");
        if (round == 0) windowsAfterFirst = windows;
        EXPECT_EQ(windows, windowsAfterFirst) << "round " << round;
        frame.DestroyWindow();
        Pump(a.instance, &frame, 10);
    }
    gui->destroy(plugin);
    XSync(look, False);
    EXPECT_EQ(ResourceCount(look, ours, "WINDOW"), 0) << "destroy leaves no window of the library's";
    EXPECT_EQ(hostErrors, 0);
    XCloseDisplay(look);
}

}  // namespace
}  // namespace vqtest
