// What the audio benchmarks share: the --before option (a second build
// measured beside this one in the same run), the plain copy loop they are
// measured against, two-channel buffers, and a reporter that keeps every
// repetition and prints figures as medians with the spread of the middle half.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
