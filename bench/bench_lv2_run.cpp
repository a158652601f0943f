// Cost of the LV2 DSP library's run(), loaded the way an LV2 host loads it,
// against a plain copy of the same buffers in the same run: an empty block,
// a block of forwarded events, and a block with a press (one burst).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
    Plugin()
    {
        void* library = dlopen(VQ_LV2_DSP_PATH, RTLD_NOW | RTLD_LOCAL);
        auto entry =
            library ? reinterpret_cast<LV2_Descriptor const* (*)(uint32_t)>(dlsym(library, "lv2_descriptor")) : nullptr;
        descriptor = entry ? entry(0) : nullptr;
        if (!descriptor) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_LV2_DSP_PATH, library ? "no descriptor" : dlerror());
            std::exit(2);
        }
        LV2_URID_Map map{nullptr, &Map};
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature const* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, 48000.0, "", features);
        for (uint32_t i = 0; i < 4; ++i)
            descriptor->connect_port(handle, 6 + i, &controls[i]);
        input.assign(kCapacity / 8, 0);
        output.assign(kCapacity / 8, 0);
        descriptor->connect_port(handle, 4, input.data());
        descriptor->connect_port(handle, 5, output.data());
        descriptor->activate(handle);
    }

    // n MIDI events, then a press at the end when press is set.
    void Fill(int n, bool press)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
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

    void Run(float* const* in, float* const* out, uint32_t frames)
    {
        for (uint32_t c = 0; c < 2; ++c) {
            descriptor->connect_port(handle, c, in[c]);
            descriptor->connect_port(handle, 2 + c, out[c]);
        }
        auto* atom = reinterpret_cast<LV2_Atom*>(output.data());
        atom->type = 0;
        atom->size = kCapacity - sizeof(LV2_Atom);
        descriptor->run(handle, frames);
    }

    LV2_Descriptor const* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    std::vector<uint64_t> input, output;
};

Plugin& Instance()
{
    static Plugin plugin;
    return plugin;
}

struct Audio {
    Audio(Audio const&) = delete;
    Audio& operator=(Audio const&) = delete;
    explicit Audio(size_t frames, bool inPlace)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(frames, 0.25f);
            out[c].assign(frames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = inPlace ? in[c].data() : out[c].data();
        }
    }
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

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

// The baseline: what a host would do without the plug-in, two memcpy calls.
void PlainCopy(benchmark::State& state)
{
    size_t const frames = static_cast<size_t>(state.range(0));
    Audio& audio = SharedAudio(frames, false);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(audio.outputs[c], audio.inputs[c], frames * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void RunEmpty(benchmark::State& state)
{
    size_t const frames = static_cast<size_t>(state.range(0));
    Audio& audio = SharedAudio(frames, state.range(1) != 0);
    Plugin& plugin = Instance();
    plugin.Fill(0, false);
    for (auto _ : state) {
        plugin.Run(audio.inputs, audio.outputs, static_cast<uint32_t>(frames));
        benchmark::ClobberMemory();
    }
}

// Forwarded events at 256 frames; the counter is the time per event.
void RunEvents(benchmark::State& state)
{
    int const events = static_cast<int>(state.range(0));
    Audio audio(256, false);
    Plugin& plugin = Instance();
    plugin.Fill(events, false);
    for (auto _ : state) {
        plugin.Run(audio.inputs, audio.outputs, 256);
        benchmark::ClobberMemory();
    }
    state.counters["per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One press per block at 256 frames, with every option on: a 48-event burst.
void RunBurst(benchmark::State& state)
{
    Audio audio(256, false);
    Plugin& plugin = Instance();
    plugin.controls[1] = 1.0f;
    plugin.Fill(0, true);
    for (auto _ : state) {
        plugin.Run(audio.inputs, audio.outputs, 256);
        benchmark::ClobberMemory();
    }
    plugin.controls[1] = 0.0f;
}

}  // namespace

BENCHMARK(PlainCopy)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(RunEmpty)->ArgsProduct({{64, 256, 1024, 4096}, {0, 1}})->ArgNames({"frames", "in_place"});
BENCHMARK(RunEvents)->Arg(16)->Arg(64)->Arg(255);
BENCHMARK(RunBurst);
BENCHMARK_MAIN();
