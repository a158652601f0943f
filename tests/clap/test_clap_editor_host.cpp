// The CLAP gui in the frames of the shared editor host, in each of its
// styles: the host's editor thread is the CLAP main thread (it makes the
// instance, opens the gui in its frame and runs the timers from its idle
// calls). The host destroys its frame before the gui, 20 times over; no
// error may reach the host's handler and the gui still opens afterwards.
#define VQ_FLUSH_INJECTION_FUNCTIONS
#include "ClapSession.h"
#include "FlushInjection.h"
#include "XvfbServer.h"
#include "host/EditorHost.h"

#include <X11/Xlib.h>

#include <atomic>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::EditorCallbacks;
using vqhost::EditorHost;
using vqhost::EditorStyle;

std::atomic<int> hostErrors{0};
std::atomic<Display*> lastErrorDisplay{nullptr};
std::atomic<int> lastErrorRequest{0};
int CountingHandler(Display* display, XErrorEvent* error)
{
    lastErrorDisplay = display;
    lastErrorRequest = error->request_code;
    ++hostErrors;
    return 0;
}

// gui create, set_parent and show at open; hide and destroy at close; the
// timers at every idle call. With injectAt > 0 the host destroys its frame
// right before the injectAt-th flush or sync that set_parent makes (INT_MAX:
// only counts them into *points).
EditorCallbacks ClapEditorOf(ClapInstance& instance, Display* host = nullptr, int injectAt = 0, int* points = nullptr)
{
    EditorCallbacks callbacks;
    callbacks.open = [&instance, host, injectAt, points](Display*, unsigned long frame) {
        clap_plugin_gui_t const* gui = instance.Gui();
        if (!gui->create(instance.Plugin(), CLAP_WINDOW_API_X11, false)) return false;
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = frame;
        if (injectAt > 0)
            FlushInjection::Arm(host, injectAt, [host, frame] {
                XDestroyWindow(host, frame);
                XSync(host, False);
            });
        bool const parented = gui->set_parent(instance.Plugin(), &window);
        int const counted = FlushInjection::Disarm();
        if (points) *points = counted;
        if (!parented || !gui->show(instance.Plugin())) {
            gui->destroy(instance.Plugin());
            return false;
        }
        return true;
    };
    callbacks.close = [&instance] {
        instance.Gui()->hide(instance.Plugin());
        instance.Gui()->destroy(instance.Plugin());
    };
    callbacks.idle = [&instance] { instance.Idle(); };
    return callbacks;
}

Window FirstChild(Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window first = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) first = children[0];
    if (children) XFree(children);
    return first;
}

char const* StyleName(EditorStyle style)
{
    switch (style) {
    case EditorStyle::Reparent:
        return "Reparent";
    case EditorStyle::Child:
        return "Child";
    case EditorStyle::NoDisplay:
        return "NoDisplay";
    case EditorStyle::Counting:
        return "Counting";
    case EditorStyle::Subtree:
        return "Subtree";
    }
    return "?";
}

class ClapInEditorHost : public ::testing::TestWithParam<EditorStyle> {
protected:
    void SetUp() override
    {
        // Once, before the first editor host, which puts its own in front of
        // it and never takes it away (as hosts do).
        static bool const installed [[maybe_unused]] = [] {
            XSetErrorHandler(&CountingHandler);
            return true;
        }();
        hostErrors = 0;
    }
};

TEST_P(ClapInEditorHost, TheHostDestroysItsFrameBeforeTheGuiTwentyTimes)
{
    Library();
    EditorHost host(GetParam(), 156, 172);
    ASSERT_TRUE(host.Valid());
    host.SetWatchdog(30000);
    std::unique_ptr<ClapInstance> instance;
    host.Call([&] { instance = std::make_unique<ClapInstance>(Library()); });
    ASSERT_TRUE(instance->Valid());
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(host.Open(ClapEditorOf(*instance))) << "round " << round;
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a few ticks first
        host.DestroyFrame();
        host.Close();
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << "the last of request " << lastErrorRequest
                             << (lastErrorDisplay == host.GetDisplay() ? " on the host's connection"
                                                                       : " on another connection")
                             << "\n"
                             << text;
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << text;

    // Still opens, in the fresh frame.
    ASSERT_TRUE(host.Open(ClapEditorOf(*instance)));
    Display* look = XOpenDisplay(nullptr);
    ASSERT_NE(look, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSync(look, False);
    EXPECT_NE(FirstChild(look, host.GetFrame()), 0u);
    XCloseDisplay(look);
    host.Close();
    host.Call([&] {
        EXPECT_EQ(instance->TimerCount(), 0);
        EXPECT_TRUE(instance->Violations().empty());
        instance.reset();
    });
    EXPECT_EQ(hostErrors, 0);
}

// The same with the frame gone right before each flush or sync set_parent
// makes, so that the plug-in's last requests of it meet a window that is gone.
TEST_P(ClapInEditorHost, TheFrameGoesRightBeforeEachFlushOfSetParent)
{
    Library();
    EditorHost host(GetParam(), 156, 172);
    ASSERT_TRUE(host.Valid());
    host.SetWatchdog(30000);
    std::unique_ptr<ClapInstance> instance;
    host.Call([&] { instance = std::make_unique<ClapInstance>(Library()); });
    int points = 0;
    ASSERT_TRUE(host.Open(ClapEditorOf(*instance, host.GetDisplay(), INT_MAX, &points)));
    host.Close();
    ASSERT_GT(points, 0);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        int const at = 1 + round % points;
        host.Open(ClapEditorOf(*instance, host.GetDisplay(), at));
        host.DestroyFrame();
        host.Close();
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << text;
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << text;
    host.Call([&] {
        EXPECT_EQ(instance->TimerCount(), 0);
        instance.reset();
    });
}

INSTANTIATE_TEST_SUITE_P(Styles, ClapInEditorHost,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting, EditorStyle::Subtree),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace vqtest
