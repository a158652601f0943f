// Cost of the VST 3 process call, measured as the CLAP one is: an empty block
// against plain copies of the same bytes timed in turn with it, over block
// sizes, separate buffers and in place; the price of each forwarded event
// (note events, and controllers through the mapped parameters); and of a
// burst. The bundle is loaded the way a host loads it, with host lists that
// cost next to nothing; with --before=PATH a second build is measured beside
// it. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// (scripts/bench.sh does).
#include "AudioBench.h"
#include "host/vst3/Vst3Host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqhost::vst3::EventList;
using vqhost::vst3::ParamChanges;
using vqhost::vst3::Vst3Instance;
using vqhost::vst3::Vst3Library;

struct Loaded {
    std::unique_ptr<Vst3Library> library;
    std::unique_ptr<Vst3Instance> instance;
};

// 0: this build; 1: the build given with --before.
std::vector<Loaded> plugins;

void Load(char const* path)
{
    std::string error;
    Loaded loaded;
    loaded.library = Vst3Library::Open(path, error);
    if (!loaded.library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
        std::exit(2);
    }
    loaded.instance = std::make_unique<Vst3Instance>(*loaded.library, "bench");
    if (!loaded.instance->Valid() || !loaded.instance->Start(48000.0, 4096)) {
        std::fprintf(stderr, "%s: the plug-in refused to start\n", path);
        std::exit(2);
    }
    plugins.push_back(std::move(loaded));
}

Vst3Instance& PluginOf(benchmark::State const& state, int argument)
{
    return *plugins[static_cast<size_t>(state.range(argument))].instance;
}

// An output list that counts and keeps nothing.
struct Output {
    struct Table : v3_funknown {
        v3_event_list list;
    };
    static v3_result V3_API Query(void*, v3_tuid const, void**) { return V3_NO_INTERFACE; }
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Count(void*) { return 0; }
    static v3_result V3_API Get(void*, int32_t, v3_event*) { return V3_INVALID_ARG; }
    static v3_result V3_API Add(void* self, v3_event*)
    {
        ++static_cast<vqhost::vst3::Slot<Output>*>(self)->owner->added;
        return V3_OK;
    }
    v3_event_list** List() { return reinterpret_cast<v3_event_list**>(&slot); }
    static Table const kTable;
    vqhost::vst3::Slot<Output> slot{&kTable, this};
    long added = 0;
};
Output::Table const Output::kTable = {{&Query, &Ref, &Ref}, {&Count, &Get, &Add}};

using Buffers = audiobench::TwoChannels;

// A host's process call: the structures made once and handed over at every block.
struct Call {
    Call(Vst3Instance& instance, Buffers& b, EventList& events, ParamChanges& params, Output& output)
        : processor(instance.Processor())
    {
        inputs = {2, 0, {b.inputs}};
        outputs = {2, 0, {b.outputs}};
        std::memset(&data, 0, sizeof data);
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = static_cast<int32_t>(b.frames);
        data.num_input_buses = 1;
        data.num_output_buses = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.input_params = params.Changes();
        data.input_events = events.List();
        data.output_events = output.List();
    }
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

    v3_result operator()() { return v3_cpp_obj(processor)->process(processor, &data); }

    v3_audio_processor** processor;
    v3_audio_bus_buffers inputs{};
    v3_audio_bus_buffers outputs{};
    v3_process_data data{};
};

v3_event Note(int32_t offset, int16_t key)
{
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.sample_offset = offset;
    event.type = V3_EVENT_NOTE_ON;
    event.note_on = {0, key, 0.0f, 0.75f, 0, -1};
    return event;
}

// A block with empty lists, timed in turn with the same bytes moved by the C
// library and by a plain loop; in place each leaves the buffers alone.
// Arguments: frames, in place, library.
void Vst3Process(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    EventList events;
    ParamChanges params;
    Output output;
    Call call(PluginOf(state, 2), b, events, params, output);
    size_t const bytes = b.frames * sizeof(float);
    audiobench::TimeInTurn(
        state, b.frames, {"memmove", "loop"}, [&] { call(); },
        [&] {
            for (int c = 0; c < 2; ++c)
                if (b.outputs[c] != b.inputs[c]) std::memmove(b.outputs[c], b.inputs[c], bytes);
        },
        [&] {
            for (int c = 0; c < 2; ++c)
                if (b.outputs[c] != b.inputs[c]) audiobench::CopyLoop(b.inputs[c], b.outputs[c], b.frames);
        });
}

// A 256-frame block forwarding N note events (kind 0) or N controller
// points of mapped parameters, four parameters (kind 1).
void Vst3ProcessEvents(benchmark::State& state)
{
    Buffers b(256, false);
    EventList events;
    ParamChanges params;
    auto const count = static_cast<int32_t>(state.range(0));
    bool const controllers = state.range(1) != 0;
    Vst3Instance& instance = PluginOf(state, 2);
    for (int32_t i = 0; i < count; ++i) {
        int32_t const offset = i * 256 / (count ? count : 1);
        if (!controllers) {
            events.Add(Note(offset, static_cast<int16_t>(i % 128)));
            continue;
        }
        v3_param_id id = 0;
        instance.MappedParameter(i % 16, i % 4, id);
        params.Add(id, offset, (i % 128) / 127.0);
    }
    Output output;
    Call call(instance, b, events, params, output);
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    state.counters["events"] = count;
}

// A 64-frame block with the send setting switched off and on at one offset
// (a 48-event burst: every option on), against one where both points change nothing.
void Vst3ProcessBurst(benchmark::State& state)
{
    bool const fires = state.range(0) != 0;
    Buffers b(64, false);
    Vst3Instance& instance = PluginOf(state, 1);
    EventList none;
    ParamChanges options;
    for (v3_param_id id = 0; id < 3; ++id)
        options.Add(id, 0, 1.0);
    Output output;
    Call(instance, b, none, options, output)();
    ParamChanges params;
    params.Add(3, 10, 0.0);
    params.Add(3, 10, fires ? 1.0 : 0.0);
    Call call(instance, b, none, params, output);
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    if (fires) state.counters["added/block"] = 48;
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};

void Register(std::vector<int64_t> const& libraries)
{
    double const minTime = 0.02;
    benchmark::RegisterBenchmark("Vst3Process", Vst3Process)
        ->ArgsProduct({kFrames, {0, 1}, libraries})
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("Vst3ProcessEvents", Vst3ProcessEvents)
        ->ArgsProduct({{0, 16, 256}, {0, 1}, libraries})
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("Vst3ProcessBurst", Vst3ProcessBurst)
        ->ArgsProduct({{0, 1}, libraries})
        ->MinTime(minTime);
}

class Reporter : public audiobench::RatioReporter {
public:
    Reporter() : RatioReporter(70, 20) {}

    void PrintRatios(size_t libraries) const
    {
        std::printf("\nVST 3 process, median of every repetition [middle half]: the empty blocks timed in turn with\n"
                    "their baselines (the run's median batch, wall time), the rest processor time.\n");
        std::printf("Two channels (ns): an empty block timed in turn with memmove and a plain loop; the block\n"
                    "against the faster, the median of the runs' ratios (in place nothing is copied)\n");
        std::printf("%-9s %6s %8s %8s | %-26s", "buffers", "frames", "memmove", "loop", "process now");
        if (libraries > 1) std::printf(" | %-26s", "process before");
        std::printf("\n");
        for (int inPlace : {0, 1})
            for (int64_t frames : kFrames) {
                std::string const key = "Vst3Process/" + std::to_string(frames) + "/" + std::to_string(inPlace);
                std::printf("%-9s %6lld %8.1f %8.1f", inPlace ? "in-place" : "separate", static_cast<long long>(frames),
                            Median(key + "/0:memmove"), Median(key + "/0:loop"));
                for (size_t lib = 0; lib < libraries; ++lib)
                    PrintInTurn(key + "/" + std::to_string(lib));
                std::printf("\n");
            }
        PrintLibraries(libraries);
        Line("256-frame block, no events, beyond its copy", libraries,
             [&](std::string const& lib) { return Of("Vst3Process/256/0/" + lib + ":beyond"); });
        Line("in-place block, no events (the fixed cost)", libraries,
             [&](std::string const& lib) { return Of("Vst3Process/256/1/" + lib + ":block"); });
        for (int kind : {0, 1})
            Line(kind ? "one controller through a mapped parameter" : "one forwarded note event", libraries,
                 [&](std::string const& lib) {
                     std::string const k = std::to_string(kind) + "/" + lib;
                     Spread const many = Of("Vst3ProcessEvents/256/" + k);
                     double const none = Median("Vst3ProcessEvents/0/" + k);
                     return Spread{(many.median - none) / 256, (many.low - none) / 256, (many.high - none) / 256};
                 });
        Line("48-event burst, beyond the same points firing nothing", libraries, [&](std::string const& lib) {
            return Difference("Vst3ProcessBurst/1/" + lib, Median("Vst3ProcessBurst/0/" + lib));
        });
        Line("  the whole block with the burst", libraries,
             [&](std::string const& lib) { return Of("Vst3ProcessBurst/1/" + lib); });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    char const* before = audiobench::TakeBefore(argc, argv);
    Load(VQ_VST3_BUNDLE_PATH);
    if (before) Load(before);
    benchmark::Initialize(&argc, argv);
    Register(audiobench::LibraryArguments(plugins.size()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(plugins.size());
    benchmark::Shutdown();
    // Instances go before their libraries.
    for (Loaded& loaded : plugins)
        loaded.instance.reset();
    return 0;
}
