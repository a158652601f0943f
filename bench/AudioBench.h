// What the audio benchmarks share: the --before option (a second build
// measured beside this one in the same run), the plain copy loop they are
// measured against, two-channel buffers, and a reporter that keeps every
// repetition and prints figures as medians with the spread of the middle half.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace audiobench {

// Index 0: this build; 1: the build given with --before.
extern char const* const kLibraryNames[2];

// Takes --before=PATH out of the arguments (the benchmark library would
// refuse it); returns PATH, or nullptr without the option.
char const* TakeBefore(int& argc, char** argv);

// The library argument of each benchmark: 0 .. count-1.
std::vector<int64_t> LibraryArguments(size_t count);

// A plain loop, kept a loop: the compiler would otherwise turn it into a
// memcpy call.
void CopyLoop(float const* in, float* out, size_t frames);

// Times op run count times, each followed by a compiler barrier (so that
// no store is left out or moved across runs), in nanoseconds.
template <typename Op>
__attribute__((always_inline)) inline double Batch(int count, Op op)
{
    auto const start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        op();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf(std::vector<double> values);

// How many blocks of this size make a batch of about a microsecond.
int BatchCount(size_t frames);

// A block and its baselines (the same bytes moved without the plug-in)
// timed in turn, a batch of each at a time, on the same buffers: their ratio
// then carries neither the heap placement one run happened to get nor the
// machine's drift from run to run, which move figures of separately timed
// runs by 5-10 % on a shared machine. Each figure is the run's median batch,
// less the median of an empty batch (the clock's own cost), per block. Sets
// the counters "block", each baseline's name, "beyond" (the block less the
// fastest baseline) and "ratio" (the block over it).
template <typename Block, typename... Baselines>
void TimeInTurn(benchmark::State& state, size_t frames, std::array<char const*, sizeof...(Baselines)> const& names,
                Block block, Baselines... baselines)
{
    int const count = BatchCount(frames);
    std::vector<double> empty, blockTimes;
    std::array<std::vector<double>, sizeof...(Baselines)> baselineTimes;
    empty.reserve(static_cast<size_t>(state.max_iterations));
    blockTimes.reserve(static_cast<size_t>(state.max_iterations));
    for (auto& times : baselineTimes)
        times.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        empty.push_back(Batch(count, [] {}));
        size_t i = 0;
        (baselineTimes[i++].push_back(Batch(count, baselines)), ...);
        blockTimes.push_back(Batch(count, block));
    }
    double const clock = MedianOf(empty);
    auto each = [&](std::vector<double> const& times) { return (MedianOf(times) - clock) / count; };
    double fastest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < names.size(); ++i) {
        double const ns = each(baselineTimes[i]);
        state.counters[names[i]] = ns;
        fastest = std::min(fastest, ns);
    }
    double const blockNs = each(blockTimes);
    state.counters["block"] = blockNs;
    state.counters["beyond"] = blockNs - fastest;
    state.counters["ratio"] = fastest > 0 ? blockNs / fastest : 0;
}

// Two channels in vectors, the output over the input when in place.
struct TwoChannels {
    TwoChannels(size_t frames, bool inPlace);
    TwoChannels(TwoChannels const&) = delete;
    TwoChannels& operator=(TwoChannels const&) = delete;

    size_t frames;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

// Processor time per iteration (the machine may be shared: time spent
// waiting for a core is not the plug-in's), every repetition kept, and each
// counter of a benchmark as "name:counter".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The widths of a summary line's label and of each library's column.
    RatioReporter(int labelWidth, int columnWidth) : labelWidth(labelWidth), columnWidth(columnWidth) {}

    void ReportRuns(std::vector<Run> const& runs) override;

protected:
    struct Spread {
        double median, low, high;
    };

    Spread Of(std::string const& name) const;
    double Median(std::string const& name) const { return Of(name).median; }
    Spread Difference(std::string const& name, double baseline) const;

    // " | median ratio [low-high]" of name against baseline.
    void PrintAgainst(std::string const& name, double baseline) const;

    // " | block ratio [low-high]": the median block time and the runs'
    // ratios of a benchmark timed with TimeInTurn.
    void PrintInTurn(std::string const& name) const;

    // The heading of the summary lines: a column per library.
    void PrintLibraries(size_t libraries) const;

    template <typename Figure>
    void Line(char const* what, size_t libraries, Figure figure) const
    {
        std::printf("%-*s", labelWidth, what);
        for (size_t library = 0; library < libraries; ++library) {
            Spread const s = figure(std::to_string(library));
            char text[64];
            std::snprintf(text, sizeof text, "%.1f [%.1f-%.1f]", s.median, s.low, s.high);
            std::printf(" %*s", columnWidth, text);
        }
        std::printf("\n");
    }

private:
    int labelWidth, columnWidth;
    std::map<std::string, std::vector<double>> samples;
};

}  // namespace audiobench
