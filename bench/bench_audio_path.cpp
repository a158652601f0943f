// Cost of the audio thread's work, measured against plain copies and adds of
// the same bytes in the same run, over the buffer placements hosts use. The
// library is loaded the way a host loads it.
#include "vst/VstTypes.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

VstIntPtr eventsSeen = 0;

// Stands in for the host: it reports version 2400, adds up the events the plug-in sends back, and
// answers every other opcode with 0. A null event pointer is skipped before the cast. It does next
// to no work, so little host time ends up in the measured blocks.
extern "C" VstIntPtr QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterProcessEvents && ptr) eventsSeen += static_cast<VstEvents*>(ptr)->numEvents;
    return 0;
}

// The static's initialiser runs on the first call only, so every benchmark drives the same
// instance and inherits whatever state an earlier one left in it. A failed load ends the process
// with status 2. Callers fetch the effect before their timed loop, which keeps loading out of the
// figures.
AEffect* Effect()
{
    static AEffect* effect = [] {
        // RTLD_NOW resolves the library's symbols here, so a missing one fails at load and no lazy
        // binding falls into a timed block. RTLD_LOCAL keeps its symbols from serving libraries
        // loaded later.
        void* library = dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_PLUGIN_PATH, dlerror());
            std::exit(2);
        }
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        // A missing entry point and an entry point that returns null take the same path, the
        // message below and exit.
        AEffect* made = entry ? entry(QuietHost) : nullptr;
        if (!made) {
            std::fprintf(stderr, "the plug-in refused to load\n");
            std::exit(2);
        }
        // Value 1 switches processing on. This happens once, before any block is run, and the
        // instance stays on for the rest of the process.
        made->dispatcher(made, effMainsChanged, 0, 1, nullptr, 0.0f);
        return made;
    }();
    return effect;
}

// Where a host keeps its channel buffers. Hosts differ: separate heap
// blocks, page-aligned blocks, one arena with the channels side by side, or
// the output written over the input.
enum Placement { SEPARATE = 0, ALIGNED_4K = 1, ARENA = 2, IN_PLACE = 3 };
// Indexed by the value of Placement, so the order here must follow the enumerators.
char const* const kPlacementNames[] = {"separate", "4k-aligned", "arena", "in-place"};

// Two input and two output channels in one of the four placements. The constructor writes to the
// buffers, so their pages are already touched when timing starts. The destructor frees raw
// pointers, which is why copying is deleted.
struct Buffers {
    Buffers(size_t frames, Placement placement) : frames(frames)
    {
        size_t const bytes = frames * sizeof(float);
        // Rounded up to whole pages, because aligned_alloc expects a size that is a multiple of
        // the alignment: 64 frames are 256 bytes and become 4096, while 2048 frames are 8192 bytes
        // and stay so.
        size_t const pageBytes = (bytes + 4095) / 4096 * 4096;
        // One block for all four channels, in the order input 0, input 1, output 0, output 1. With
        // 256 frames they start at floats 0, 256, 512 and 768.
        if (placement == ARENA) arena = static_cast<float*>(std::malloc(4 * bytes));
        for (int c = 0; c < 2; ++c) {
            switch (placement) {
            case SEPARATE:
            case IN_PLACE:
                inputs[c] = Own(std::malloc(bytes));
                // In place, the output is the input pointer itself and is not passed to Own again,
                // so the block is freed once.
                outputs[c] = placement == IN_PLACE ? inputs[c] : Own(std::malloc(bytes));
                break;
            case ALIGNED_4K:
                inputs[c] = Own(std::aligned_alloc(4096, pageBytes));
                outputs[c] = Own(std::aligned_alloc(4096, pageBytes));
                break;
            case ARENA:
                inputs[c] = arena + static_cast<size_t>(c) * frames;
                outputs[c] = arena + static_cast<size_t>(2 + c) * frames;
                break;
            }
            std::fill(inputs[c], inputs[c] + frames, 0.25f);
            // In place this fill would wipe the 0.25 just written to the input, so it is skipped.
            if (outputs[c] != inputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        }
    }
    ~Buffers()
    {
        // Arena channels point into the middle of a block and never enter owned; the arena is
        // freed as a whole. For the other placements arena is null and free does nothing.
        for (void* block : owned)
            std::free(block);
        std::free(arena);
    }
    Buffers(Buffers const&) = delete;
    Buffers& operator=(Buffers const&) = delete;

    float* Own(void* block)
    {
        owned.push_back(block);
        return static_cast<float*>(block);
    }

    size_t frames;
    float* inputs[2];
    float* outputs[2];
    std::vector<void*> owned;
    float* arena = nullptr;
};

// Argument 0 is the frame count and argument 1 the placement, the order in which ArgsProduct
// receives its two lists.
Placement PlacementOf(benchmark::State const& state) { return static_cast<Placement>(state.range(1)); }

// The baselines: the same bytes moved by the C library and by plain loops.
// The loops are kept loops: the compiler would otherwise turn the copy into
// a memcpy call.
__attribute__((noinline, optimize("no-tree-loop-distribute-patterns"))) void CopyLoop(float const* in, float* out,
                                                                                      size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] = in[i];
}

__attribute__((noinline)) void AddLoop(float const* in, float* out, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] += in[i];
}

void MemcpyCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    for (auto _ : state) {
        // In place, source and destination are the same memory, which memmove allows and memcpy
        // does not.
        for (int c = 0; c < 2; ++c)
            std::memmove(b.outputs[c], b.inputs[c], b.frames * sizeof(float));
        // Makes the compiler assume that all memory may be read here, so it cannot drop the stores
        // of an iteration whose result nobody uses.
        benchmark::ClobberMemory();
    }
}

// The C library's copy in pieces of 1 KiB, below the size at which it
// switches to the processor's string-move instruction (memmove: the compiler
// would expand a memcpy of bounded size inline).
void PiecesCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    size_t const bytes = b.frames * sizeof(float);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            if (b.outputs[c] == b.inputs[c]) continue;
            auto const* from = reinterpret_cast<char const*>(b.inputs[c]);
            auto* to = reinterpret_cast<char*>(b.outputs[c]);
            // The last piece may be shorter: 64 frames are one piece of 256 bytes, 512 frames are
            // two full pieces of 1024.
            for (size_t done = 0; done < bytes; done += 1024)
                std::memmove(to + done, from + done, std::min<size_t>(1024, bytes - done));
        }
        benchmark::ClobberMemory();
    }
}

void PlainCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            CopyLoop(b.inputs[c], b.outputs[c], b.frames);
        benchmark::ClobberMemory();
    }
}

void PlainAdd(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            AddLoop(b.inputs[c], b.outputs[c], b.frames);
        benchmark::ClobberMemory();
    }
}

// One block through the record's entry point, replacing or accumulating.
template <AEffectProcessProc AEffect::*Entry>
void Block(benchmark::State& state)
{
    // The entry is a template argument naming a field of the record, yet the function pointer is
    // still read from the effect and called on each iteration, as a host would do.
    AEffect* effect = Effect();
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    auto frames = static_cast<VstInt32>(state.range(0));
    for (auto _ : state) {
        (effect->*Entry)(effect, b.inputs, b.outputs, frames);
        benchmark::ClobberMemory();
    }
}

void ProcessReplacing(benchmark::State& state) { Block<&AEffect::processReplacing>(state); }

void Process(benchmark::State& state) { Block<&AEffect::process>(state); }

// processEvents with N host events, then a 256-frame block that forwards them.
void BlockWithEvents(benchmark::State& state)
{
    AEffect* effect = Effect();
    Buffers b(256, SEPARATE);
    auto count = static_cast<size_t>(state.range(0));
    std::vector<VstMidiEvent> notes(count);
    for (size_t i = 0; i < count; ++i) {
        notes[i] = VstMidiEvent{};
        notes[i].type = kVstMidiType;
        notes[i].byteSize = 24;
        // Keeps each offset inside the 256-frame block that follows, in rising order; with 256
        // events there is one per frame.
        notes[i].deltaFrames = static_cast<VstInt32>(i % 256);
        // A note-on on the first MIDI channel. The key wraps to stay within 0 to 127, so event 130
        // has key 2.
        notes[i].midiData[0] = char(0x90);
        notes[i].midiData[1] = char(i % 128);
        notes[i].midiData[2] = 100;
    }
    // The list is a struct followed by its pointers, so it is laid out in raw bytes with room for
    // count pointers beyond the struct's own size. With no events the struct alone remains.
    std::vector<char> storage(sizeof(VstEvents) + count * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(count);
    // The list holds pointers into notes, so notes must not grow or go away while the timed loop
    // runs.
    for (size_t i = 0; i < count; ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    for (auto _ : state) {
        effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, b.inputs, b.outputs, 256);
        benchmark::ClobberMemory();
    }
    state.counters["events"] = static_cast<double>(count);
}

// A full 48-event burst pushed by setParameter (off, then on); the queue is
// drained outside the timed part every fifth burst.
void SetParameterBurst(benchmark::State& state)
{
    AEffect* effect = Effect();
    // Raises parameters 0 to 2 before timing so that the burst is a full one. They stay raised in
    // the shared instance; this benchmark is registered last, after those that time audio blocks.
    for (VstInt32 option = 0; option < 3; ++option)
        effect->setParameter(effect, option, 1.0f);
    Buffers b(1, SEPARATE);
    int pending = 0;
    for (auto _ : state) {
        effect->setParameter(effect, 3, 0.0f);
        effect->setParameter(effect, 3, 1.0f);
        // At 48 events a burst, at most 240 are waiting when the queue is drained.
        if (++pending == 5) {
            state.PauseTiming();
            // A block of zero frames: it is called for the queue, not for audio.
            effect->processReplacing(effect, b.inputs, b.outputs, 0);
            pending = 0;
            state.ResumeTiming();
        }
    }
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};
std::vector<int64_t> const kPlacements = {SEPARATE, ALIGNED_4K, ARENA, IN_PLACE};

BENCHMARK(MemcpyCopy)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
BENCHMARK(PlainCopy)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
BENCHMARK(PiecesCopy)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
BENCHMARK(ProcessReplacing)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
BENCHMARK(PlainAdd)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
BENCHMARK(Process)->ArgsProduct({kFrames, kPlacements})->MinTime(0.1);
// The run with 0 events is the base that PrintRatios subtracts to find the cost of one event.
BENCHMARK(BlockWithEvents)->Arg(0)->Arg(16)->Arg(256);
BENCHMARK(SetParameterBurst);

// Keeps every result so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        // With --benchmark_repetitions the median counts, else the one run.
        for (Run const& run : runs) {
            // Built from the function name and arguments only, for example "MemcpyCopy/256/2". The
            // library's full name also carries the minimum time, which would not match the keys
            // PrintRatios looks up.
            std::string const name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                nanoseconds[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\nCopying two channels (ns): the C library's memcpy (memmove in place), a plain loop,\n"
                    "memmove in 1 KiB pieces, and the plug-in's replacing block against the fastest of the three\n");
        std::printf("%-11s %6s %9s %9s %9s %9s %10s\n", "placement", "frames", "memcpy", "loop", "pieces", "plug-in",
                    "vs best");
        for (int64_t placement : kPlacements)
            for (int64_t frames : kFrames) {
                std::string const key = "/" + std::to_string(frames) + "/" + std::to_string(placement);
                double const library = Get("MemcpyCopy" + key);
                double const loop = Get("PlainCopy" + key);
                double const pieces = Get("PiecesCopy" + key);
                double const block = Get("ProcessReplacing" + key);
                // A benchmark left out by a filter reads as 0, which makes best 0 too; the ratio
                // is then printed as 0.00 instead of dividing by zero.
                double const best = std::min({library, loop, pieces});
                std::printf("%-11s %6lld %9.1f %9.1f %9.1f %9.1f %9.2fx\n", kPlacementNames[placement],
                            static_cast<long long>(frames), library, loop, pieces, block,
                            best > 0 ? block / best : 0.0);
            }
        std::printf("\nAdding two channels (ns): a plain loop and the plug-in's accumulating block (goal from 256 "
                    "frames: at most 1.25x)\n");
        std::printf("%-11s %6s %9s %9s %9s\n", "placement", "frames", "loop", "plug-in", "ratio");
        for (int64_t placement : kPlacements)
            for (int64_t frames : kFrames) {
                std::string const key = "/" + std::to_string(frames) + "/" + std::to_string(placement);
                double const loop = Get("PlainAdd" + key);
                double const block = Get("Process" + key);
                std::printf("%-11s %6lld %9.1f %9.1f %8.2fx\n", kPlacementNames[placement],
                            static_cast<long long>(frames), loop, block, loop > 0 ? block / loop : 0.0);
            }
        // Subtracting the empty run removes the cost of the block itself: 3200 ns with 256 events
        // and 640 ns with none would give 2560 / 256 = 10 ns an event.
        double perEvent = (Get("BlockWithEvents/256") - Get("BlockWithEvents/0")) / 256.0;
        std::printf("\nForwarding one host event: %.1f ns (goal: at most 20 ns)\n", perEvent);
        std::printf("setParameter firing a 48-event burst: %.1f ns\n", Get("SetParameterBurst"));
    }

private:
    // Prefers the median over a single run, and returns 0 for a name that was never reported.
    double Get(std::string const& name) const
    {
        auto median = medians.find(name);
        if (median != medians.end()) return median->second;
        auto found = nanoseconds.find(name);
        return found == nanoseconds.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, and must come before the run so that filters and
    // repetitions apply.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
