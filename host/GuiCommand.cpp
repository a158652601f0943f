#include "host/GuiCommand.h"

#include "host/EditorHost.h"
#include "host/GuiDisplay.h"
#include "host/GuiScript.h"
#include "host/Instance.h"
#include "host/PluginLibrary.h"
#include "host/Runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace vqhost {
namespace {

// The host's audio thread: blocks in real time, the MIDI of the command line,
// the automation once its time after the first paint has come, and a report of
// everything the plug-in sent.
class AudioThread {
public:
    AudioThread(Instance& instance, RunOptions const& run, GuiAutomationSchedule& automation)
        : instance(instance), run(run), automation(automation)
    {
        thread.Start([this] { Loop(); });
    }

    void Stop() { thread.Stop(); }

private:
    void Loop()
    {
        int const frames = run.frames;
        std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
        std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {outputs[0].data(), outputs[1].data()};
        thread.EveryBlock(run, [&](int block) { Block(block, in, out); });
    }

    void Block(int block, float** in, float** out)
    {
        Host& host = instance.GetHost();
        host.SetBlock(block);
        automation.PlayDue([this](GuiAutomation const& a) { instance.SetParameter(a.index, a.value); });
        std::vector<VstMidiEvent> events;
        for (BlockMidiEvent const& e : run.midi)
            if (e.block == block) events.push_back(MakeMidiEvent(e.delta, e.message));
        if (!events.empty()) instance.ProcessEvents(events);
        instance.ProcessReplacing(in, out, run.frames);
        Report(host);
    }

    // The two counters are positions in the host's record lists: with 3 seen and 2 new records,
    // the next call starts at 5. Clearing the host's records during a run would leave the counters
    // too high and new records would be passed over. Automations are printed ahead of MIDI,
    // whatever their order of arrival within the block.
    void Report(Host& host)
    {
        std::vector<AutomationRecord> const automated = host.AutomationsFrom(automationsSeen);
        std::vector<ReceivedEvent> const sent = host.ReceivedMidiFrom(sentSeen);
        automationsSeen += automated.size();
        sentSeen += sent.size();
        for (AutomationRecord const& a : automated)
            PrintLine(FormatAutomation(a));
        for (ReceivedEvent const& e : sent)
            PrintLine(FormatSentEvent(e));
    }

    Instance& instance;
    RunOptions const& run;
    GuiAutomationSchedule& automation;
    size_t automationsSeen = 0;
    size_t sentSeen = 0;
    RealTimeThread thread;
};

// A VST 2 editor in the host's frame; the editor thread idles it and
// dispatches the frame's events, so this thread only waits.
class VstEditor final : public GuiEditor {
public:
    VstEditor(Instance& instance, EditorHost& host) : instance(instance), host(host) {}

    bool Open() override
    {
        if (host.Open(InstanceEditor(instance))) return true;
        std::fprintf(stderr, "vqhost: the plug-in opened no editor\n");
        return false;
    }
    void Close() override { host.Close(); }
    void Pump(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void Sync() override { host.Flush(); }
    unsigned long Frame() const override { return host.GetFrame(); }
    bool CloseRequested() const override { return host.CloseRequested(); }
    void Size(int& width, int& height) override
    {
        ERect rect{};
        instance.GetEditorRect(rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }

private:
    Instance& instance;
    EditorHost& host;
};

}  // namespace

int RunGuiCommand(CommandLine const& line, PluginLibrary& library)
{
    Instance instance(library, line.run.host);
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    ERect rect{};
    if (!instance.GetEditorRect(rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
        std::fprintf(stderr, "vqhost: %s has no editor\n", line.plugin.c_str());
        return kExitNoDisplay;
    }
    GuiDisplay look;
    if (!LookOpened(look)) return kExitNoDisplay;
    instance.GetHost().SetBlock(-1);
    instance.Open();
    instance.SetSampleRate(static_cast<float>(line.run.rate));
    instance.SetBlockSize(line.run.frames);
    instance.Resume();

    int status = kExitOk;
    {
        EditorHost host(line.gui.style, rect.right - rect.left, rect.bottom - rect.top);
        if (!host.Valid()) return kExitNoDisplay;
        look.SetTitle(host.GetFrame(), "vqhost gui: " + instance.GetString(effGetEffectName));
        CatchInterrupts();
        GuiAutomationSchedule automation(line.gui.automations);
        AudioThread audio(instance, line.run, automation);
        VstEditor editor(instance, host);
        status = GuiScript(line.gui, editor, look, automation).Run();
        audio.Stop();
    }
    instance.Suspend();
    instance.Close();
    return status;
}

}  // namespace vqhost
