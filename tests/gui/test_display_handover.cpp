// Connections handed over by a host: each control keeps talking to the
// connection its window was made on; repaint requests from other threads go
// out on the library's own connection and still reach the host's; and after the
// host closed its connection, the controls made on it are told to forget it,
// the next open can tell their windows are gone, and deleting them sends nothing.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "tests/gui/WindowTestSupport.h"

#include <memory>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Recorder;

using Log = std::vector<std::string>;

// A host's connection, opened with or without Xlib's thread support (the
// process has it switched on; what matters is that only one thread uses it).
Display* OpenHost() { return XOpenDisplay(LibraryDisplayName().c_str()); }

std::unique_ptr<Recorder> MakeOn(Display* display, unsigned int id = 1)
{
    SThreadDisplay current(display);
    return std::make_unique<Recorder>(nullptr, nullptr, id, "panel", 0, 0, 0, 60, 40, 0, false);
}

TEST(DisplayHandover, AControlKeepsTheConnectionItWasMadeOn)
{
    Library();
    Display* first = OpenHost();
    Display* second = OpenHost();
    auto control = MakeOn(first);
    EXPECT_EQ(control->GetDisplay(), first);
    XSync(first, False);

    SThreadDisplay now(second);
    unsigned long const before = NextRequest(second);
    control->Show();
    control->Move(1, 1);
    control->SetSize(20, 20);
    control->Hide();
    EXPECT_EQ(NextRequest(second), before) << "a request went to a connection that did not make the window";
    XSync(first, False);
    XWindowAttributes a{};
    XGetWindowAttributes(second, control->GetWindow(), &a);
    EXPECT_EQ(a.width, 20);
    control.reset();
    XCloseDisplay(first);
    XCloseDisplay(second);
}

TEST(DisplayHandover, RepaintsFromOtherThreadsGoOutOnTheLibraryConnection)
{
    Display* library = Library();
    Display* host = OpenHost();
    auto control = MakeOn(host);
    control->Show();
    wintest::Pump(host);
    control->Take();

    unsigned long const hostBefore = NextRequest(host);
    unsigned long const libraryBefore = NextRequest(library);
    std::thread idle([&] {
        control->Refresh();
        control->RefreshArea(4);
        control->RefreshOutlines();
    });
    idle.join();
    EXPECT_EQ(NextRequest(host), hostBefore) << "the idle thread drove the host's connection";
    EXPECT_GT(NextRequest(library), libraryBefore);

    // The host's connection made the window, so it receives and paints.
    ASSERT_TRUE(wintest::PumpUntil(host, [&] { return control->log.size() >= 4; }));
    EXPECT_EQ(control->Take(), (Log{"draw 0 0 60 40", "outlines 0 0 60 40", "area 4", "outlines 0 0 60 40"}));
    control.reset();
    XCloseDisplay(host);
}

TEST(DisplayHandover, AfterTheHostClosedItsConnection)
{
    Library();
    Display* host = OpenHost();
    auto panel = MakeOn(host, 1);
    Recorder* child = nullptr;
    {
        SThreadDisplay current(host);
        child = new Recorder(nullptr, panel.get(), 2, "button", 0, 5, 5, 10, 10, 0, false);
    }
    panel->Add(child);
    panel->Show();
    XSync(host, False);
    EXPECT_TRUE(panel->WindowExists(host));
    Window const old = panel->GetWindow();

    // The editor closes; the host then closes its connection.
    EXPECT_EQ(SControl::ForgetDisplay(host), 2);
    EXPECT_EQ(panel->GetWindow(), 0u);
    EXPECT_EQ(panel->GetDisplay(), nullptr);
    XCloseDisplay(host);

    // The next open hands over a new connection, perhaps at the same address.
    Display* next = OpenHost();
    EXPECT_FALSE(panel->WindowExists(next));
    XWindowAttributes a{};
    {
        testing::internal::CaptureStderr();
        vorn::gui::SErrorTrap trap(next);
        XGetWindowAttributes(next, old, &a);
        EXPECT_TRUE(trap.Failed()) << "the server destroyed the windows with their connection";
        testing::internal::GetCapturedStderr();
    }
    // Nothing is sent anywhere while the old controls go.
    panel->Show();
    panel->Refresh();
    panel.reset();
    EXPECT_EQ(SControlRegistry::OnDisplay(host).size(), 0u);

    // New controls on the new connection work as usual.
    auto fresh = MakeOn(next);
    EXPECT_TRUE(fresh->WindowExists(next));
    fresh.reset();
    XCloseDisplay(next);
}

int hostErrors = 0;
int CountingHandler(Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

TEST(DisplayHandover, TheHostDestroysItsFrameBeforeTheEditorCloses)
{
    Display* library = Library();
    Display* host = OpenHost();
    Window const frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 200, 200, 0, 0, 0);
    XMapWindow(host, frame);
    XSync(host, False);
    XErrorHandler const previous = XSetErrorHandler(&CountingHandler);
    hostErrors = 0;

    auto* panel = new Recorder(nullptr, nullptr, 1, "panel", 0, 0, 0, 100, 100, static_cast<int>(frame), false);
    auto* button = new Recorder(nullptr, panel, 2, "button", STYLE_OUTLINE, 5, 5, 20, 20, 0, false);
    panel->Add(button);
    button->Show();
    panel->Show();
    XSync(library, False);
    XDestroyWindow(host, frame);
    XSync(host, False);

    // Events queued before the destruction still come: a crossing asks for an
    // outline, an exposure paints.
    testing::internal::CaptureStderr();
    button->Refresh();
    button->RefreshOutlines();
    panel->RefreshArea(1);
    XEvent expose{};
    expose.type = Expose;
    expose.xexpose.display = library;
    expose.xexpose.window = button->GetWindow();
    SControl::eventProc(&expose);
    XEvent outlines{};
    outlines.type = ClientMessage;
    outlines.xclient.display = library;
    outlines.xclient.window = button->GetWindow();
    outlines.xclient.message_type = XInternAtom(library, "WM_PAINT_OUTLINES", False);
    outlines.xclient.format = 32;
    SControl::eventProc(&outlines);
    XSync(library, False);

    // The editor's close and clean-up, before any event about it was read.
    panel->Hide();
    panel->Reparent(0);
    delete panel;
    XSync(library, False);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostErrors, 0) << "an error reached the host's handler";
    XSetErrorHandler(previous);
    XCloseDisplay(host);
}

TEST(DisplayHandover, AWindowThatIsNotOursAnyMoreDoesNotCount)
{
    Display* library = Library();
    auto control = MakeOn(library);
    XSync(library, False);
    EXPECT_TRUE(control->WindowExists(library));
    EXPECT_FALSE(control->WindowExists(nullptr));
    // Somebody else rewrote the binding: the window is no proof of our control.
    Display* observer = wintest::Observer();
    Atom const property = XInternAtom(observer, "_VORNWND", False);
    long const value = 99999;
    XChangeProperty(observer, control->GetWindow(), property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&value), 1);
    XSync(observer, False);
    EXPECT_FALSE(control->WindowExists(library));
}

}  // namespace
