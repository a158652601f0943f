// The toolkit inside a host's frame, driven by the host module the way Linux
// hosts drive editors: the host learns _XEventProc (from a ReparentNotify into
// its frame, or from the frame's first child), dispatches its connection's
// events to it on its own thread, and real clicks reach the right control.
#include <gtest/gtest.h>

#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/windows/SEventTrampoline.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "host/EditorHost.h"
#include "tests/gui/WindowTestSupport.h"

#include <algorithm>
#include <memory>

// Real toolkit controls are built inside an EditorHost's frame, once for each style, and clicked
// through XTest from another connection. The open callback makes a panel with a button in it, the
// host learns the event procedure from the panel's window, and the controls' logs then show which
// of them got the click. After the open, the test thread touches the controls only through
// host.Call and works on copies of their logs.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using vqhost::EditorHost;
using vqhost::EditorStyle;
using wintest::Recorder;

class EditorHostDispatch : public ::testing::TestWithParam<EditorStyle> {};

TEST_P(EditorHostDispatch, ClicksReachTheControlUnderThePointer)
{
    wintest::Library();
    EditorHost host(GetParam(), 200, 150);
    ASSERT_TRUE(host.Valid());
    Recorder* panel = nullptr;
    Recorder* button = nullptr;

    vqhost::EditorCallbacks callbacks;
    callbacks.open = [&](Display* display, unsigned long frame) {
        // Makes the host's connection current for this callback, so both controls are made on it
        // and their events reach the host.
        SThreadDisplay current(display);
        bool const reparent = GetParam() == EditorStyle::Reparent;
        int const foreign = reparent ? 0 : static_cast<int>(frame);
        panel = new Recorder(nullptr, nullptr, 1, "panel", 0x80001, 0, 0, 156, 120, foreign, false);
        button = new Recorder(nullptr, panel, 2, "button", 0, 20, 20, 40, 30, 0, false);
        panel->Add(button);
        button->Show();
        // Moving the finished panel in causes the ReparentNotify this style learns from; in the
        // other style the frame was its parent from the start.
        if (reparent) panel->Reparent(static_cast<int>(frame));
        panel->Show();
        return true;
    };
    callbacks.close = [&] {
        delete panel;
        // The null pointer is how the last check knows that the close callback ran.
        panel = nullptr;
    };
    ASSERT_TRUE(host.Open(callbacks));
    ASSERT_NE(host.WaitForEventProc(5000), nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned long>(host.GetEventProc()), SEventTrampoline::Address());

    vqtest::XTestInput input(wintest::Observer());
    ASSERT_TRUE(input.Available());
    Window buttonWindow = 0;
    host.Call([&] { buttonWindow = button->GetWindow(); });
    input.MoveTo(buttonWindow, 10, 10);
    input.Click(1);

    std::vector<std::string> buttonLog;
    std::vector<std::string> panelLog;
    // Each poll replaces both copies, so the checks after the wait use the logs as they stood when
    // the click was complete.
    auto const sawClick = [&] {
        host.Flush();
        host.Call([&] {
            buttonLog = button->log;
            panelLog = panel->log;
        });
        return std::count(buttonLog.begin(), buttonLog.end(), "state 6") == 1;
    };
    ASSERT_TRUE(wintest::PumpUntil(wintest::Library(), sawClick));
    EXPECT_EQ(std::count(buttonLog.begin(), buttonLog.end(), "state 3"), 1);
    EXPECT_EQ(std::count(panelLog.begin(), panelLog.end(), "state 3"), 0);
    EXPECT_GT(std::count(panelLog.begin(), panelLog.end(), "draw 0 0 156 120"), 0) << "the panel was painted";
    host.Close();
    EXPECT_EQ(panel, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostDispatch, ::testing::Values(EditorStyle::Reparent, EditorStyle::Child),
                         [](auto const& info) {
                             // Gives readable test names, such as one ending in /FirstChild
                             // instead of /1.
                             return info.param == EditorStyle::Reparent ? std::string("Reparent")
                                                                        : std::string("FirstChild");
                         });

}  // namespace
