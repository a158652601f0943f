// The LV2 UI when the host destroys its ui:parent window before cleanup, 20
// times over: right after instantiate, after a few idle calls, and right
// before each flush or sync instantiate makes. No error may reach the host's
// handler, none may go uncovered on the library's own connection, and a UI
// made afterwards still shows in its window. And our own connection: an
// error read at idle that no trap covers reaches no host handler, and cleanup
// leaves no handler of ours installed in the host.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#define VQ_FLUSH_INJECTION_FUNCTIONS
#include "FlushInjection.h"
#include "UncoveredError.h"
#include "XvfbServer.h"
#include "host/lv2/Lv2Host.h"

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include <X11/Xlib.h>

VQ_PRIVATE_X_SERVER();

namespace {

using vqtest::FlushInjection;

constexpr char const* kPluginUri = "https://velvetquench.io/plugins/velvetquench";

std::atomic<int> hostErrors{0};
int CountingHandler(Display*, XErrorEvent* error)
{
    ++hostErrors;
    std::fprintf(stderr, "the host's handler got error %d of request %d\n", error->error_code, error->request_code);
    return 0;
}

class Lv2UiLostParent : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = XSetErrorHandler(&CountingHandler);
        hostErrors = 0;
        library = dlopen(VQ_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library) << dlerror();
        auto entry = reinterpret_cast<LV2UI_Descriptor const* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_TRUE(entry);
        descriptor = entry(0);
        ASSERT_TRUE(descriptor);
        idle = static_cast<LV2UI_Idle_Interface const*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_TRUE(idle);
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
    }

    void TearDown() override
    {
        if (display) XCloseDisplay(display);
        if (library) dlclose(library);
        XSetErrorHandler(previous);
    }

    Window NewFrame()
    {
        Window const frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 156, 172, 0, 0, 0);
        XMapWindow(display, frame);
        XSync(display, False);
        return frame;
    }

    LV2UI_Handle Instantiate(Window frame)
    {
        LV2_Feature mapFeature = {LV2_URID__map, urids.MapFeature()};
        LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(frame))};
        LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
        LV2_Feature const* features[] = {&mapFeature, &parentFeature, &idleFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        return descriptor->instantiate(
            descriptor, kPluginUri, VQ_LV2_BUNDLE_DIR,
            [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, void const*) {}, this, &widget, features);
    }

    void Idle(LV2UI_Handle handle, int passes)
    {
        for (int i = 0; i < passes; ++i) {
            idle->idle(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void Destroy(Window frame)
    {
        XDestroyWindow(display, frame);
        XSync(display, False);
    }

    bool HasChild(Window frame)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool const asked = XQueryTree(display, frame, &root, &parent, &children, &count);
        if (children) XFree(children);
        return asked && count > 0;
    }

    void* library = nullptr;
    LV2UI_Descriptor const* descriptor = nullptr;
    LV2UI_Idle_Interface const* idle = nullptr;
    vqhost::Lv2UridMap urids;
    Display* display = nullptr;
    XErrorHandler previous = nullptr;
};

TEST_F(Lv2UiLostParent, TheParentGoesBeforeCleanupTwentyTimes)
{
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        Window const frame = NewFrame();
        LV2UI_Handle const handle = Instantiate(frame);
        ASSERT_TRUE(handle) << "round " << round;
        if (round % 2) Idle(handle, 5);
        Destroy(frame);
        if (round % 4 == 1) Idle(handle, 3);  // idle calls after the window went
        descriptor->cleanup(handle);
        EXPECT_EQ(XSetErrorHandler(&CountingHandler), &CountingHandler)
            << "round " << round << ": nothing of ours stays installed";
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << text;
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << text;
    Window const frame = NewFrame();
    LV2UI_Handle const handle = Instantiate(frame);
    ASSERT_TRUE(handle);
    Idle(handle, 5);
    XSync(display, False);
    EXPECT_TRUE(HasChild(frame)) << "a UI made afterwards shows in its window";
    descriptor->cleanup(handle);
    Destroy(frame);
    EXPECT_EQ(hostErrors, 0);
}

// Instantiate, idle calls, cleanup, the window kept: what our requests left
// waiting is settled by cleanup, not at some later sync.
TEST_F(Lv2UiLostParent, CleanupLeavesNoHandlerOfOurs)
{
    for (int round = 0; round < 5; ++round) {
        Window const frame = NewFrame();
        LV2UI_Handle const handle = Instantiate(frame);
        ASSERT_TRUE(handle);
        Idle(handle, 3);
        descriptor->cleanup(handle);
        EXPECT_EQ(XSetErrorHandler(&CountingHandler), &CountingHandler) << "round " << round;
        Destroy(frame);
    }
    EXPECT_EQ(hostErrors, 0);
}

// A request nobody covered fails on our own connection, with the host's
// handler installed (as after a trap of the host's own): idle, which reads
// that connection, keeps the error from the host's handler, and says so.
TEST_F(Lv2UiLostParent, AnUncoveredErrorReadAtIdleReachesNoHostHandler)
{
    Window const frame = NewFrame();
    FlushInjection::Arm(display, INT_MAX, [] {});
    LV2UI_Handle const handle = Instantiate(frame);
    FlushInjection::Disarm();
    ASSERT_TRUE(handle);
    Display* const own = FlushInjection::Get().seen;
    ASSERT_TRUE(own) << "instantiate flushes the UI's own connection";
    Idle(handle, 3);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        XSetErrorHandler(&CountingHandler);
        vqtest::QueueUncoveredError(own, display);
        Idle(handle, 1);  // sends it
        ASSERT_TRUE(vqtest::WaitForUncoveredError(own, display));
        Idle(handle, 1);  // reads the error
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << text;
    EXPECT_NE(text.find("no trap covered"), std::string::npos) << "read and dropped\n" << text;
    descriptor->cleanup(handle);
    EXPECT_EQ(XSetErrorHandler(&CountingHandler), &CountingHandler);
    Destroy(frame);
    EXPECT_EQ(hostErrors, 0);
}

TEST_F(Lv2UiLostParent, TheParentGoesRightBeforeEachFlushOfInstantiate)
{
    int points = 0;
    {
        Window const frame = NewFrame();
        FlushInjection::Arm(display, INT_MAX, [] {});
        LV2UI_Handle const handle = Instantiate(frame);
        points = FlushInjection::Disarm();
        ASSERT_TRUE(handle);
        descriptor->cleanup(handle);
        Destroy(frame);
    }
    ASSERT_GT(points, 0);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20; ++round) {
        Window const frame = NewFrame();
        FlushInjection::Arm(display, 1 + round % points, [this, frame] { Destroy(frame); });
        LV2UI_Handle const handle = Instantiate(frame);
        FlushInjection::Disarm();
        if (handle) {
            Idle(handle, 2);
            descriptor->cleanup(handle);
        }
        XSync(display, False);
    }
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << text;
    EXPECT_EQ(text.find("no trap covered"), std::string::npos) << points << " points\n" << text;
}

}  // namespace
