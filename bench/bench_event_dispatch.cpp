// eventProc for one MotionNotify of a control in a tree of 20, as a multiple of
// one XSync round trip to the same server measured in the same run: the
// registry look-up the toolkit uses, and beside it the property-read form
// (read _VORNWND from the event's window, validate it, then dispatch).
// Needs DISPLAY.
//   build-bench/bench/bench_event_dispatch
#include "bench/XRoundTrip.h"
#include "framework/gui/windows/SControlEvents.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

using namespace vorn::gui;

// A panel with 19 children, the motion aimed at the last child added.
struct Tree {
    std::unique_ptr<SWindow> panel;
    SControl* target = nullptr;

    Tree()
    {
        panel = std::make_unique<SWindow>(nullptr, nullptr, 1, "panel", 0, 0, 0, 156, 172, 0, false);
        for (unsigned int id = 2; id <= 20; ++id) {
            auto* child = new SWindow(nullptr, panel.get(), id, "child", 0, 0, 0, 10, 10, 0, false);
            panel->Add(child);
            target = child;
        }
        XSync(LibraryDisplay(), False);
    }
};

Display* Library()
{
    static bool const opened = [] {
        InitThreads();
        return OpenLibraryDisplay();
    }();
    return opened ? LibraryDisplay() : nullptr;
}

XEvent MotionFor(SControl* control, int step)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = MotionNotify;
    event.xmotion.display = control->GetDisplay();
    event.xmotion.window = control->GetWindow();
    event.xmotion.x = step & 7;
    event.xmotion.y = 3;
    return event;
}

template <typename Dispatch>
void Measure(benchmark::State& state, Dispatch dispatch)
{
    Display* display = Library();
    if (!display) {
        state.SkipWithError("no X display (set DISPLAY)");
        return;
    }
    Tree tree;
    double const roundTrip = vqbench::RoundTripSeconds(display);
    int step = 0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        XEvent event = MotionFor(tree.target, ++step);
        benchmark::DoNotOptimize(dispatch(&event));
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["round_trip_us"] = roundTrip * 1e6;
    state.counters["round_trips"] = seconds / static_cast<double>(state.iterations()) / roundTrip;
}

void MotionThroughTheRegistry(benchmark::State& state)
{
    Measure(state, [](XEvent* event) { return SControl::eventProc(event); });
}

void MotionThroughThePropertyRead(benchmark::State& state)
{
    Measure(state, [](XEvent* event) {
        if (!SControlEvents::FindByProperty(event)) return 0;
        return SControl::eventProc(event);
    });
}

BENCHMARK(MotionThroughTheRegistry)->Unit(benchmark::kMicrosecond);
BENCHMARK(MotionThroughThePropertyRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
