// Repaint requests from another thread while the control's own thread changes
// the window under them: the window goes with a host's frame, the control is
// moved into another frame, the host's connection is forgotten. Meant for the
// ThreadSanitizer build, which sees an unsynchronised hand-over of the
// window, its connection or its X parent.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "tests/gui/WindowTestSupport.h"

#include "framework/gui/windows/SThreadDisplay.h"

#include <atomic>
#include <memory>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;

Window MakeFrame(Display* host)
{
    Window const frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 10, 10, 120, 70, 0, 0, 0);
    XSelectInput(host, frame, SubstructureNotifyMask);
    XMapWindow(host, frame);
    XSync(host, False);
    return frame;
}

TEST(WindowFieldsAcrossThreads, RepaintRequestsWhileTheWindowIsHandedOver)
{
    wintest::Library();
    for (int round = 0; round < 80; ++round) {
        Display* const host = XOpenDisplay(LibraryDisplayName().c_str());
        ASSERT_NE(host, nullptr);
        Window const first = MakeFrame(host);
        Window const second = MakeFrame(host);
        std::unique_ptr<wintest::Recorder> control;
        {
            SThreadDisplay onHost(host);
            control = std::make_unique<wintest::Recorder>(nullptr, nullptr, 1, "fields", 0, 0, 0, 120, 70,
                                                          static_cast<int>(first), false);
            control->Show();
            wintest::Pump(host);
        }
        std::atomic<bool> stop{false};
        std::thread requests([&] {
            // A burst, not a flood: the host's pump below must get through the messages.
            for (int i = 0; i < 300 && !stop; ++i) {
                control->Refresh();
                control->RefreshOutlines();
                control->RefreshArea(1);
            }
        });
        {
            SThreadDisplay onHost(host);
            control->Reparent(static_cast<int>(second));  // the X parent changes
            wintest::Pump(host);
            XDestroyWindow(host, second);  // the window goes with the frame
            wintest::Pump(host);
            if (round % 2) SControl::ForgetDisplay(host);  // the connection is forgotten
        }
        stop = true;
        requests.join();
        control.reset();
        XDestroyWindow(host, first);
        XCloseDisplay(host);
    }
}

}  // namespace
