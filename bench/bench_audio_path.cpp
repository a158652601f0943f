// Cost of the audio thread's work, measured against a plain copy of the
// same bytes in the same run. The library is loaded the way a host loads it.
#include "vst/VstTypes.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

VstIntPtr eventsSeen = 0;

extern "C" VstIntPtr QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterProcessEvents && ptr) eventsSeen += static_cast<VstEvents*>(ptr)->numEvents;
    return 0;
}

AEffect* Effect()
{
    static AEffect* effect = [] {
        void* library = dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_PLUGIN_PATH, dlerror());
            std::exit(2);
        }
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        AEffect* made = entry ? entry(QuietHost) : nullptr;
        if (!made) {
            std::fprintf(stderr, "the plug-in refused to load\n");
            std::exit(2);
        }
        made->dispatcher(made, effMainsChanged, 0, 1, nullptr, 0.0f);
        return made;
    }();
    return effect;
}

struct Buffers {
    explicit Buffers(size_t frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(frames, 0.25f);
            out[c].assign(frames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

void PlainCopy(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(b.outputs[c], b.inputs[c], b.in[c].size() * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void PlainAdd(benchmark::State& state)
{
    Buffers b(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            float const* in = b.inputs[c];
            float* out = b.outputs[c];
            for (size_t i = 0; i < b.in[c].size(); ++i)
                out[i] += in[i];
        }
        benchmark::ClobberMemory();
    }
}

// One block through the record's entry point, replacing or accumulating.
template <AEffectProcessProc AEffect::*Entry>
void Block(benchmark::State& state)
{
    AEffect* effect = Effect();
    Buffers b(static_cast<size_t>(state.range(0)));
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
    Buffers b(256);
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
    for (VstInt32 option = 0; option < 3; ++option)
        effect->setParameter(effect, option, 1.0f);
    Buffers b(1);
    int pending = 0;
    for (auto _ : state) {
        effect->setParameter(effect, 3, 0.0f);
        effect->setParameter(effect, 3, 1.0f);
        if (++pending == 5) {
            state.PauseTiming();
            effect->processReplacing(effect, b.inputs, b.outputs, 0);
            pending = 0;
            state.ResumeTiming();
        }
    }
}

BENCHMARK(PlainCopy)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(ProcessReplacing)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(PlainAdd)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(Process)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BlockWithEvents)->Arg(0)->Arg(16)->Arg(256);
BENCHMARK(SetParameterBurst);

// Keeps every result so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (run.run_type == Run::RT_Iteration) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\nRatio of the plug-in's block to the plain loop over the same bytes:\n");
        for (char const* frames : {"64", "256", "1024", "4096"}) {
            std::printf("  %5s frames: processReplacing %.2f x copy, process %.2f x add\n", frames,
                        Ratio("ProcessReplacing/", "PlainCopy/", frames), Ratio("Process/", "PlainAdd/", frames));
        }
        double perEvent = (Get("BlockWithEvents/256") - Get("BlockWithEvents/0")) / 256.0;
        std::printf("Forwarding one host event: %.1f ns (goal: at most 20 ns)\n", perEvent);
        std::printf("setParameter firing a 48-event burst: %.1f ns\n", Get("SetParameterBurst"));
    }

private:
    double Get(std::string const& name) const
    {
        auto found = nanoseconds.find(name);
        return found == nanoseconds.end() ? 0.0 : found->second;
    }
    double Ratio(std::string const& a, std::string const& b, char const* frames) const
    {
        double base = Get(b + frames);
        return base > 0.0 ? Get(a + frames) / base : 0.0;
    }
    std::map<std::string, double> nanoseconds;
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
