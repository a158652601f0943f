// Cost of the LV2 DSP library's run(), loaded the way an LV2 host loads it,
// against plain copies of the same bytes timed in turn with it: empty blocks
// over block sizes (separate buffers and in place), blocks of forwarded events,
// a block with a press (one burst), and the thorough burst: every option on
// and 128 notes sounding. With --before=PATH a second build of
// the library is measured beside this one. Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// (scripts/bench.sh does): each figure is the median of N runs taken in random
// order among all the others, with the spread of the middle half.
#include "AudioBench.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::map<std::string, LV2_URID> urids;

LV2_URID Map(LV2_URID_Map_Handle, char const* uri)
{
    auto const found = urids.find(uri);
    if (found != urids.end()) return found->second;
    LV2_URID const id = static_cast<LV2_URID>(urids.size() + 1);
    urids.emplace(uri, id);
    return id;
}

constexpr uint32_t kCapacity = 65536;

struct Plugin {
    explicit Plugin(char const* path)
    {
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        auto entry =
            library ? reinterpret_cast<LV2_Descriptor const* (*)(uint32_t)>(dlsym(library, "lv2_descriptor")) : nullptr;
        descriptor = entry ? entry(0) : nullptr;
        if (!descriptor) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, library ? "no descriptor" : dlerror());
            std::exit(2);
        }
        LV2_URID_Map map{nullptr, &Map};
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature const* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, 48000.0, "", features);
        // A build without the later options ignores ports 10 to 13.
        for (uint32_t i = 0; i < 8; ++i)
            descriptor->connect_port(handle, 6 + i, &controls[i]);
        input.assign(kCapacity / 8, 0);
        notes.assign(kCapacity / 8, 0);
        output.assign(kCapacity / 8, 0);
        descriptor->connect_port(handle, 4, input.data());
        descriptor->connect_port(handle, 5, output.data());
        descriptor->activate(handle);
    }

    // n MIDI events, then a press at the end when press is set.
    void Fill(int n, bool press) { Fill(input, n, press); }
    void Fill(std::vector<uint64_t>& buffer, int n, bool press)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        sequence->atom.type = Map(nullptr, LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        auto* at = reinterpret_cast<uint8_t*>(sequence + 1);
        for (int i = 0; i < n + (press ? 1 : 0); ++i) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(at);
            event->time.frames = i / 2;
            if (i == n) {
                event->body.type = Map(nullptr, LV2_ATOM__Object);
                event->body.size = sizeof(LV2_Atom_Object_Body);
                auto* body = reinterpret_cast<LV2_Atom_Object_Body*>(event + 1);
                body->id = 0;
                body->otype = Map(nullptr, "https://velvetquench.io/plugins/velvetquench#Press");
            } else {
                event->body.type = Map(nullptr, "http://lv2plug.in/ns/ext/midi#MidiEvent");
                event->body.size = 3;
                auto* bytes = reinterpret_cast<uint8_t*>(event + 1);
                bytes[0] = 0x90;
                bytes[1] = static_cast<uint8_t>(i % 128);
                bytes[2] = 0x40;
            }
            uint32_t const size = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
            sequence->atom.size += size;
            at += size;
        }
    }

    // The buffers stay for a whole benchmark: connected once, as a host
    // connects them when they change.
    void Connect(float* const* in, float* const* out)
    {
        for (uint32_t c = 0; c < 2; ++c) {
            descriptor->connect_port(handle, c, in[c]);
            descriptor->connect_port(handle, 2 + c, out[c]);
        }
    }

    void Run(uint32_t frames)
    {
        auto* atom = reinterpret_cast<LV2_Atom*>(output.data());
        atom->type = 0;
        atom->size = kCapacity - sizeof(LV2_Atom);
        descriptor->run(handle, frames);
    }

    LV2_Descriptor const* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[8] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<uint64_t> input, output, notes;
};

// 0: this build; 1: the build given with --before.
std::vector<std::unique_ptr<Plugin>> plugins;

Plugin& Instance(benchmark::State const& state, int argument)
{
    return *plugins[static_cast<size_t>(state.range(argument))];
}

using Audio = audiobench::TwoChannels;

// The same buffers for the baseline and the plug-in at each size: where
// the allocator puts them (4 KiB apart, for instance) changes a copy's speed
// more than the plug-in does.
Audio& SharedAudio(size_t frames, bool inPlace)
{
    static std::map<std::pair<size_t, bool>, Audio> buffers;
    auto found = buffers.find({frames, inPlace});
    if (found == buffers.end())
        found = buffers
                    .emplace(std::piecewise_construct, std::forward_as_tuple(frames, inPlace),
                             std::forward_as_tuple(frames, inPlace))
                    .first;
    return found->second;
}

// An empty block timed in turn with what a host would do without the
// plug-in: two memcpy calls, or two plain loops (the faster counts), over
// separate buffers (in place too: the ratio is still to the copy).
// Arguments: frames, in place, library.
void RunEmpty(benchmark::State& state)
{
    size_t const frames = static_cast<size_t>(state.range(0));
    Audio& audio = SharedAudio(frames, state.range(1) != 0);
    Audio& copied = SharedAudio(frames, false);
    Plugin& plugin = Instance(state, 2);
    plugin.Fill(0, false);
    plugin.Connect(audio.inputs, audio.outputs);
    audiobench::TimeInTurn(
        state, frames, {"memcpy", "loop"}, [&] { plugin.Run(static_cast<uint32_t>(frames)); },
        [&] {
            for (int c = 0; c < 2; ++c)
                std::memcpy(copied.outputs[c], copied.inputs[c], frames * sizeof(float));
        },
        [&] {
            for (int c = 0; c < 2; ++c)
                audiobench::CopyLoop(copied.inputs[c], copied.outputs[c], frames);
        });
}

// Forwarded events at 256 frames.
void RunEvents(benchmark::State& state)
{
    int const events = static_cast<int>(state.range(0));
    Audio& audio = SharedAudio(256, false);
    Plugin& plugin = Instance(state, 1);
    plugin.Fill(events, false);
    plugin.Connect(audio.inputs, audio.outputs);
    for (auto _ : state) {
        plugin.Run(256);
        benchmark::ClobberMemory();
    }
}

// One press per block at 256 frames, with every option on: a 48-event burst.
void RunBurst(benchmark::State& state)
{
    Audio& audio = SharedAudio(256, false);
    Plugin& plugin = Instance(state, 0);
    plugin.controls[1] = 1.0f;
    plugin.Fill(0, true);
    plugin.Connect(audio.inputs, audio.outputs);
    for (auto _ : state) {
        plugin.Run(256);
        benchmark::ClobberMemory();
    }
    plugin.controls[1] = 0.0f;
}

// Every option on, 128 notes struck in one block and a press in the next:
// a burst of 256 events (48 pedals off, 128 note-offs, 80 resets). Timed as
// the pair; the 128-event block alone is taken off in the table.
void RunThoroughBurst(benchmark::State& state)
{
    Audio& audio = SharedAudio(256, false);
    Plugin& plugin = Instance(state, 0);
    for (int i : {1, 4, 5, 6, 7})
        plugin.controls[i] = 1.0f;
    plugin.Fill(plugin.notes, 128, false);
    plugin.Fill(0, true);
    plugin.Connect(audio.inputs, audio.outputs);
    for (auto _ : state) {
        plugin.descriptor->connect_port(plugin.handle, 4, plugin.notes.data());
        plugin.Run(256);
        plugin.descriptor->connect_port(plugin.handle, 4, plugin.input.data());
        plugin.Run(256);
        benchmark::ClobberMemory();
    }
    for (int i : {1, 4, 5, 6, 7})
        plugin.controls[i] = 0.0f;
    plugin.descriptor->connect_port(plugin.handle, 4, plugin.input.data());
}

std::vector<int64_t> const kFrames = {64, 128, 256, 512, 1024, 2048, 4096};

void Register(std::vector<int64_t> const& libraries)
{
    double const minTime = 0.02;
    benchmark::RegisterBenchmark("RunEmpty", RunEmpty)->ArgsProduct({kFrames, {0, 1}, libraries})->MinTime(minTime);
    benchmark::RegisterBenchmark("RunEvents", RunEvents)->ArgsProduct({{0, 16, 128, 255}, libraries})->MinTime(minTime);
    benchmark::RegisterBenchmark("RunBurst", RunBurst)->ArgsProduct({libraries})->MinTime(minTime);
    benchmark::RegisterBenchmark("RunThoroughBurst", RunThoroughBurst)->ArgsProduct({libraries})->MinTime(minTime);
}

class Reporter : public audiobench::RatioReporter {
public:
    Reporter() : RatioReporter(58, 18) {}

    void PrintRatios(size_t libraries) const
    {
        std::printf("\nLV2 run(), median of every repetition [middle half]: the empty blocks timed in turn with\n"
                    "their baselines (the run's median batch, wall time), the rest processor time.\n");
        std::printf(
            "Two channels (ns): an empty block timed in turn with memcpy and a plain loop of separate buffers;\n"
            "the block against the faster of the two, the median of the runs' ratios (goal from 256 frames:\n"
            "at most 1.05x; in place nothing is copied, the ratio is still to the copy)\n");
        std::printf("%-9s %6s %8s %8s | %-26s", "buffers", "frames", "memcpy", "loop", "run() now");
        if (libraries > 1) std::printf(" | %-26s", "run() before");
        std::printf("\n");
        for (int inPlace : {0, 1})
            for (int64_t frames : kFrames) {
                std::string const key = "RunEmpty/" + std::to_string(frames) + "/" + std::to_string(inPlace);
                std::printf("%-9s %6lld %8.1f %8.1f", inPlace ? "in-place" : "separate", static_cast<long long>(frames),
                            Median(key + "/0:memcpy"), Median(key + "/0:loop"));
                for (size_t library = 0; library < libraries; ++library)
                    PrintInTurn(key + "/" + std::to_string(library));
                std::printf("\n");
            }
        PrintLibraries(libraries);
        Line("256-frame block, no events, beyond its copy", libraries,
             [&](std::string const& lib) { return Of("RunEmpty/256/0/" + lib + ":beyond"); });
        Line("one forwarded event, beyond the empty block (goal 10 ns)", libraries, [&](std::string const& lib) {
            Spread const many = Of("RunEvents/255/" + lib);
            double const none = Median("RunEvents/0/" + lib);
            return Spread{(many.median - none) / 255, (many.low - none) / 255, (many.high - none) / 255};
        });
        Line("16-event block, divided by 16", libraries, [&](std::string const& lib) {
            Spread const s = Of("RunEvents/16/" + lib);
            return Spread{s.median / 16, s.low / 16, s.high / 16};
        });
        Line("255-event block, divided by 255", libraries, [&](std::string const& lib) {
            Spread const s = Of("RunEvents/255/" + lib);
            return Spread{s.median / 255, s.low / 255, s.high / 255};
        });
        Line("block with a press: 48-event burst (goal 500 ns)", libraries,
             [&](std::string const& lib) { return Of("RunBurst/" + lib); });
        Line("  of which the burst (the empty block taken off)", libraries,
             [&](std::string const& lib) { return Difference("RunBurst/" + lib, Median("RunEvents/0/" + lib)); });
        Line("thorough burst, 128 notes sounding: the press block (goal 2 us)", libraries, [&](std::string const& lib) {
            return Difference("RunThoroughBurst/" + lib, Median("RunEvents/128/" + lib));
        });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    char const* before = audiobench::TakeBefore(argc, argv);
    plugins.push_back(std::make_unique<Plugin>(VQ_LV2_DSP_PATH));
    if (before) plugins.push_back(std::make_unique<Plugin>(before));
    benchmark::Initialize(&argc, argv);
    Register(audiobench::LibraryArguments(plugins.size()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(plugins.size());
    benchmark::Shutdown();
    return 0;
}
