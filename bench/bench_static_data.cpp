// Building the shared drawing resources at load (an empty SStaticData and
// its 29-colour table), as a multiple of one XSync round trip to the same
// server, measured in the same run. Needs DISPLAY.
//   bench/bench_static_data [--benchmark_repetitions=N]
#include "bench/XRoundTrip.h"
#include "editor/SStaticData.h"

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
    double const roundTrip = vqbench::RoundTripSeconds(display);
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto data = std::make_unique<SStaticData>();
        data->AddColours(display);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(data->GetColour(28));
        state.SetIterationTime(seconds);
        total += seconds;
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["round_trip_us"] = roundTrip * 1e6;
    state.counters["round_trips"] = total / static_cast<double>(state.iterations()) / roundTrip;
}

BENCHMARK(BuildStaticDataAtLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
