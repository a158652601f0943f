// Building the shared drawing resources at load (an empty SStaticData and
// its 29-colour table), as a multiple of one XSync round trip to the same
// server, measured in the same run. Needs DISPLAY.
//   bench/bench_static_data [--benchmark_repetitions=N]
#include "bench/XRoundTrip.h"
#include "framework/gui/context/SStaticData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

Display* Connection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

void BuildStaticDataAtLoad(benchmark::State& state)
{
    Display* display = Connection();
    if (!display) {
        state.SkipWithError("no X display (set DISPLAY)");
        return;
    }
    // The round trip is measured next to every build, so that a machine
    // whose load changes during the run keeps the ratio honest.
    double built = 0, unit = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto data = std::make_unique<SStaticData>();
        data->AddColours(display);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(data->GetColour(28));
        state.SetIterationTime(seconds);
        built += seconds;
        state.PauseTiming();
        data.reset();
        unit += vqbench::RoundTripSeconds(display, 15);
        state.ResumeTiming();
    }
    state.counters["round_trip_us"] = unit / static_cast<double>(state.iterations()) * 1e6;
    state.counters["round_trips"] = built / unit;
}

BENCHMARK(BuildStaticDataAtLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
