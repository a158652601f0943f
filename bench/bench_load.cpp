// Time to make one instance, as a host makes it: the entry call that returns
// the record (the requirement check, the plug-in, its globals and its editor
// object), then effClose. The library is loaded once, as hosts load it; with
// a second path (an earlier build) both are measured, turn about, in the same
// run. Beside them the 3 ms seeding pause alone (the same sleep),
// so that what an instance costs beyond it shows. Medians of every round
// with the middle half's spread. A small harness, not a Google Benchmark.
//   build-bench/bench/bench_load [rounds] [earlier build's library]   (default 40)
#include "framework/threading/SThread.h"
#include "vst/VstTypes.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

extern "C" VstIntPtr LoadHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*)(audioMasterCallback);
using Clock = std::chrono::steady_clock;

Entry Load(char const* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(2);
    }
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    if (!entry) {
        std::fprintf(stderr, "%s has no entry\n", path);
        std::exit(2);
    }
    return entry;
}

struct Times {
    std::vector<double> make, close;
};

void Round(Entry entry, Times& times)
{
    auto const start = Clock::now();
    AEffect* effect = entry(LoadHost);
    auto const made = Clock::now();
    if (!effect) {
        std::fprintf(stderr, "the plug-in refused to load\n");
        std::exit(2);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    auto const closed = Clock::now();
    times.make.push_back(std::chrono::duration<double, std::milli>(made - start).count());
    times.close.push_back(std::chrono::duration<double, std::milli>(closed - made).count());
}

struct Spread {
    double median, low, high;
};

Spread Of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values[n / 4], values[(3 * n) / 4]};
}

void Print(char const* what, Spread s, double less = 0)
{
    std::printf("  %-46s %7.3f ms [%.3f-%.3f]\n", what, s.median - less, s.low - less, s.high - less);
}

}  // namespace

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    std::vector<Entry> entries = {Load(VQ_PLUGIN_PATH)};
    if (argc > 2) entries.push_back(Load(argv[2]));
    // The first instance of each library also builds what the library shares.
    std::vector<Times> first(entries.size()), times(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        Round(entries[i], first[i]);
    std::vector<double> pause;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < entries.size(); ++i)
            Round(entries[(i + static_cast<size_t>(round)) % entries.size()],
                  times[(i + static_cast<size_t>(round)) % entries.size()]);
        auto const start = Clock::now();
        vorn::threading::SThread::Sleep(3);
        pause.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Spread const sleep = Of(pause);
    std::printf("one instance, %d rounds, turn about (goal: beyond the 3 ms pause at most 1 ms)\n", rounds);
    Print("the 3 ms seeding pause alone (same sleep)", sleep);
    char const* const names[] = {"now", "before"};
    for (size_t i = 0; i < entries.size(); ++i) {
        std::printf(" %s:\n", names[i]);
        std::printf("  %-46s %7.3f ms\n", "first instance: entry call", first[i].make[0]);
        Print("further instance: entry call", Of(times[i].make));
        Print("  of which beyond the pause", Of(times[i].make), sleep.median);
        Print("effClose", Of(times[i].close));
    }
    return 0;
}
