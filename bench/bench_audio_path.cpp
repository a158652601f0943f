// Cost of the audio thread's work, measured against plain copies and adds of
// the same bytes in the same run, over the buffer placements hosts use. The
// library is loaded the way a host loads it; with --before=PATH a second
// build (an earlier version) is loaded beside it and measured in the same
// run. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// (scripts/bench.sh does): every figure is then the median of N runs taken
// in random order among all the others, with the spread of the middle half,
// so that a busy machine shifts the compared figures alike.
#include "AudioBench.h"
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

AEffect* Load(char const* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(2);
    }
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* made = entry ? entry(QuietHost) : nullptr;
    if (!made) {
        std::fprintf(stderr, "%s refused to load\n", path);
        std::exit(2);
    }
    made->dispatcher(made, effMainsChanged, 0, 1, nullptr, 0.0f);
    return made;
}

// 0: this build; 1: the build given with --before.
std::vector<AEffect*> effects;

AEffect* EffectOf(benchmark::State const& state, int argument)
{
    return effects[static_cast<size_t>(state.range(argument))];
}

// Where a host keeps its channel buffers. Hosts differ: separate heap
// blocks (often a few bytes past a 4 KiB multiple of each other),
// page-aligned blocks, one arena with the channels side by side, the output
// written over the input, output and input overlapping, and two blocks half
// a page apart (no 4 KiB aliasing at all).
enum Placement { SEPARATE = 0, ALIGNED_4K = 1, ARENA = 2, IN_PLACE = 3, OVERLAP = 4, SPACED = 5 };
char const* const kPlacementNames[] = {"separate", "4k-aligned", "arena", "in-place", "overlap", "spaced"};

struct Buffers {
    Buffers(size_t frames, Placement placement) : frames(frames)
    {
        size_t const bytes = frames * sizeof(float);
        size_t const pageBytes = (bytes + 4095) / 4096 * 4096;
        for (int c = 0; c < 2; ++c) {
            switch (placement) {
            case SEPARATE:
            case IN_PLACE:
                inputs[c] = Own(std::malloc(bytes));
                outputs[c] = placement == IN_PLACE ? inputs[c] : Own(std::malloc(bytes));
                break;
            case ALIGNED_4K:
                inputs[c] = Own(std::aligned_alloc(4096, pageBytes));
                outputs[c] = Own(std::aligned_alloc(4096, pageBytes));
                break;
            case ARENA:
                if (c == 0) arena = Own(std::malloc(4 * bytes));
                inputs[c] = arena + static_cast<size_t>(c) * frames;
                outputs[c] = arena + static_cast<size_t>(2 + c) * frames;
                break;
            case OVERLAP:
                // The output starts 16 samples after the input and runs over its end.
                inputs[c] = Own(std::malloc(bytes + 16 * sizeof(float)));
                outputs[c] = inputs[c] + 16;
                break;
            case SPACED:
                inputs[c] = Own(std::aligned_alloc(4096, 2 * pageBytes + 4096));
                outputs[c] = inputs[c] + (pageBytes + 2048) / sizeof(float);
                break;
            }
            std::fill(inputs[c], inputs[c] + frames, 0.25f);
            if (placement != IN_PLACE && placement != OVERLAP) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        }
    }
    ~Buffers()
    {
        for (void* block : owned)
            std::free(block);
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

// The baseline of the accumulating block.
__attribute__((noinline)) void AddLoop(float const* in, float* out, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] += in[i];
}

// The replacing block timed in turn with memcpy (memmove where the buffers
// meet) and a plain loop over the same buffers; arguments: frames,
// placement, library.
void PairedReplacing(benchmark::State& state)
{
    AEffect* effect = EffectOf(state, 2);
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    auto const frames = static_cast<VstInt32>(b.frames);
    size_t const bytes = b.frames * sizeof(float);
    audiobench::TimeInTurn(
        state, b.frames, {"memcpy", "loop"}, [&] { effect->processReplacing(effect, b.inputs, b.outputs, frames); },
        [&] {
            for (int c = 0; c < 2; ++c)
                std::memmove(b.outputs[c], b.inputs[c], bytes);
        },
        [&] {
            for (int c = 0; c < 2; ++c)
                audiobench::CopyLoop(b.inputs[c], b.outputs[c], b.frames);
        });
}

// The separate placement at 256 frames moved through every page offset: the
// two channels' input and output one after the other, 16 bytes apart, the
// first input at the given offset from a page. Every load the block makes
// before its copy waits when its address has the low twelve bits of one of
// the block before's stores still in flight, so the block's ratio depends on
// where the outputs lie against the plug-in's own state; arguments: offset,
// library.
void PageOffset(benchmark::State& state)
{
    constexpr size_t kFramesHere = 256, kGap = 16;
    constexpr size_t kStride = kFramesHere * sizeof(float) + kGap;
    AEffect* effect = EffectOf(state, 1);
    std::vector<unsigned char> arena(2 * 4096 + 4 * kStride);
    uintptr_t const page = (reinterpret_cast<uintptr_t>(arena.data()) + 4095) / 4096 * 4096;
    unsigned char* const base = reinterpret_cast<unsigned char*>(page) + state.range(0);
    float* inputs[2];
    float* outputs[2];
    for (int c = 0; c < 2; ++c) {
        inputs[c] = reinterpret_cast<float*>(base + (2 * c) * kStride);
        outputs[c] = reinterpret_cast<float*>(base + (2 * c + 1) * kStride);
        std::fill(inputs[c], inputs[c] + kFramesHere, 0.25f);
    }
    audiobench::TimeInTurn(
        state, kFramesHere, {"memcpy"}, [&] { effect->processReplacing(effect, inputs, outputs, kFramesHere); },
        [&] {
            for (int c = 0; c < 2; ++c)
                std::memmove(outputs[c], inputs[c], kFramesHere * sizeof(float));
        });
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

// One accumulating block through the record's entry point; arguments:
// frames, placement, library.
void Process(benchmark::State& state)
{
    AEffect* effect = EffectOf(state, 2);
    Buffers b(static_cast<size_t>(state.range(0)), PlacementOf(state));
    auto frames = static_cast<VstInt32>(state.range(0));
    for (auto _ : state) {
        effect->process(effect, b.inputs, b.outputs, frames);
        benchmark::ClobberMemory();
    }
}

// processEvents with N host events, then a 256-frame block that forwards
// them; arguments: events, library.
void BlockWithEvents(benchmark::State& state)
{
    AEffect* effect = EffectOf(state, 1);
    Buffers b(256, SPACED);
    auto count = static_cast<size_t>(state.range(0));
    std::vector<VstMidiEvent> notes(count);
    for (size_t i = 0; i < count; ++i) {
        notes[i] = VstMidiEvent{};
        notes[i].type = kVstMidiType;
        notes[i].byteSize = 24;
        notes[i].deltaFrames = static_cast<VstInt32>(i % 256);
        notes[i].midiData[0] = char(0x90);
        notes[i].midiData[1] = char(i % 128);
        notes[i].midiData[2] = 100;
    }
    std::vector<char> storage(sizeof(VstEvents) + count * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(count);
    auto** entries = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < count; ++i)
        entries[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    for (auto _ : state) {
        effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, b.inputs, b.outputs, 256);
        benchmark::ClobberMemory();
    }
}

// A press as a host sees it: the send setting off and on again (a 48-event
// burst is built and queued), then the next block, of no frames, which hands
// the burst to the host; argument: library.
void BurstCycle(benchmark::State& state)
{
    AEffect* effect = EffectOf(state, 0);
    for (VstInt32 option = 0; option < 3; ++option)
        effect->setParameter(effect, option, 1.0f);
    Buffers b(1, SPACED);
    VstIntPtr const seenBefore = eventsSeen;
    for (auto _ : state) {
        effect->setParameter(effect, 3, 0.0f);
        effect->setParameter(effect, 3, 1.0f);
        effect->processReplacing(effect, b.inputs, b.outputs, 0);
    }
    if (eventsSeen - seenBefore != 48 * static_cast<VstIntPtr>(state.iterations()))
        state.SkipWithError("a burst did not arrive whole in the block after it");
}

// The same block with no press, for what the burst alone adds.
void EmptyCycle(benchmark::State& state)
{
    AEffect* effect = EffectOf(state, 0);
    Buffers b(1, SPACED);
    for (auto _ : state)
        effect->processReplacing(effect, b.inputs, b.outputs, 0);
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};
std::vector<int64_t> const kPlacements = {SEPARATE, ALIGNED_4K, ARENA, IN_PLACE, OVERLAP, SPACED};
double const kMinTime = 0.02;

std::vector<int64_t> PageOffsets()
{
    std::vector<int64_t> offsets;
    for (int64_t offset = 0; offset < 4096; offset += 256)
        offsets.push_back(offset);
    return offsets;
}

void Register(std::vector<int64_t> const& libraries)
{
    benchmark::RegisterBenchmark("PairedReplacing", PairedReplacing)
        ->ArgsProduct({kFrames, kPlacements, libraries})
        ->MinTime(kMinTime);
    benchmark::RegisterBenchmark("PlainAdd", PlainAdd)->ArgsProduct({kFrames, kPlacements})->MinTime(kMinTime);
    benchmark::RegisterBenchmark("Process", Process)->ArgsProduct({kFrames, kPlacements, libraries})->MinTime(kMinTime);
    benchmark::RegisterBenchmark("BlockWithEvents", BlockWithEvents)
        ->ArgsProduct({{0, 16, 256}, libraries})
        ->MinTime(kMinTime);
    benchmark::RegisterBenchmark("PageOffset", PageOffset)->ArgsProduct({PageOffsets(), libraries})->MinTime(kMinTime);
    benchmark::RegisterBenchmark("BurstCycle", BurstCycle)->ArgsProduct({libraries})->MinTime(kMinTime);
    benchmark::RegisterBenchmark("EmptyCycle", EmptyCycle)->ArgsProduct({libraries})->MinTime(kMinTime);
}

class Reporter : public audiobench::RatioReporter {
public:
    Reporter() : RatioReporter(58, 18) {}

    void PrintRatios(size_t libraries) const
    {
        std::printf("\nMedian of every repetition [middle half]. Blocks timed in turn with their baselines: the\n"
                    "run's median batch (wall time), the median of the runs' ratios; the rest: processor time,\n"
                    "ratios of medians.\n");
        std::printf("\nCopying two channels (ns): memcpy (memmove where the buffers meet) and a plain loop, timed in\n"
                    "turn with the plug-in's replacing block on the same buffers; the block against the faster of\n"
                    "the two, the median of the runs' ratios (goal from 256 frames: at most 1.05x)\n");
        std::printf("%-10s %6s %8s %8s | %-26s", "placement", "frames", "memcpy", "loop", "plug-in now");
        if (libraries > 1) std::printf(" | %-26s", "plug-in before");
        std::printf("\n");
        for (int64_t placement : kPlacements)
            for (int64_t frames : kFrames) {
                std::string const key = "PairedReplacing/" + std::to_string(frames) + "/" + std::to_string(placement);
                std::printf("%-10s %6lld %8.1f %8.1f", kPlacementNames[placement], static_cast<long long>(frames),
                            Median(key + "/0:memcpy"), Median(key + "/0:loop"));
                for (size_t library = 0; library < libraries; ++library)
                    PrintInTurn(key + "/" + std::to_string(library));
                std::printf("\n");
            }
        std::printf("\nAdding two channels (ns): a plain loop and the plug-in's accumulating block\n");
        std::printf("%-10s %6s %8s | %-26s", "placement", "frames", "loop", "plug-in now");
        if (libraries > 1) std::printf(" | %-26s", "plug-in before");
        std::printf("\n");
        for (int64_t placement : kPlacements)
            for (int64_t frames : kFrames) {
                std::string const key = "/" + std::to_string(frames) + "/" + std::to_string(placement);
                double const loop = Median("PlainAdd" + key);
                std::printf("%-10s %6lld %8.1f", kPlacementNames[placement], static_cast<long long>(frames), loop);
                for (size_t library = 0; library < libraries; ++library)
                    PrintAgainst("Process" + key + "/" + std::to_string(library), loop);
                std::printf("\n");
            }
        std::printf("\nSeparate buffers, 256 frames, the first input at each offset from a page (ns): memcpy, and the\n"
                    "replacing block timed in turn with it (slower where the outputs share page offsets with the\n"
                    "plug-in's own state, which the block reads before its copy)\n");
        std::printf("%-10s %8s | %-26s", "offset", "memcpy", "plug-in now");
        if (libraries > 1) std::printf(" | %-26s", "plug-in before");
        std::printf("\n");
        for (int64_t offset : PageOffsets()) {
            std::string const key = "PageOffset/" + std::to_string(offset);
            std::printf("%-10lld %8.1f", static_cast<long long>(offset), Median(key + "/0:memcpy"));
            for (size_t library = 0; library < libraries; ++library)
                PrintInTurn(key + "/" + std::to_string(library));
            std::printf("\n");
        }
        PrintLibraries(libraries);
        Line("64-frame block, no events, beyond its copy (goal 5 ns)", libraries, [&](std::string const& lib) {
            return Of("PairedReplacing/64/" + std::to_string(SPACED) + "/" + lib + ":beyond");
        });
        Line("one forwarded host event (goal 10 ns)", libraries, [&](std::string const& lib) {
            Spread const many = Of("BlockWithEvents/256/" + lib);
            double const none = Median("BlockWithEvents/0/" + lib);
            return Spread{(many.median - none) / 256, (many.low - none) / 256, (many.high - none) / 256};
        });
        Line("press: 48-event burst built, queued, handed over (goal 500 ns)", libraries,
             [&](std::string const& lib) { return Of("BurstCycle/" + lib); });
        Line("  of which the burst (the same block without a press taken off)", libraries,
             [&](std::string const& lib) { return Difference("BurstCycle/" + lib, Median("EmptyCycle/" + lib)); });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    char const* before = audiobench::TakeBefore(argc, argv);
    effects.push_back(Load(VQ_PLUGIN_PATH));
    if (before) effects.push_back(Load(before));
    benchmark::Initialize(&argc, argv);
    Register(audiobench::LibraryArguments(effects.size()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(effects.size());
    benchmark::Shutdown();
    return 0;
}
