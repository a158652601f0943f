// Cost of the CLAP process call, measured against plain copies of the same
// bytes timed in turn with it: the audio alone over block sizes, separate buffers
// and in place; the price of each forwarded MIDI event; and of a burst. The
// file is loaded the way a host loads it, with a host whose event lists
// cost next to nothing; with --before=PATH a second build is measured beside
// it. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// (scripts/bench.sh does): each figure is the median of N runs taken in random
// order among all the others, with the spread of the middle half.
#include "AudioBench.h"
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

clap_host_t const kHost = {
    CLAP_VERSION_INIT,
    nullptr,
    "bench",
    "bench",
    "",
    "1",
    [](clap_host_t const*, char const*) -> void const* { return nullptr; },
    [](clap_host_t const*) {},
    [](clap_host_t const*) {},
    [](clap_host_t const*) {},
};

clap_plugin_t const* Load(char const* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto const* entry = library ? static_cast<clap_plugin_entry_t const*>(dlsym(library, "clap_entry")) : nullptr;
    if (!entry || !entry->init(path)) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, library ? "no entry" : dlerror());
        std::exit(2);
    }
    auto const* factory = static_cast<clap_plugin_factory_t const*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    clap_plugin_t const* made = factory->create_plugin(factory, &kHost, "io.velvetquench.velvetquench");
    if (!made || !made->init(made) || !made->activate(made, 48000.0, 1, 4096) || !made->start_processing(made)) {
        std::fprintf(stderr, "%s: the plug-in refused to start\n", path);
        std::exit(2);
    }
    return made;
}

// 0: this build; 1: the build given with --before.
std::vector<clap_plugin_t const*> plugins;

clap_plugin_t const* PluginOf(benchmark::State const& state, int argument)
{
    return plugins[static_cast<size_t>(state.range(argument))];
}

// Host event lists over fixed storage.
struct Input {
    std::vector<std::vector<unsigned char>> events;
    clap_input_events_t list{this, &Size, &Get};
    static uint32_t Size(clap_input_events_t const* list)
    {
        return static_cast<uint32_t>(static_cast<Input const*>(list->ctx)->events.size());
    }
    static clap_event_header_t const* Get(clap_input_events_t const* list, uint32_t i)
    {
        return reinterpret_cast<clap_event_header_t const*>(static_cast<Input const*>(list->ctx)->events[i].data());
    }
    template <typename T>
    void Add(T const& event)
    {
        auto const* bytes = reinterpret_cast<unsigned char const*>(&event);
        events.emplace_back(bytes, bytes + sizeof event);
    }
    void Midi(uint32_t time, uint8_t status, uint8_t key)
    {
        clap_event_midi_t event{};
        event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        event.data[0] = status;
        event.data[1] = key;
        event.data[2] = 100;
        Add(event);
    }
    void Param(uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t event{};
        event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        Add(event);
    }
};

struct Output {
    long pushed = 0;
    clap_output_events_t list{this, [](clap_output_events_t const* list, clap_event_header_t const*) {
                                  ++static_cast<Output*>(list->ctx)->pushed;
                                  return true;
                              }};
};

using Buffers = audiobench::TwoChannels;

// A host's process call: the structures are made once and handed over at
// every block, as hosts keep them, so that the figures are the plug-in's.
struct Call {
    Call(clap_plugin_t const* plugin, Buffers& b, Input const& input, Output& output) : plugin(plugin)
    {
        audioIn = {b.inputs, nullptr, 2, 0, 0};
        audioOut = {b.outputs, nullptr, 2, 0, 0};
        process.steady_time = -1;
        process.frames_count = static_cast<uint32_t>(b.frames);
        process.audio_inputs = &audioIn;
        process.audio_outputs = &audioOut;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &input.list;
        process.out_events = &output.list;
    }
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

    clap_process_status operator()() { return plugin->process(plugin, &process); }

    clap_plugin_t const* plugin;
    clap_audio_buffer_t audioIn{};
    clap_audio_buffer_t audioOut{};
    clap_process_t process{};
};

clap_process_status Run(clap_plugin_t const* plugin, Buffers& b, Input const& input, Output& output)
{
    return Call(plugin, b, input, output)();
}

// A block with empty event lists, timed in turn with the same bytes moved
// by the C library, by a plain loop, and by the C library in pieces of 1 KiB
// (as the plug-in once copied); in place each leaves the buffers alone.
// Arguments: frames, in place, library.
void ClapProcess(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    Input input;
    Output output;
    Call call(PluginOf(state, 2), b, input, output);
    size_t const bytes = b.frames * sizeof(float);
    audiobench::TimeInTurn(
        state, b.frames, {"memmove", "loop", "pieces"}, [&] { call(); },
        [&] {
            for (int c = 0; c < 2; ++c)
                if (b.outputs[c] != b.inputs[c]) std::memmove(b.outputs[c], b.inputs[c], bytes);
        },
        [&] {
            for (int c = 0; c < 2; ++c)
                if (b.outputs[c] != b.inputs[c]) audiobench::CopyLoop(b.inputs[c], b.outputs[c], b.frames);
        },
        [&] {
            for (int c = 0; c < 2; ++c) {
                if (b.outputs[c] == b.inputs[c]) continue;
                auto const* from = reinterpret_cast<char const*>(b.inputs[c]);
                auto* to = reinterpret_cast<char*>(b.outputs[c]);
                for (size_t done = 0; done < bytes; done += 1024)
                    std::memmove(to + done, from + done, std::min<size_t>(1024, bytes - done));
            }
        });
}

// A 256-frame block forwarding N MIDI events.
void ClapProcessEvents(benchmark::State& state)
{
    Buffers b(256, false);
    Input input;
    auto const count = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < count; ++i)
        input.Midi(i * 256 / (count ? count : 1), 0x90, static_cast<uint8_t>(i % 128));
    Output output;
    Call call(PluginOf(state, 1), b, input, output);
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    state.counters["events"] = count;
}

// A 64-frame block with the send setting switched off and on (a 48-event
// burst: every option on), against one where both events change nothing.
void ClapProcessBurst(benchmark::State& state)
{
    bool const fires = state.range(0) != 0;
    Buffers b(64, false);
    Input options;
    for (clap_id id = 0; id < 3; ++id)
        options.Param(0, id, 1.0);
    Output output;
    clap_plugin_t const* plugin = PluginOf(state, 1);
    Run(plugin, b, options, output);
    Input input;
    input.Param(10, 3, 0.0);
    input.Param(10, 3, fires ? 1.0 : 0.0);
    Call call(plugin, b, input, output);
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    if (fires) state.counters["pushed/block"] = 48;
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};

void Register(std::vector<int64_t> const& libraries)
{
    double const minTime = 0.02;
    benchmark::RegisterBenchmark("ClapProcess", ClapProcess)
        ->ArgsProduct({kFrames, {0, 1}, libraries})
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("ClapProcessEvents", ClapProcessEvents)
        ->ArgsProduct({{0, 16, 256}, libraries})
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("ClapProcessBurst", ClapProcessBurst)
        ->ArgsProduct({{0, 1}, libraries})
        ->MinTime(minTime);
}

class Reporter : public audiobench::RatioReporter {
public:
    Reporter() : RatioReporter(70, 20) {}

    void PrintRatios(size_t libraries) const
    {
        std::printf("\nCLAP process, median of every repetition [middle half]: the empty blocks timed in turn with\n"
                    "their baselines (the run's median batch, wall time), the rest processor time.\n");
        std::printf("Two channels (ns): an empty block timed in turn with memmove, a plain loop and memmove in 1 KiB\n"
                    "pieces; the block against the fastest, the median of the runs' ratios (goal from 256 frames: at\n"
                    "most 1.05x; in place nothing is copied)\n");
        std::printf("%-9s %6s %8s %8s %8s | %-26s", "buffers", "frames", "memmove", "loop", "pieces", "process now");
        if (libraries > 1) std::printf(" | %-26s", "process before");
        std::printf("\n");
        for (int inPlace : {0, 1})
            for (int64_t frames : kFrames) {
                std::string const key = "ClapProcess/" + std::to_string(frames) + "/" + std::to_string(inPlace);
                std::printf("%-9s %6lld %8.1f %8.1f %8.1f", inPlace ? "in-place" : "separate",
                            static_cast<long long>(frames), Median(key + "/0:memmove"), Median(key + "/0:loop"),
                            Median(key + "/0:pieces"));
                for (size_t lib = 0; lib < libraries; ++lib)
                    PrintInTurn(key + "/" + std::to_string(lib));
                std::printf("\n");
            }
        PrintLibraries(libraries);
        Line("256-frame block, no events, beyond its copy", libraries,
             [&](std::string const& lib) { return Of("ClapProcess/256/0/" + lib + ":beyond"); });
        Line("in-place block, no events (the fixed cost)", libraries,
             [&](std::string const& lib) { return Of("ClapProcess/256/1/" + lib + ":block"); });
        Line("one forwarded MIDI event (goal: under 10 ns)", libraries, [&](std::string const& lib) {
            Spread const many = Of("ClapProcessEvents/256/" + lib);
            double const none = Median("ClapProcessEvents/0/" + lib);
            return Spread{(many.median - none) / 256, (many.low - none) / 256, (many.high - none) / 256};
        });
        Line("48-event burst, beyond the same events firing nothing (goal 500 ns)", libraries,
             [&](std::string const& lib) {
                 return Difference("ClapProcessBurst/1/" + lib, Median("ClapProcessBurst/0/" + lib));
             });
        Line("  the whole block with the burst", libraries,
             [&](std::string const& lib) { return Of("ClapProcessBurst/1/" + lib); });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    char const* before = audiobench::TakeBefore(argc, argv);
    plugins.push_back(Load(VQ_CLAP_PLUGIN_PATH));
    if (before) plugins.push_back(Load(before));
    benchmark::Initialize(&argc, argv);
    Register(audiobench::LibraryArguments(plugins.size()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(plugins.size());
    benchmark::Shutdown();
    return 0;
}
