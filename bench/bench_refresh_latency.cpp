// From a Refresh on the idle thread to the end of the Draw it causes on the
// editor thread, in units of one XSync round trip to the same server measured
// in the same run. The editor thread is a host's (the editor host module): the
// control's window sits in its frame and the host dispatches to _XEventProc.
// Beside it, the floor of this machine: the same trip for a bare client message
// from the idle thread to the host's frame, seen by the host before any toolkit
// code runs (a thread woken from sleep on both sides, which a back-to-back
// round trip never pays).
//   DISPLAY=:N build-bench/bench/bench_refresh_latency [samples]   (default 250)
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/threading/STimerIdle.h"
#include "host/EditorHost.h"

#include "bench/XRoundTrip.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Samples {
    std::mutex lock;
    std::vector<double> seconds;
    std::atomic<bool> pending{false};
    Clock::time_point sent;
    int wanted = 250;

    bool Done()
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(seconds.size()) >= wanted;
    }
};

// Notes when the Draw a Refresh asked for has finished.
class TimedControl : public vorn::gui::SControl {
public:
    explicit TimedControl(Samples& samples) : samples(samples) {}

    // Editor thread.
    void Draw(Rect const& r) override
    {
        SControl::Draw(r);
        if (!samples.pending.load()) return;
        Clock::time_point const now = Clock::now();
        std::lock_guard<std::mutex> guard(samples.lock);
        samples.seconds.push_back(std::chrono::duration<double>(now - samples.sent).count());
        samples.pending = false;
    }

private:
    Samples& samples;
};

struct IdleWork {
    Samples* samples;
    TimedControl* control;
};

// Idle thread: one Refresh whenever the previous one has been drawn.
void RefreshOnce(void* data)
{
    auto* work = static_cast<IdleWork*>(data);
    if (work->samples->pending.load() || work->samples->Done()) return;
    {
        std::lock_guard<std::mutex> guard(work->samples->lock);
        work->samples->sent = Clock::now();
    }
    work->samples->pending = true;
    work->control->Refresh();
}

// Idle thread: a bare message to the host's frame on the library's connection.
struct FloorWork {
    Samples* samples;
    Window frame;
};

void SendBareMessage(void* data)
{
    auto* work = static_cast<FloorWork*>(data);
    if (work->samples->pending.load() || work->samples->Done()) return;
    Display* const display = vorn::gui::LibraryDisplay();
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = work->frame;
    message.xclient.message_type = static_cast<Atom>(31);
    message.xclient.format = 32;
    {
        std::lock_guard<std::mutex> guard(work->samples->lock);
        work->samples->sent = Clock::now();
    }
    work->samples->pending = true;
    XSendEvent(display, work->frame, False, NoEventMask, &message);
    XFlush(display);
}

// Runs one idle function until the samples are taken.
void Collect(Samples& samples, vorn::threading::SIdleFunction function, void* data)
{
    vorn::threading::SIdleFunction slot = function;
    vorn::threading::STimerIdle idle(nullptr, 1, 22, false);
    idle.SetFunction(&slot, data);
    auto const limit = Clock::now() + std::chrono::seconds(60);
    while (!samples.Done() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv)
{
    vorn::gui::InitThreads();
    if (!vorn::gui::OpenLibraryDisplay()) return 1;
    Samples samples;
    if (argc > 1) samples.wanted = std::max(10, std::atoi(argv[1]));

    vqhost::EditorHost host(vqhost::EditorStyle::Child, 200, 200);
    if (!host.Valid()) return 1;
    TimedControl control(samples);
    vqhost::EditorCallbacks callbacks;
    callbacks.open = [&](Display* display, unsigned long frame) {
        vorn::gui::AdoptHostDisplay(display);
        control.Create(nullptr, nullptr, 1, "refresh", 0, 0, 0, 100, 100, static_cast<int>(frame), false);
        control.Show();
        return true;
    };
    callbacks.close = [&] { control.Hide(); };
    host.Open(callbacks);
    if (!host.WaitForEventProc(5000)) {
        std::fputs("the host learned no event procedure\n", stderr);
        return 1;
    }

    Display* probe = XOpenDisplay(nullptr);
    double const roundTrip = vqbench::RoundTripSeconds(probe);

    IdleWork work{&samples, &control};
    Collect(samples, &RefreshOnce, &work);

    Samples floor;
    floor.wanted = samples.wanted;
    host.Observe([&](XEvent const& event) {
        if (event.type != ClientMessage || event.xclient.window != host.GetFrame() || !floor.pending.load()) return;
        Clock::time_point const now = Clock::now();
        std::lock_guard<std::mutex> guard(floor.lock);
        floor.seconds.push_back(std::chrono::duration<double>(now - floor.sent).count());
        floor.pending = false;
    });
    FloorWork floorWork{&floor, host.GetFrame()};
    Collect(floor, &SendBareMessage, &floorWork);
    host.Observe(nullptr);
    double const roundTripAfter = vqbench::RoundTripSeconds(probe);
    host.Close();
    XCloseDisplay(probe);

    std::vector<double> taken;
    {
        std::lock_guard<std::mutex> guard(samples.lock);
        taken = samples.seconds;
    }
    if (taken.empty()) {
        std::fputs("no Refresh reached Draw\n", stderr);
        return 1;
    }
    double const unit = (roundTrip + roundTripAfter) / 2;
    double const median = Percentile(taken, 0.5);
    double const p99 = Percentile(taken, 0.99);
    std::printf("Refresh on the idle thread -> finished Draw on the host's editor thread, %zu samples\n", taken.size());
    std::printf("  XSync round trip  %.1f us (before %.1f, after %.1f)\n", unit * 1e6, roundTrip * 1e6,
                roundTripAfter * 1e6);
    std::printf("  median            %.1f us = %.2f round trips   (goal: at most 2)\n", median * 1e6, median / unit);
    std::printf("  99th percentile   %.1f us = %.2f round trips\n", p99 * 1e6, p99 / unit);
    std::vector<double> bare;
    {
        std::lock_guard<std::mutex> guard(floor.lock);
        bare = floor.seconds;
    }
    if (!bare.empty()) {
        double const floorMedian = Percentile(bare, 0.5);
        std::printf("  floor: a bare message idle thread -> host thread, median %.1f us = %.2f round trips,"
                    " 99th percentile %.2f\n",
                    floorMedian * 1e6, floorMedian / unit, Percentile(bare, 0.99) / unit);
    }
    return 0;
}
