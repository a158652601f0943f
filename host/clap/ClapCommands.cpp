/*
 * Carries out the info, run and gui commands for a CLAP plug-in and turns what happened into an
 * exit status. Each command creates its own instance from the opened library, prints its findings
 * as lines of key and value or as event lines, and passes its status through a check for broken
 * thread rules. The run command processes blocks on a second thread and compares the audio with a
 * known pattern; the gui command keeps such a thread going in real time while the main thread
 * serves the window. Activation, state and gui calls stay on the calling thread.
 */
#include "host/clap/ClapCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/GuiDisplay.h"
#include "host/GuiScript.h"
#include "host/clap/ClapGui.h"
#include "host/clap/ClapHost.h"

namespace vqhost::clap {
namespace {

// Frames allocated behind each block but not announced to the plug-in, so that a write past the
// block's end can be seen.
constexpr int kGuardFrames = 16;

void Line(std::string const& key, std::string const& value) { PrintLine(key + ": " + value); }

// Descriptor strings may be null, which std::string cannot be built from.
std::string Text(char const* text) { return text ? text : "(null)"; }

std::string Number(double value)
{
    char text[40];
    // Nine significant digits are enough to tell any two float values apart.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

HostIdentity IdentityOf(CommandLine const& line)
{
    HostIdentity identity;
    identity.name = line.run.host.product;
    identity.vendor = line.run.host.vendor;
    identity.version = std::to_string(line.run.host.vendorVersion);
    return identity;
}

// Every printed event line: MIDI as the VST 2 side prints it, the rest in CLAP's terms.
std::string EventLine(int block, ClapEvent const& event)
{
    // An event type has its meaning only within its event space, so both are tested before the
    // text is taken for MIDI. For MIDI the first five characters of FormatEvent's text are cut
    // off.
    return "block " + std::to_string(block) + " delta " + std::to_string(event.Time()) + ": " +
        (event.Type() == CLAP_EVENT_MIDI && event.Header()->space_id == CLAP_CORE_EVENT_SPACE_ID
             ? FormatEvent(event).substr(5)
             : FormatEvent(event));
}

// A broken thread rule outranks the status the command arrived at. Rules broken while the instance
// is destroyed come too late for this count, and RunClapCommand checks those.
int Finish(ClapInstance& instance, int status)
{
    size_t const broken = instance.Violations().size();
    if (broken == 0) return status;
    std::fprintf(stderr, "vqhost: the plug-in broke %zu thread rules\n", broken);
    return kExitThreadRule;
}

// ---- info ----

std::string PortFlags(uint32_t flags)
{
    std::string text;
    if (flags & CLAP_AUDIO_PORT_IS_MAIN) text += " main";
    if (flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) text += " 64-bit";
    // Each name was added with a space in front, so the first character is dropped. Bits without a
    // name here are not shown, and a value with only such bits prints as none.
    return text.empty() ? "none" : text.substr(1);
}

// Serves both the mask of supported dialects and the preferred one, which is a single bit of the
// same set.
std::string Dialects(uint32_t dialects)
{
    static struct {
        uint32_t bit;
        char const* name;
    } const kNames[] = {{CLAP_NOTE_DIALECT_CLAP, "clap"},
                        {CLAP_NOTE_DIALECT_MIDI, "midi"},
                        {CLAP_NOTE_DIALECT_MIDI_MPE, "midi-mpe"},
                        {CLAP_NOTE_DIALECT_MIDI2, "midi2"}};
    std::string text;
    for (auto const& d : kNames)
        if (dialects & d.bit) text += std::string(" ") + d.name;
    return text.empty() ? "none" : text.substr(1);
}

std::string ParamFlags(uint32_t flags)
{
    static struct {
        uint32_t bit;
        char const* name;
    } const kNames[] = {{CLAP_PARAM_IS_STEPPED, "stepped"},         {CLAP_PARAM_IS_PERIODIC, "periodic"},
                        {CLAP_PARAM_IS_HIDDEN, "hidden"},           {CLAP_PARAM_IS_READONLY, "readonly"},
                        {CLAP_PARAM_IS_BYPASS, "bypass"},           {CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
                        {CLAP_PARAM_IS_MODULATABLE, "modulatable"}, {CLAP_PARAM_REQUIRES_PROCESS, "requires-process"}};
    std::string text;
    for (auto const& f : kNames)
        if (flags & f.bit) text += std::string(" ") + f.name;
    return text.empty() ? "none" : text.substr(1);
}

void PrintDescriptor(clap_plugin_descriptor_t const* d)
{
    Line("clap-version",
         std::to_string(d->clap_version.major) + "." + std::to_string(d->clap_version.minor) + "." +
             std::to_string(d->clap_version.revision));
    Line("id", Text(d->id));
    Line("name", Text(d->name));
    Line("vendor", Text(d->vendor));
    Line("url", Text(d->url));
    Line("manual-url", Text(d->manual_url));
    Line("support-url", Text(d->support_url));
    Line("version", Text(d->version));
    Line("description", Text(d->description));
    std::string features;
    // The feature list ends with a null pointer; a null list prints as an empty value.
    for (char const* const* f = d->features; f && *f; ++f)
        features += std::string(features.empty() ? "" : " ") + *f;
    Line("features", features);
}

void PrintPorts(ClapInstance& instance)
{
    clap_plugin_t const* plugin = instance.Plugin();
    if (auto const* audio = instance.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS)) {
        // Inputs are listed first, then outputs, with the same keys apart from the side's name.
        for (bool input : {true, false}) {
            uint32_t const count = audio->count(plugin, input);
            std::string const side = input ? "audio-in" : "audio-out";
            Line(side + "-ports", std::to_string(count));
            for (uint32_t i = 0; i < count; ++i) {
                clap_audio_port_info_t info{};
                // A port the plug-in will not describe is left out, but the following ones keep
                // their own index. The printed count can therefore be higher than the number of
                // ports listed.
                if (!audio->get(plugin, i, input, &info)) continue;
                std::string const key = side + "." + std::to_string(i) + ".";
                Line(key + "id", std::to_string(info.id));
                Line(key + "name", info.name);
                Line(key + "channels", std::to_string(info.channel_count));
                Line(key + "type", Text(info.port_type));
                Line(key + "flags", PortFlags(info.flags));
                // A port that cannot share its buffer with one on the other side carries the
                // invalid id instead of a pair.
                Line(key + "in-place-pair",
                     info.in_place_pair == CLAP_INVALID_ID ? "none" : std::to_string(info.in_place_pair));
            }
        }
    } else {
        Line("audio-ports", "none");
    }
    if (auto const* notes = instance.Extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS)) {
        for (bool input : {true, false}) {
            uint32_t const count = notes->count(plugin, input);
            std::string const side = input ? "note-in" : "note-out";
            Line(side + "-ports", std::to_string(count));
            for (uint32_t i = 0; i < count; ++i) {
                clap_note_port_info_t info{};
                if (!notes->get(plugin, i, input, &info)) continue;
                std::string const key = side + "." + std::to_string(i) + ".";
                Line(key + "id", std::to_string(info.id));
                Line(key + "name", info.name);
                Line(key + "dialects", Dialects(info.supported_dialects));
                Line(key + "preferred", Dialects(info.preferred_dialect));
            }
        }
    } else {
        Line("note-ports", "none");
    }
}

void PrintParams(ClapInstance& instance)
{
    clap_plugin_params_t const* params = instance.Params();
    if (!params) {
        Line("parameters", "0");
        return;
    }
    uint32_t const count = params->count(instance.Plugin());
    Line("parameters", std::to_string(count));
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!params->get_info(instance.Plugin(), i, &info)) continue;
        // Keys use the parameter's index, while values are looked up by its id; the two need not
        // be equal.
        std::string const key = "parameter." + std::to_string(i) + ".";
        double value = 0;
        instance.GetValue(info.id, value);
        Line(key + "id", std::to_string(info.id));
        Line(key + "name", info.name);
        Line(key + "module", info.module);
        Line(key + "range", Number(info.min_value) + " " + Number(info.max_value));
        Line(key + "default", Number(info.default_value));
        Line(key + "flags", ParamFlags(info.flags));
        Line(key + "value", Number(value));
        // The text is made from the value printed just above, so both lines describe the same
        // reading.
        Line(key + "display", instance.ValueText(info.id, value));
    }
}

void PrintExtensions(ClapInstance& instance)
{
    static char const* const kIds[] = {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS,    CLAP_EXT_PARAMS, CLAP_EXT_STATE,
                                       CLAP_EXT_GUI,         CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_LATENCY};
    for (char const* id : kIds)
        Line(std::string("extension.") + id, instance.Plugin()->get_extension(instance.Plugin(), id) ? "yes" : "no");
}

// The support questions come before create and need no gui; size and resizing are asked only
// between create and destroy. No window is attached here.
void PrintGui(ClapInstance& instance)
{
    clap_plugin_gui_t const* gui = instance.Gui();
    if (!gui) {
        Line("gui", "none");
        return;
    }
    clap_plugin_t const* plugin = instance.Plugin();
    char const* api = nullptr;
    bool floating = false;
    bool const preferred = gui->get_preferred_api(plugin, &api, &floating);
    // api is read only when the plug-in reported a preference, as it may not have been set
    // otherwise.
    Line("gui.preferred", preferred ? Text(api) + (floating ? " floating" : " embedded") : "none");
    Line("gui.x11-embedded", gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false) ? "yes" : "no");
    Line("gui.x11-floating", gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, true) ? "yes" : "no");
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
        Line("gui.size", "none");
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    Line("gui.size",
         gui->get_size(plugin, &width, &height) ? std::to_string(width) + " x " + std::to_string(height)
                                                : std::string("none"));
    Line("gui.resizable", gui->can_resize(plugin) ? "yes" : "no");
    // Pairs with the successful create above; the early return before it has no gui to destroy.
    gui->destroy(plugin);
}

int Info(CommandLine const& line, ClapLibrary& library)
{
    clap_plugin_factory_t const* factory = library.Factory();
    if (!factory) {
        std::fprintf(stderr, "vqhost: %s offers no plug-in factory\n", line.plugin.c_str());
        return kExitRefused;
    }
    uint32_t const count = factory->get_plugin_count(factory);
    Line("format", "clap");
    Line("plugins", std::to_string(count));
    // Stops before asking for descriptor 0, which an empty factory does not have.
    if (count == 0) return kExitRefused;
    // Printed before the instance is created, so the descriptor is shown even for a plug-in that
    // then refuses.
    PrintDescriptor(factory->get_plugin_descriptor(factory, 0));
    ClapInstance instance(library, std::string(), IdentityOf(line));
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    PrintExtensions(instance);
    PrintPorts(instance);
    PrintParams(instance);
    std::vector<uint8_t> state;
    Line("state", instance.SaveState(state) ? std::to_string(state.size()) + " bytes" : std::string("none"));
    PrintGui(instance);
    return Finish(instance, kExitOk);
}

// ---- run ----

float InputSample(int channel, int64_t n)
{
    // Whole numbers from -1000 to 1000 over 1024 are exact in a float, so Difference can compare
    // without a tolerance. Channel 1 at n = 100 gives 3801 % 2001 = 1800, then 800 / 1024 =
    // 0.78125.
    return static_cast<float>((n * 37 + channel * 101) % 2001 - 1000) / 1024.0f;
}
float OutputPattern(int channel, int64_t n)
{
    // A separate sequence from the input's, put in the output buffers beforehand, so that what the
    // plug-in left alone can be told from what it copied.
    return static_cast<float>((n * 53 + channel * 17 + 7) % 1001 - 500) / 1024.0f;
}

// Two channels of test signal with guard frames. Fill has to run before each block, because it
// restores both patterns and sets the pointers handed to the plug-in. Those pointers lead into
// this object's own vectors, so a copy of a filled object would still point at the original's
// buffers.
struct Audio {
    explicit Audio(int frames) : frames(frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(static_cast<size_t>(frames + kGuardFrames));
            out[c].resize(in[c].size());
        }
    }
    void Fill(int block, bool inPlace)
    {
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < in[c].size(); ++i) {
                // Counts samples from the start of the run, so the signal goes on across blocks:
                // with 256 frames, index 3 of block 2 is sample 515.
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                in[c][i] = InputSample(c, n);
                out[c][i] = OutputPattern(c, n);
            }
            inputs[c] = in[c].data();
            // In place, the plug-in gets the same buffer as input and output, and out is not used.
            outputs[c] = inPlace ? in[c].data() : out[c].data();
        }
    }
    // The first sample not as a pass-through leaves it; empty when none.
    std::string Difference(int block, bool inPlace) const
    {
        // Goes through the whole of channel 0 before channel 1, so the first difference is the
        // first in that order, not the earliest in time.
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < in[c].size(); ++i) {
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                bool const inBlock = static_cast<int>(i) < frames;
                // Inside the block the input must come back. In the guard frames the old content
                // must still be there: the input pattern when in place, otherwise the output
                // pattern.
                float const expected = inPlace || inBlock ? InputSample(c, n) : OutputPattern(c, n);
                float const got = inPlace ? in[c][i] : out[c][i];
                // A NaN is equal to nothing, so it is reported as a difference too.
                if (got == expected) continue;
                char text[160];
                // A frame number equal to or above the block length means a write past the block's
                // end.
                std::snprintf(text, sizeof text, "audio: DIFFERS at block %d channel %d frame %zu (in %.9g, out %.9g)",
                              block, c, i, static_cast<double>(InputSample(c, n)), static_cast<double>(got));
                return text;
            }
        }
        return std::string();
    }
    int frames;
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inputs[2] = {};
    float* outputs[2] = {};
};

bool ReadFile(std::string const& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Gathers one block's parameter changes and MIDI into a single list by frame. It goes through both
// inputs in full for each block, so neither needs to be sorted by block.
void AddBlockInput(RunOptions const& run, int block, InputList& list)
{
    std::vector<std::pair<uint32_t, ClapEvent>> events;
    for (ParameterChange const& change : run.sets)
        if (change.block == block)
            events.emplace_back(
                change.frame,
                ParamValueEvent(static_cast<uint32_t>(change.frame), static_cast<clap_id>(change.index), change.value));
    for (BlockMidiEvent const& e : run.midi)
        if (e.block == block)
            events.emplace_back(
                e.delta,
                MidiEvent(static_cast<uint32_t>(e.delta), e.message.bytes[0], e.message.bytes[1], e.message.bytes[2]));
    // CLAP wants input events in time order. The stable sort keeps parameter changes, which were
    // added first, ahead of MIDI at the same frame: a change and a note both at 64 arrive in that
    // order.
    std::stable_sort(events.begin(), events.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto& e : events)
        list.Add(std::move(e.second));
}

int Run(CommandLine const& line, ClapLibrary& library)
{
    RunOptions const& run = line.run;
    ClapInstance instance(library, std::string(), IdentityOf(line));
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    // The state is restored before activation, so the first block already runs with it. An
    // unreadable file ends the run, while a plug-in that rejects the state gets a 0 line and the
    // run goes on.
    if (!line.loadChunk.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(line.loadChunk, bytes)) {
            std::fprintf(stderr, "vqhost: cannot read %s\n", line.loadChunk.c_str());
            return kExitNoInput;
        }
        Line("load-chunk", instance.LoadState(bytes) ? "1" : "0");
    }
    // Announces blocks of 1 up to run.frames frames; the loop below always uses the largest.
    if (!instance.Activate(run.rate, 1, static_cast<uint32_t>(run.frames))) {
        std::fprintf(stderr, "vqhost: activate failed\n");
        return Finish(instance, kExitRefused);
    }
    // Written by the audio thread and read here only after join, which is why neither needs a
    // lock.
    std::vector<std::string> lines;
    std::string difference;
    // CLAP has separate audio-thread and main-thread calls: starting, processing and stopping
    // belong to this thread, activating and deactivating to the one that waits for it.
    std::thread audio([&] {
        if (!instance.StartProcessing()) {
            lines.push_back("start_processing failed");
            return;
        }
        Audio buffers(run.frames);
        InputList input;
        OutputList output;
        for (int block = 0; block < run.blocks; ++block) {
            input.Clear();
            AddBlockInput(run, block, input);
            buffers.Fill(block, run.inPlace);
            clap_process_status const status =
                instance.Process(buffers.inputs, buffers.outputs, static_cast<uint32_t>(run.frames), input, output);
            // An error is noted in the output but does not end the run; the following blocks are
            // still processed.
            if (status == CLAP_PROCESS_ERROR) lines.push_back("block " + std::to_string(block) + " process: error");
            for (ClapEvent const& event : output.Events())
                lines.push_back(EventLine(block, event));
            // Only the first difference is kept, and once there is one the later blocks are no
            // longer compared.
            if (difference.empty()) difference = buffers.Difference(block, run.inPlace);
        }
        instance.StopProcessing();
    });
    audio.join();
    for (std::string const& text : lines)
        PrintLine(text);
    PrintLine(difference.empty() ? "audio: unchanged" : difference);
    instance.Deactivate();
    int status = difference.empty() ? kExitOk : kExitAudioDiffers;
    // The state is saved after deactivation, so it includes what the run changed.
    if (!line.saveChunk.empty()) {
        std::vector<uint8_t> bytes;
        instance.SaveState(bytes);
        std::ofstream out(line.saveChunk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close, so that a failure while flushing counts as well. A file that cannot
        // be written replaces the audio result in the exit status.
        if (out) {
            Line("save-chunk", std::to_string(bytes.size()));
        } else {
            std::fprintf(stderr, "vqhost: cannot write %s\n", line.saveChunk.c_str());
            status = kExitCannotWrite;
        }
    }
    return Finish(instance, status);
}

// ---- gui ----

// The host's audio thread in real time: the command line's MIDI, the
// automation as parameter events once its time has come, and every event the
// plug-in sends printed as it comes.
class AudioThread {
public:
    AudioThread(ClapInstance& instance, RunOptions const& run, GuiAutomationSchedule& automation)
        : instance(instance), run(run), automation(automation)
    {
        // Started in the constructor's body, when the members Loop uses are all initialised. The
        // references must stay valid until the thread has stopped.
        thread.Start([this] { Loop(); });
    }
    void Stop() { thread.Stop(); }

private:
    void Loop()
    {
        if (!instance.StartProcessing()) {
            // The thread ends here, but the gui goes on without audio processing.
            std::fprintf(stderr, "vqhost: start_processing failed\n");
            return;
        }
        std::vector<float> silence(static_cast<size_t>(run.frames), 0.0f);
        std::vector<float> outputs[2] = {silence, silence};
        // Both input channels share one silent buffer, while each output has its own. The output
        // samples are not examined; only the events are of interest here.
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {outputs[0].data(), outputs[1].data()};
        InputList input;
        OutputList output;
        thread.EveryBlock(run, [&](int block) {
            input.Clear();
            AddBlockInput(run, block, input);
            // Automation that has come due since the last block goes in at frame 0 of this one.
            automation.PlayDue([&input](GuiAutomation const& a) {
                input.Add(ParamValueEvent(0, static_cast<clap_id>(a.index), a.value));
            });
            instance.Process(in, out, static_cast<uint32_t>(run.frames), input, output);
            for (ClapEvent const& event : output.Events())
                PrintLine(EventLine(block, event));
        });
        instance.StopProcessing();
    }

    ClapInstance& instance;
    RunOptions const& run;
    GuiAutomationSchedule& automation;
    RealTimeThread thread;
};

// A CLAP gui embedded in the host's frame; this (the main) thread runs its
// timers and callbacks and reads the frame's events.
class ClapEditor final : public GuiEditor {
public:
    ClapEditor(ClapInstance& instance, ClapFrame& frame, uint32_t width, uint32_t height)
        : instance(instance), frame(frame), width(width), height(height)
    {
        endWhenReopenFails = false;
    }

    bool Open() override { return OpenGui(instance, frame); }
    void Close() override { CloseGui(instance); }
    // The qualified name is needed because this member hides the free function of the same name.
    void Pump(int ms) override { vqhost::clap::Pump(instance, &frame, ms); }
    unsigned long Frame() const override { return frame.Window(); }
    bool CloseRequested() const override { return frame.CloseRequested(); }
    void Size(int& w, int& h) override
    {
        w = static_cast<int>(width);
        h = static_cast<int>(height);
    }
    void ReportScreenshotError(std::string const& path, std::string const& error) override
    {
        std::fprintf(stderr, "vqhost: cannot write the screenshot %s %s\n", path.c_str(), error.c_str());
    }

private:
    ClapInstance& instance;
    ClapFrame& frame;
    uint32_t const width;  // as the gui gave it before the first open
    uint32_t const height;
};

int Gui(CommandLine const& line, ClapLibrary& library)
{
    GuiOptions const& options = line.gui;
    // Turned down before an instance is created, since the other host styles have no counterpart
    // here.
    if (options.style != EditorStyle::Reparent) {
        std::fprintf(stderr, "vqhost: --host-style is for VST 2 editors; a CLAP gui is always embedded\n");
        return kExitUsage;
    }
    ClapInstance instance(library, std::string(), IdentityOf(line));
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    GuiDisplay look;
    if (!LookOpened(look)) return kExitNoDisplay;
    clap_plugin_gui_t const* gui = instance.Gui();
    // A first gui is created only to learn its size, because the frame is built to that size, and
    // it is destroyed again before the editor opens the real one.
    if (!gui || !gui->create(instance.Plugin(), CLAP_WINDOW_API_X11, false)) {
        std::fprintf(stderr, "vqhost: %s has no embeddable X11 gui\n", line.plugin.c_str());
        return Finish(instance, kExitNoDisplay);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A size with a zero side counts as no size, as no frame could be made for it.
    bool const sized = gui->get_size(instance.Plugin(), &width, &height) && width > 0 && height > 0;
    gui->destroy(instance.Plugin());
    if (!sized) {
        std::fprintf(stderr, "vqhost: the gui gave no size\n");
        return Finish(instance, kExitNoDisplay);
    }
    if (!instance.Activate(line.run.rate, 1, static_cast<uint32_t>(line.run.frames))) {
        std::fprintf(stderr, "vqhost: activate failed\n");
        return Finish(instance, kExitRefused);
    }
    int status = kExitOk;
    {
        ClapFrame frame(static_cast<int>(width), static_cast<int>(height));
        if (!frame.Valid()) return Finish(instance, kExitNoDisplay);
        look.SetTitle(frame.Window(), "vqhost gui: " + std::string(instance.Plugin()->desc->name));
        CatchInterrupts();
        // Set before the audio thread starts, so that no flush can find the handler missing.
        instance.OnFlushEvents([](std::vector<ClapEvent> const& events) {
            for (ClapEvent const& event : events)
                PrintLine("flush delta " + std::to_string(event.Time()) + ": " + FormatEvent(event));
        });
        GuiAutomationSchedule automation(options.automations);
        // Processing begins here, before the script opens the editor, so from now on the
        // automation schedule is shared by the audio thread and the script.
        AudioThread audio(instance, line.run, automation);
        ClapEditor editor(instance, frame, width, height);
        GuiScript script(options, editor, look, automation);
        if (!script.Start()) {
            // The audio thread is stopped on this path too, as it still uses the instance.
            audio.Stop();
            return Finish(instance, kExitNoDisplay);
        }
        status = script.Play();
        // Processing has to end before the deactivation below.
        audio.Stop();
    }
    instance.Deactivate();
    // Gestures the plug-in sent while processing already printed; any sent
    // through a flush after processing stopped are printed here.
    Pump(instance, nullptr, 0);
    return Finish(instance, status);
}

}  // namespace

int RunClapCommand(CommandLine const& line)
{
    // Refused before the library is loaded, so none of the plug-in's code runs for a command line
    // that cannot be carried out.
    if (line.run.accumulate || line.run.preset || !line.midiFile.empty() || !line.writeMidi.empty()) {
        std::fprintf(stderr, "vqhost: --accumulate, --preset, --midi-file and --write-midi are for VST 2 plug-ins\n");
        return kExitUsage;
    }
    std::string error;
    std::unique_ptr<ClapLibrary> library = ClapLibrary::Open(line.plugin, error);
    if (!library) {
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
        return kExitCannotLoad;
    }
    int status = kExitOk;
    switch (line.command) {
    case CommandLine::Command::Info:
        status = Info(line, *library);
        break;
    case CommandLine::Command::Gui:
        status = Gui(line, *library);
        break;
    // Any command other than info and gui is treated as run.
    default:
        status = Run(line, *library);
        break;
    }
    // The instance's destroy ran after the command's own check.
    if (size_t const broken = ClapInstance::RulesBrokenAtDestroy()) {
        std::fprintf(stderr, "vqhost: the plug-in broke %zu thread rules at destroy\n", broken);
        return kExitThreadRule;
    }
    return status;
}

}  // namespace vqhost::clap
