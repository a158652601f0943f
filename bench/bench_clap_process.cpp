// Cost of the CLAP process call, measured against plain copies of the same
// bytes in the same run: the audio alone over block sizes, separate buffers
// and in place; the price of each forwarded MIDI event; and of a burst. The
// file is loaded the way a host loads it, with a host whose event lists
// cost next to nothing.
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

clap_plugin_t const* Plugin()
{
    static clap_plugin_t const* plugin = [] {
        void* library = dlopen(VQ_CLAP_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        auto const* entry = library ? static_cast<clap_plugin_entry_t const*>(dlsym(library, "clap_entry")) : nullptr;
        if (!entry || !entry->init(VQ_CLAP_PLUGIN_PATH)) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_CLAP_PLUGIN_PATH, library ? "no entry" : dlerror());
            std::exit(2);
        }
        auto const* factory = static_cast<clap_plugin_factory_t const*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        clap_plugin_t const* made = factory->create_plugin(factory, &kHost, "io.velvetquench.velvetquench");
        if (!made || !made->init(made) || !made->activate(made, 48000.0, 1, 4096) || !made->start_processing(made)) {
            std::fprintf(stderr, "the plug-in refused to start\n");
            std::exit(2);
        }
        return made;
    }();
    return plugin;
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

struct Buffers {
    Buffers(size_t frames, bool inPlace) : frames(frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(frames, 0.25f);
            out[c].assign(frames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = inPlace ? in[c].data() : out[c].data();
        }
    }
    size_t frames;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

clap_process_status Run(Buffers& b, Input const& input, Output& output)
{
    clap_audio_buffer_t audioIn{b.inputs, nullptr, 2, 0, 0};
    clap_audio_buffer_t audioOut{b.outputs, nullptr, 2, 0, 0};
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = static_cast<uint32_t>(b.frames);
    process.audio_inputs = &audioIn;
    process.audio_outputs = &audioOut;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = &input.list;
    process.out_events = &output.list;
    clap_plugin_t const* plugin = Plugin();
    return plugin->process(plugin, &process);
}

__attribute__((noinline, optimize("no-tree-loop-distribute-patterns"))) void CopyLoop(float const* in, float* out,
                                                                                      size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] = in[i];
}

// The baselines: the same bytes moved by the C library, and by a plain loop.
void MemmoveCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            if (b.outputs[c] != b.inputs[c]) std::memmove(b.outputs[c], b.inputs[c], b.frames * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void PlainCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            if (b.outputs[c] != b.inputs[c]) CopyLoop(b.inputs[c], b.outputs[c], b.frames);
        benchmark::ClobberMemory();
    }
}

// The C library's copy in pieces of 1 KiB (as the plug-in copies).
void PiecesCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    size_t const bytes = b.frames * sizeof(float);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            if (b.outputs[c] == b.inputs[c]) continue;
            auto const* from = reinterpret_cast<char const*>(b.inputs[c]);
            auto* to = reinterpret_cast<char*>(b.outputs[c]);
            for (size_t done = 0; done < bytes; done += 1024)
                std::memmove(to + done, from + done, std::min<size_t>(1024, bytes - done));
        }
        benchmark::ClobberMemory();
    }
}

// A block with empty event lists.
void ClapProcess(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    Input input;
    Output output;
    for (auto _ : state) {
        Run(b, input, output);
        benchmark::ClobberMemory();
    }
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
    for (auto _ : state) {
        Run(b, input, output);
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
    Run(b, options, output);
    Input input;
    input.Param(10, 3, 0.0);
    input.Param(10, 3, fires ? 1.0 : 0.0);
    for (auto _ : state) {
        Run(b, input, output);
        benchmark::ClobberMemory();
    }
    if (fires) state.counters["pushed/block"] = 48;
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};

BENCHMARK(MemmoveCopy)->ArgsProduct({kFrames, {0, 1}})->MinTime(0.1);
BENCHMARK(PlainCopy)->ArgsProduct({kFrames, {0, 1}})->MinTime(0.1);
BENCHMARK(PiecesCopy)->ArgsProduct({kFrames, {0, 1}})->MinTime(0.1);
BENCHMARK(ClapProcess)->ArgsProduct({kFrames, {0, 1}})->MinTime(0.1);
BENCHMARK(ClapProcessEvents)->Arg(0)->Arg(16)->Arg(256)->MinTime(0.1);
BENCHMARK(ClapProcessBurst)->Arg(0)->Arg(1)->MinTime(0.1);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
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
        std::printf("\nCLAP process, two channels (ns), against the fastest of memmove, a plain loop and memmove in\n"
                    "1 KiB pieces in this run (goal from 256 frames: at most 1.05x; in place nothing is copied)\n");
        std::printf("%-9s %6s %9s %9s %9s %9s %9s\n", "buffers", "frames", "memmove", "loop", "pieces", "process",
                    "vs best");
        for (int inPlace : {0, 1})
            for (int64_t frames : kFrames) {
                std::string const key = "/" + std::to_string(frames) + "/" + std::to_string(inPlace);
                double const library = Get("MemmoveCopy" + key);
                double const loop = Get("PlainCopy" + key);
                double const pieces = Get("PiecesCopy" + key);
                double const block = Get("ClapProcess" + key);
                double const best = std::min({library, loop, pieces});
                std::printf("%-9s %6lld %9.1f %9.1f %9.1f %9.1f %8.2fx\n", inPlace ? "in-place" : "separate",
                            static_cast<long long>(frames), library, loop, pieces, block,
                            best > 0 ? block / best : 0.0);
            }
        double const perEvent = (Get("ClapProcessEvents/256") - Get("ClapProcessEvents/0")) / 256.0;
        std::printf("\nForwarding one MIDI event: %.1f ns (goal: under 10 ns)\n", perEvent);
        std::printf("A burst of 48 events in a block: %.1f ns more than the same events firing nothing (goal: under "
                    "500 ns)\n",
                    Get("ClapProcessBurst/1") - Get("ClapProcessBurst/0"));
    }

private:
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
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
