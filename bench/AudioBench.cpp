/*
 * Holds the non-template half of the audio benchmarks: argument handling, batch sizing, medians
 * and the summary reporter. During the run, ReportRuns files each repetition's time and counters
 * in one map under the benchmark's name; the Print methods read that map through Of. They
 * therefore have figures to show only once the benchmarks have run, and a name that was never
 * recorded reads as zeros.
 */
#include "AudioBench.h"

#include <algorithm>
#include <cstring>

namespace audiobench {

char const* const kLibraryNames[2] = {"now", "before"};

// Closes the gaps in argv in place, keeping argv[0] and the order of the rest, and lowers argc to
// match. The result points into the argument's own text; if the option is repeated, the last one
// wins.
char const* TakeBefore(int& argc, char** argv)
{
    char const* before = nullptr;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--before=", 9) == 0)
            before = argv[i] + 9;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return before;
}

std::vector<int64_t> LibraryArguments(size_t count)
{
    std::vector<int64_t> libraries;
    for (size_t i = 0; i < count; ++i)
        libraries.push_back(static_cast<int64_t>(i));
    return libraries;
}

__attribute__((noinline, optimize("no-tree-loop-distribute-patterns"))) void CopyLoop(float const* in, float* out,
                                                                                      size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] = in[i];
}

// Takes a copy, so sorting leaves the caller's batches in order. An even count averages the middle
// two.
double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// 256 frames give 128 runs and 4096 give 8, the floor that larger blocks keep; 0 frames count as
// 1.
int BatchCount(size_t frames) { return std::max(8, static_cast<int>(32768 / (frames ? frames : 1))); }

TwoChannels::TwoChannels(size_t frames, bool inPlace) : frames(frames)
{
    for (int c = 0; c < 2; ++c) {
        in[c].assign(frames, 0.25f);
        out[c].assign(frames, 0.0f);
        inputs[c] = in[c].data();
        outputs[c] = inPlace ? in[c].data() : out[c].data();
    }
}

void RatioReporter::ReportRuns(std::vector<Run> const& runs)
{
    for (Run const& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        // Built from function name and arguments alone, because the library's full run name also
        // carries settings such as the minimum time, and the summary looks up plain keys like
        // "Process/64/0/1".
        std::string const name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        samples[name].push_back(run.GetAdjustedCPUTime());
        for (auto const& counter : run.counters)
            samples[name + ":" + counter.first].push_back(counter.second.value);
    }
    // With repetitions only the aggregates are shown (the flags that would
    // say so also keep the repetitions from this reporter).
    std::vector<Run> shown;
    for (Run const& run : runs)
        if (run.run_type == Run::RT_Aggregate) shown.push_back(run);
    ConsoleReporter::ReportRuns(shown.empty() ? runs : shown);
}

RatioReporter::Spread RatioReporter::Of(std::string const& name) const
{
    auto found = samples.find(name);
    if (found == samples.end() || found->second.empty()) return {0, 0, 0};
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    size_t const n = sorted.size();
    double const median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    // With 5 samples these are sorted[1] and sorted[3]; with one sample all three figures are
    // equal.
    return {median, sorted[n / 4], sorted[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1]};
}

RatioReporter::Spread RatioReporter::Difference(std::string const& name, double baseline) const
{
    Spread const s = Of(name);
    return {s.median - baseline, s.low - baseline, s.high - baseline};
}

void RatioReporter::PrintAgainst(std::string const& name, double baseline) const
{
    Spread const s = Of(name);
    // A baseline without samples arrives as 0 and must not be divided by.
    if (baseline <= 0) baseline = 1e-9;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.2fx [%.2f-%.2f]", s.median, s.median / baseline, s.low / baseline,
                  s.high / baseline);
    std::printf(" | %-26s", text);
}

void RatioReporter::PrintInTurn(std::string const& name) const
{
    // A median of per-run ratios, so it need not equal the printed block time over a baseline's
    // median.
    Spread const ratio = Of(name + ":ratio");
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.2fx [%.2f-%.2f]", Median(name + ":block"), ratio.median, ratio.low,
                  ratio.high);
    std::printf(" | %-26s", text);
}

void RatioReporter::PrintLibraries(size_t libraries) const
{
    std::printf("\n%-*s", labelWidth, "");
    for (size_t library = 0; library < libraries; ++library)
        std::printf(" %*s", columnWidth, kLibraryNames[library]);
    std::printf("\n");
}

}  // namespace audiobench
