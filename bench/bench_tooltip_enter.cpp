// From the pointer entering a control with a tooltip (real input through
// XTest) to the end of the tooltip's Draw on the host's editor thread, in
// units of one XSync round trip to the same server measured in the same run.
// The host is the editor host module: the control sits in its frame and the
// host dispatches to _XEventProc.
//   DISPLAY=:N build-bench/bench/bench_tooltip_enter [samples]   (default 200)
#include "editor/SGlobals.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"
#include "host/EditorHost.h"

#include "bench/XRoundTrip.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes the end of each paint.
class TimedToolTip : public vorn::gui::SToolTip {
public:
    using SToolTip::SToolTip;
    // Only the first paint after the bench armed it counts (the exposure that
    // follows paints again).
    void Draw(Rect const& r) override
    {
        SToolTip::Draw(r);
        XSync(GetDisplay(), False);
        if (armed.exchange(false)) painted.store(Clock::now().time_since_epoch().count());
    }
    std::atomic<bool> armed{false};
    std::atomic<Clock::rep> painted{0};
};

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The stamp once it is later than `after`.
Clock::rep WaitFor(std::atomic<Clock::rep>& stamp, Clock::rep after)
{
    auto const limit = Clock::now() + std::chrono::seconds(2);
    Clock::rep seen = stamp.load();
    while (seen <= after) {
        if (Clock::now() > limit) return 0;
        std::this_thread::yield();
        seen = stamp.load();
    }
    return seen;
}

}  // namespace

int main(int argc, char** argv)
{
    vorn::gui::InitThreads();
    if (!vorn::gui::OpenLibraryDisplay()) return 1;
    int const samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    StaticData().AddColours();

    vqhost::EditorHost host(vqhost::EditorStyle::Child, 156, 172);
    if (!host.Valid()) return 1;
    SGlobals globals;
    vorn::gui::SWindow* panel = nullptr;
    vorn::gui::SWindow* button = nullptr;
    TimedToolTip* tip = nullptr;
    vqhost::EditorCallbacks callbacks;
    callbacks.open = [&](Display* display, unsigned long frame) {
        vorn::gui::AdoptHostDisplay(display);
        panel =
            new vorn::gui::SWindow(&globals, nullptr, 1, "panel", 0, 0, 0, 156, 172, static_cast<int>(frame), false);
        tip = new TimedToolTip(panel, true);
        tip->SetShaped(true);
        button = new vorn::gui::SWindow(&globals, panel, 3, "button", 0, 36, 60, 28, 16, 0, false);
        panel->Add(button);
        button->SetTooltip(tip, "Option:\nAll Notes Off", 0);
        tip->EnableTooltips(true);
        panel->Show();
        button->Show();
        return true;
    };
    callbacks.close = [&] {
        delete panel;
        panel = nullptr;
        delete globals.cursor;
        globals.cursor = nullptr;
    };
    host.Open(callbacks);
    if (!host.WaitForEventProc(5000)) {
        std::fputs("the host learned no event procedure\n", stderr);
        return 1;
    }
    Display* probe = XOpenDisplay(nullptr);
    int x = 0, y = 0;
    Window child = 0;
    host.Call([&] {
        XTranslateCoordinates(vorn::gui::ActiveDisplay(), button->GetWindow(),
                              DefaultRootWindow(vorn::gui::ActiveDisplay()), 14, 8, &x, &y, &child);
    });
    double const before = vqbench::RoundTripSeconds(probe);
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        XTestFakeMotionEvent(probe, 0, 0, 0, CurrentTime);
        XSync(probe, False);
        host.Flush();
        Clock::rep const last = tip->painted.load();
        tip->armed = true;
        Clock::time_point const start = Clock::now();
        XTestFakeMotionEvent(probe, 0, x, y, CurrentTime);
        XFlush(probe);
        Clock::rep const painted = WaitFor(tip->painted, last);
        if (!painted) {
            std::fputs("the tooltip was not painted\n", stderr);
            break;
        }
        times.push_back(std::chrono::duration<double>(Clock::duration(painted) - start.time_since_epoch()).count());
    }
    double const after = vqbench::RoundTripSeconds(probe);
    host.Close();
    XCloseDisplay(probe);
    if (times.empty()) return 1;
    double const unit = (before + after) / 2;
    double const median = Median(times);
    std::printf(
        "Pointer enters a control -> its shaped tooltip painted (and synced) on the host's thread, %zu samples\n",
        times.size());
    std::printf("  XSync round trip  %.1f us (before %.1f, after %.1f)\n", unit * 1e6, before * 1e6, after * 1e6);
    std::printf("  median            %.1f us = %.2f round trips   (goal: at most 10)\n", median * 1e6, median / unit);
    return 0;
}
