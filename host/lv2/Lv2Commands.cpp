/*
 * Carries out three commands for LV2 plug-ins: one prints a description, one runs numbered blocks
 * offline and compares the audio, and one hosts the X11 UI beside a running audio thread. Each
 * opens its own Lv2Instance and turns failures into exit codes. In the GUI command, control values
 * and UI events cross threads through Lv2Shared: the UI's writes land there, and the audio loop
 * hands them to the instance at the start of a block. Changes reach the UI by polling, as Pass
 * compares the shared values with those last shown.
 */
#include "host/lv2/Lv2Commands.h"

#include "host/GuiDisplay.h"
#include "host/GuiScript.h"
#include "host/MidiMessage.h"
#include "host/lv2/Lv2Host.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace vqhost {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kIdleMs = 30;  // the GUI thread's pass: the UI's idle, then control changes

// Prints the reason to stderr and returns null on failure; the callers then only have to return
// kExitCannotLoad.
std::unique_ptr<Lv2Instance> OpenInstance(CommandLine const& line)
{
    std::string error;
    std::unique_ptr<Lv2Instance> instance = Lv2Instance::Open(line.plugin, line.run.rate, error);
    if (!instance) std::fprintf(stderr, "vqhost: %s\n", error.c_str());
    return instance;
}

// Takes ownership: the text is copied, then the node is freed. Pass only nodes the caller owns,
// never one borrowed from lilv. Null gives an empty string.
std::string NodeText(LilvNode* node)
{
    std::string text = node ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}

// Copies only message.size bytes, so a two-byte program change gets a body of two bytes, not
// three. The frame is the offset within the block.
Lv2Event MidiEvent(Lv2Instance& instance, int32_t frame, MidiMessage const& message)
{
    return {frame, instance.Map(LV2_MIDI__MidiEvent),
            std::vector<uint8_t>(message.bytes.begin(), message.bytes.begin() + message.size)};
}

// "block B delta D: XX YY ZZ" for MIDI; other events are counted.
int ReportEvents(Lv2Instance& instance, int block, std::vector<Lv2Event> const& events)
{
    int other = 0;
    for (Lv2Event const& e : events) {
        // The print buffer holds three bytes, so an empty or longer MIDI body is counted with the
        // other events instead of being copied.
        if (e.type != instance.Map(LV2_MIDI__MidiEvent) || e.body.empty() || e.body.size() > 3) {
            ++other;
            continue;
        }
        // Zero-filled for short messages: a body of C0 05 goes to FormatMidiBytes as C0 05 00.
        uint8_t bytes[3] = {};
        std::copy(e.body.begin(), e.body.end(), bytes);
        PrintLine("block " + std::to_string(block) + " delta " + std::to_string(e.frame) + ": " +
                  FormatMidiBytes(bytes));
    }
    return other;
}

// The plug-in's saved state as one block of bytes: its single property.
bool SaveBlock(Lv2Instance& instance, std::vector<uint8_t>& bytes)
{
    std::vector<Lv2Instance::Property> properties;
    // With no property or more than one there is no single block to speak of, so this fails and
    // leaves bytes as it was.
    if (instance.Save(properties) != LV2_STATE_SUCCESS || properties.size() != 1) return false;
    bytes = properties[0].value;
    return true;
}

// The bytes are only a property's value, so the current state is saved first to serve as a
// template. Its one property keeps everything but the value, which is replaced before the restore.
// A plug-in that can't save exactly one property therefore can't be loaded this way either.
bool LoadBlock(Lv2Instance& instance, std::vector<uint8_t> const& bytes)
{
    std::vector<Lv2Instance::Property> properties;
    if (instance.Save(properties) != LV2_STATE_SUCCESS || properties.size() != 1) return false;
    properties[0].value = bytes;
    return instance.Restore(properties) == LV2_STATE_SUCCESS;
}

}  // namespace

// Reads the instance as opened, without activating it. Lines that don't apply are left out:
// state-bytes when SaveBlock fails, and the editor lines when there is no UI.
int RunLv2Info(CommandLine const& line)
{
    std::unique_ptr<Lv2Instance> instance = OpenInstance(line);
    if (!instance) return kExitCannotLoad;
    LilvPlugin const* plugin = instance->Plugin();
    auto print = [](std::string const& key, std::string const& value) {
        std::printf("%s: %s\n", key.c_str(), value.c_str());
    };
    print("format", "lv2");
    print("uri", instance->Uri());
    print("effect-name", NodeText(lilv_plugin_get_name(plugin)));
    // The plug-in's own types, without the base class: a bundle loaded alone
    // brings no class labels. Sorted, since lilv's order follows its hashing.
    std::vector<std::string> names;
    LilvNode* typeNode = lilv_new_uri(instance->World(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    if (LilvNodes* types = lilv_plugin_get_value(plugin, typeNode)) {
        LILV_FOREACH(nodes, i, types)
        {
            std::string const uri = lilv_node_as_uri(lilv_nodes_get(types, i));
            // Keeps what follows the last # or /, so a URI ending in "lv2core#DelayPlugin" gives
            // "DelayPlugin". With neither character, npos + 1 wraps to 0 and the whole URI is
            // kept.
            std::string name = uri.substr(uri.find_last_of("#/") + 1);
            if (name != "Plugin") names.push_back(std::move(name));
        }
        lilv_nodes_free(types);
    }
    lilv_node_free(typeNode);
    std::sort(names.begin(), names.end());
    std::string classes;
    for (std::string const& name : names)
        classes += (classes.empty() ? "" : ", ") + name;
    // The base class was filtered out above, so a plug-in with no other type gets its name back
    // here.
    print("class", classes.empty() ? "Plugin" : classes);
    print("bundle", instance->BundlePath());
    int inputs = 0;
    int outputs = 0;
    for (int c = 0; c < 2; ++c) {
        // A negative port index means the channel has no port; each comparison adds 0 or 1, so
        // both counts lie between 0 and 2.
        inputs += instance->AudioIn(c) >= 0;
        outputs += instance->AudioOut(c) >= 0;
    }
    print("inputs", std::to_string(inputs));
    print("outputs", std::to_string(outputs));
    print("event-input",
          instance->EventIn() >= 0
              ? NodeText(lilv_port_get_name(
                    plugin, lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(instance->EventIn()))))
              : "none");
    print("event-output",
          instance->EventOut() >= 0
              ? NodeText(lilv_port_get_name(
                    plugin, lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(instance->EventOut()))))
              : "none");
    std::vector<uint32_t> const& controls = instance->ControlPorts();
    print("parameters", std::to_string(controls.size()));
    for (size_t i = 0; i < controls.size(); ++i) {
        LilvPort const* port = lilv_plugin_get_port_by_index(plugin, controls[i]);
        std::string const key = "parameter." + std::to_string(i);
        char value[32];
        // Nine significant digits are enough to read the same float back.
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(instance->Control(i)));
        print(key + ".name", NodeText(lilv_port_get_name(plugin, port)));
        // lilv keeps ownership of the symbol node, so it is read directly; NodeText would free it.
        // The name above is a new node and does go through NodeText.
        print(key + ".symbol", lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
        print(key + ".port", std::to_string(controls[i]));
        print(key + ".value", value);
        print(key + ".display", instance->Control(i) > 0.5f ? "On" : "Off");
    }
    print("has-state", instance->HasState() ? "1" : "0");
    std::vector<uint8_t> block;
    if (SaveBlock(*instance, block)) print("state-bytes", std::to_string(block.size()));
    print("has-editor", instance->UiUri().empty() ? "0" : "1");
    if (!instance->UiUri().empty()) {
        print("editor-uri", instance->UiUri());
        print("editor-binary", instance->UiBinary());
    }
    return kExitOk;
}

// Feeds a known signal through the plug-in and expects each output sample to equal its input
// exactly. The first mismatch decides the audio line and the exit code, but the remaining blocks
// still run, so their events are reported too.
int RunLv2Run(CommandLine const& line)
{
    // Options of the VST 2 interface that have no LV2 meaning are refused
    // rather than ignored.
    char const* unsupported = line.run.accumulate ? "--accumulate"
        : line.run.preset                         ? "--preset"
        : !line.writeMidi.empty()                 ? "--write-midi"
                                                  : nullptr;
    if (unsupported) {
        std::fprintf(stderr, "vqhost: %s is for VST 2 plug-ins, not LV2\n", unsupported);
        return kExitUsage;
    }
    std::unique_ptr<Lv2Instance> instance = OpenInstance(line);
    if (!instance) return kExitCannotLoad;
    RunOptions const& run = line.run;
    if (run.hasLoadChunk) {
        // A failed load is only reported as 0; the run goes on with the state the plug-in has and
        // the exit code is not affected.
        bool const loaded = LoadBlock(*instance, run.loadChunk);
        std::printf("load-chunk: %d\n", loaded ? 1 : 0);
    }
    instance->Activate();
    std::vector<BlockMidiEvent> midi = run.midi;
    // The block loop walks this list once with nextMidi, so it must be in block order. The stable
    // sort keeps events of equal block and delta in the order they were given.
    std::stable_sort(midi.begin(), midi.end(), [](BlockMidiEvent const& a, BlockMidiEvent const& b) {
        return a.block != b.block ? a.block < b.block : a.delta < b.delta;
    });
    uint32_t const frames = static_cast<uint32_t>(run.frames);
    std::vector<float> in[2], out[2];
    bool unchanged = true;
    std::string difference;
    size_t nextMidi = 0;
    for (int block = 0; block < run.blocks; ++block) {
        for (ParameterChange const& change : run.sets)
            if (change.block == block) instance->SetControl(static_cast<size_t>(change.index), change.value);
        std::vector<Lv2Event> input;
        for (; nextMidi < midi.size() && midi[nextMidi].block == block; ++nextMidi)
            input.push_back(MidiEvent(*instance, midi[nextMidi].delta, midi[nextMidi].message));
        for (int c = 0; c < 2; ++c) {
            in[c].resize(frames);
            // Cleared for every block, so a plug-in that writes nothing is not compared by its
            // previous block's samples.
            out[c].assign(frames, 0.0f);
            // A ramp in steps of 0.07 that wraps within -1.0 to 0.99. Block 0, channel 1, frame 10
            // gives 70 + 3 = 73, so 0.73 - 1 = -0.27. The channel and block terms shift it, so
            // swapped channels or a block delivered late show up as differences.
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = static_cast<float>((block * 131 + static_cast<int>(i) * 7 + c * 3) % 200) / 100.0f - 1.0f;
        }
        // Taken after the resizing above, which may move the buffers.
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        std::vector<Lv2Event> const sent = instance->Run(input, ins, outs, frames);
        int const other = ReportEvents(*instance, block, sent);
        if (other > 0) std::printf("block %d other events: %d\n", block, other);
        // Exact comparison, with no tolerance; a NaN in the output counts as a difference. Once
        // unchanged is false, both loops are skipped for all later blocks, so difference keeps the
        // first mismatch.
        for (int c = 0; c < 2 && unchanged; ++c)
            for (uint32_t i = 0; i < frames && unchanged; ++i)
                if (in[c][i] != out[c][i]) {
                    unchanged = false;
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "audio: DIFFERS at block %d channel %d frame %u (in %.9g, out %.9g)", block, c, i,
                                  static_cast<double>(in[c][i]), static_cast<double>(out[c][i]));
                    difference = text;
                }
    }
    std::printf("%s\n", unchanged ? "audio: unchanged" : difference.c_str());
    instance->Deactivate();
    // A failure to save the state below returns kExitCannotWrite instead, even when the audio
    // differed.
    int status = unchanged ? kExitOk : kExitAudioDiffers;
    if (!line.saveChunk.empty()) {
        std::vector<uint8_t> block;
        if (!SaveBlock(*instance, block)) {
            std::fprintf(stderr, "vqhost: the plug-in saved no state of one property\n");
            return kExitCannotWrite;
        }
        std::ofstream file(line.saveChunk, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(block.size()));
        // Closing flushes the buffer, so the test after it also catches a write that fails only at
        // that point.
        file.close();
        if (!file) {
            std::fprintf(stderr, "vqhost: cannot write %s\n", line.saveChunk.c_str());
            return kExitCannotWrite;
        }
        std::printf("save-chunk: %zu\n", block.size());
    }
    std::fflush(stdout);
    return status;
}

namespace {

// What the GUI thread and the audio thread share.
class Lv2Shared {
public:
    // The size is settled here: atomics can be neither copied nor moved, so the vector can't grow
    // later. RunLv2Gui stores the real starting values before the audio thread exists.
    explicit Lv2Shared(size_t controls) : values(controls) {}

    // Indexed by place in ControlPorts(), not by port number. Both threads store and load single
    // values, so no lock is needed.
    std::vector<std::atomic<float>> values;  // the host's control values
    std::mutex lock;
    std::vector<Lv2Event> fromUi;  // guarded by lock: the UI's events for the next block
};

// Runs the plug-in on its own thread from construction until Stop. It holds references only, so
// the instance, the shared data, the options and the schedule must outlive the thread.
class Lv2AudioThread {
public:
    Lv2AudioThread(Lv2Instance& instance, Lv2Shared& shared, RunOptions const& run, GuiAutomationSchedule& automation)
        : instance(instance), shared(shared), run(run), automation(automation)
    {
        // Started in the constructor's body, when all the references that Loop uses are already
        // set.
        thread.Start([this] { Loop(); });
    }

    void Stop() { thread.Stop(); }

private:
    void Loop()
    {
        uint32_t const frames = static_cast<uint32_t>(run.frames);
        // The plug-in gets silent audio here, and what it writes to out is not looked at; only its
        // events are reported.
        std::vector<float> silence(frames, 0.0f);
        std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        float* ins[2] = {silence.data(), silence.data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        thread.EveryBlock(run, [&](int block) {
            // Played before the controls are copied, so a change that is due takes effect in this
            // same block. An index outside the control list is skipped.
            automation.PlayDue([this](GuiAutomation const& a) {
                if (a.index >= 0 && static_cast<size_t>(a.index) < shared.values.size())
                    shared.values[static_cast<size_t>(a.index)].store(a.value);
            });
            // Every control is written in every block, changed or not, which makes the shared
            // values the authority over the instance's own.
            for (size_t i = 0; i < shared.values.size(); ++i)
                instance.SetControl(i, shared.values[i].load());
            std::vector<Lv2Event> input;
            {
                // The lock is held just for the swap, which also leaves fromUi empty. The plug-in
                // runs outside it, so a UI write never waits for a whole block.
                std::lock_guard<std::mutex> guard(shared.lock);
                input.swap(shared.fromUi);
            }
            for (BlockMidiEvent const& e : run.midi)
                if (e.block == block) input.push_back(MidiEvent(instance, e.delta, e.message));
            // UI events carry frame 0 and were put in first; being stable, the sort keeps them
            // ahead of the run's own events at frame 0.
            std::stable_sort(input.begin(), input.end(),
                             [](Lv2Event const& a, Lv2Event const& b) { return a.frame < b.frame; });
            ReportEvents(instance, block, instance.Run(input, ins, outs, frames));
        });
    }

    Lv2Instance& instance;
    Lv2Shared& shared;
    RunOptions const& run;
    GuiAutomationSchedule& automation;
    RealTimeThread thread;
};

// The UI library, loaded once for the run.
struct UiLibrary {
    void* handle = nullptr;
    LV2UI_Descriptor const* descriptor = nullptr;
    // The descriptor points into the library, so this must come after the last call to the UI.
    // RunLv2Gui declares the library outside the host's block, so the host's cleanup has run by
    // then.
    ~UiLibrary()
    {
        if (handle) dlclose(handle);
    }
};

// The host's GUI side: a top-level window of its own connection, the UI in
// it, its idle and its port notifications on this (the main) thread.
class Lv2GuiHost final : public GuiEditor {
public:
    Lv2GuiHost(Lv2Instance& instance, Lv2Shared& shared, UiLibrary& library)
        : instance(instance), shared(shared), library(library), shown(shared.values.size(), -1.0f)
    {
        noun = "UI";
        // Without a display the constructor stops here, frame stays 0 and Valid() is false.
        display = XOpenDisplay(nullptr);
        if (!display) return;
        int const screen = DefaultScreen(display);
        frame = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 156, 172, 0,
                                    BlackPixel(display, screen), BlackPixel(display, screen));
        deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        // Asks the window manager to send a message instead of cutting the connection when the
        // window is closed; Pass turns that message into closeRequested.
        XSetWMProtocols(display, frame, &deleteAtom, 1);
        XSelectInput(display, frame, StructureNotifyMask);
        XMapWindow(display, frame);
        // Requests are buffered per connection. The server must have made the window before its id
        // is used through another connection.
        XSync(display, False);
    }

    ~Lv2GuiHost()
    {
        // The UI goes first, while its parent window and this connection still exist.
        Close();
        if (display) {
            if (frame) XDestroyWindow(display, frame);
            XCloseDisplay(display);
        }
    }

    bool Valid() const { return display && frame; }
    unsigned long Frame() const override { return frame; }
    bool CloseRequested() const override { return closeRequested; }

    // Instantiates the UI inside the frame and gives it a first pass. The feature structs are
    // locals that last for this call, whereas resize is a member because the UI may call ui_resize
    // at any time while it lives.
    bool Open() override
    {
        LV2_Feature mapFeature = {LV2_URID__map, instance.Urids().MapFeature()};
        LV2_Feature unmapFeature = {LV2_URID__unmap, instance.Urids().UnmapFeature()};
        // The window id itself travels as the pointer value; nothing is pointed to.
        LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(frame))};
        LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
        resize.handle = this;
        resize.ui_resize = [](LV2UI_Feature_Handle handle, int width, int height) {
            auto* self = static_cast<Lv2GuiHost*>(handle);
            // A nonzero result tells the UI that the resize was refused.
            if (width <= 0 || height <= 0) return 1;
            XResizeWindow(self->display, self->frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XFlush(self->display);
            self->width = width;
            self->height = height;
            return 0;
        };
        LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
        LV2_Feature const* features[] = {&mapFeature,  &unmapFeature,  &parentFeature,
                                         &idleFeature, &resizeFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        std::string const bundle = instance.BundlePath();
        // Passing this as the controller is what lets the static Write find its host.
        handle = library.descriptor->instantiate(library.descriptor, instance.Uri().c_str(), bundle.c_str(),
                                                 &Lv2GuiHost::Write, this, &widget, features);
        if (!handle) {
            std::fprintf(stderr, "vqhost: the plug-in's UI did not instantiate\n");
            return false;
        }
        // Both extension_data and the idle interface are optional; without them idle stays null
        // and Pass skips that step.
        idle = library.descriptor->extension_data
            ? static_cast<LV2UI_Idle_Interface const*>(library.descriptor->extension_data(LV2_UI__idleInterface))
            : nullptr;
        // Forgets what an earlier UI was told, since Pass sends only values that differ from
        // shown. A control at 0 is sent too, as 0 differs from -1.
        std::fill(shown.begin(), shown.end(), -1.0f);
        Pass();
        return true;
    }

    void Close() override
    {
        // A second call does nothing, so the destructor can call this whether or not the UI was
        // closed before. Clearing handle below also keeps Pass from calling into a UI that is
        // gone.
        if (!handle) return;
        library.descriptor->cleanup(handle);
        handle = nullptr;
        idle = nullptr;
        XSync(display, False);
    }

    // One pass of the GUI thread: control changes to the UI, then its idle,
    // then this connection's own events.
    void Pass()
    {
        if (handle && library.descriptor->port_event) {
            for (size_t i = 0; i < shown.size(); ++i) {
                float const value = shared.values[i].load();
                if (value == shown[i]) continue;
                // Set before the call: if the UI answers from inside port_event through Write, the
                // value Write puts in shown is not overwritten afterwards.
                shown[i] = value;
                // Protocol 0 stands for a plain float. The UI is told the port number, not the
                // control's index.
                library.descriptor->port_event(handle, instance.ControlPorts()[i], sizeof value, 0, &value);
            }
        }
        if (handle && idle) idle->idle(handle);
        // XNextEvent would block on an empty queue, so it is called only while events are pending.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom)
                closeRequested = true;
        }
    }

    // Runs passes for ms.
    void Pump(int ms) override
    {
        auto const end = Clock::now() + Milliseconds(ms);
        do {
            Pass();
            // The loop passes at least once, even for 0 ms, and short waits are not stretched: 10
            // sleeps 10. Pump(100) passes at about 0, 30, 60 and 90 and returns near 120.
            std::this_thread::sleep_for(Milliseconds(std::min(kIdleMs, ms)));
        } while (Clock::now() < end);
    }

    // Gives the size last set through ui_resize, or 0 by 0 while the UI has not asked for one.
    void Size(int& w, int& h) override
    {
        w = width;
        h = height;
    }

private:
    // Called by the UI with the host as its controller. A float for a control port goes to the
    // shared values, and an atom for the event input is queued for the next block. Other protocols
    // are dropped without a message.
    static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, void const* buffer)
    {
        auto* self = static_cast<Lv2GuiHost*>(controller);
        Lv2Instance& instance = self->instance;
        if (protocol == 0) {
            if (size != sizeof(float) || !buffer) return;
            float value = 0.0f;
            std::memcpy(&value, buffer, sizeof value);
            std::vector<uint32_t> const& ports = instance.ControlPorts();
            for (size_t i = 0; i < ports.size(); ++i) {
                // Turns the port number into a control index: with control ports 4 and 7, a write
                // to port 7 changes index 1. A port that is no control matches nothing.
                if (ports[i] != port) continue;
                self->shared.values[i].store(value);
                self->shown[i] = value;  // the UI knows
                char text[96];
                std::snprintf(text, sizeof text, "ui: index %zu value %.9g", i, static_cast<double>(value));
                PrintLine(text);
            }
            return;
        }
        if (protocol == instance.Map(LV2_ATOM__eventTransfer) && buffer && size >= sizeof(LV2_Atom) &&
            static_cast<int>(port) == instance.EventIn()) {
            auto const* atom = static_cast<LV2_Atom const*>(buffer);
            // The atom's own size must fit in what was handed over: of 11 bytes the 8-byte header
            // leaves 3, so a claimed body of 4 is refused. The check above ensures size holds a
            // header, so the subtraction can't wrap.
            if (atom->size > size - sizeof(LV2_Atom)) return;
            auto const* body = reinterpret_cast<uint8_t const*>(atom + 1);
            {
                std::lock_guard<std::mutex> guard(self->shared.lock);
                // The body is copied because the buffer belongs to the UI. A UI event has no time
                // within a block, so it is placed at frame 0.
                self->shared.fromUi.push_back({0, atom->type, std::vector<uint8_t>(body, body + atom->size)});
            }
            char const* type = instance.Urids().Unmap(atom->type);
            PrintLine(std::string("ui: event ") + (type ? type : "?"));
        }
    }

    Lv2Instance& instance;
    Lv2Shared& shared;
    UiLibrary& library;
    Display* display = nullptr;
    Window frame = 0;
    Atom deleteAtom = 0;
    bool closeRequested = false;
    LV2UI_Resize resize{};
    LV2UI_Handle handle = nullptr;
    LV2UI_Idle_Interface const* idle = nullptr;
    std::vector<float> shown;  // GUI thread: the values the UI was last told
    int width = 0;
    int height = 0;
};

}  // namespace

// Sets things up in an order that matters: the UI library, the starting control values and
// activation come before the window and the audio thread. The script then runs on this thread, the
// main one, until it ends.
int RunLv2Gui(CommandLine const& line)
{
    std::unique_ptr<Lv2Instance> instance = OpenInstance(line);
    if (!instance) return kExitCannotLoad;
    if (instance->UiBinary().empty()) {
        std::fprintf(stderr, "vqhost: %s has no X11 UI\n", instance->Uri().c_str());
        return kExitNoDisplay;
    }
    // Only a notice; the run continues with the UI embedded.
    if (line.gui.style != EditorStyle::Reparent)
        std::fprintf(stderr,
                     "vqhost: --host-style is for VST 2 editors; an LV2 UI is always embedded through ui:parent\n");
    UiLibrary library;
    library.handle = dlopen(instance->UiBinary().c_str(), RTLD_NOW | RTLD_LOCAL);
    auto const entry = library.handle
        ? reinterpret_cast<LV2UI_Descriptor const* (*)(uint32_t)>(dlsym(library.handle, "lv2ui_descriptor"))
        : nullptr;
    // Asks for descriptors by index until the library returns null. If the entry point was not
    // found the loop doesn't run, and the missing descriptor is reported below.
    for (uint32_t i = 0; entry; ++i) {
        LV2UI_Descriptor const* d = entry(i);
        if (!d) break;
        if (instance->UiUri() == d->URI) library.descriptor = d;
    }
    if (!library.descriptor) {
        std::fprintf(stderr, "vqhost: cannot load the UI %s from %s%s%s\n", instance->UiUri().c_str(),
                     instance->UiBinary().c_str(), library.handle ? "" : ": ", library.handle ? "" : dlerror());
        return kExitCannotLoad;
    }
    GuiDisplay look;
    if (!LookOpened(look)) return kExitNoDisplay;
    Lv2Shared shared(instance->ControlPorts().size());
    // Must precede the audio thread, which writes all the shared values into the instance in its
    // first block and would otherwise replace the plug-in's own settings.
    for (size_t i = 0; i < shared.values.size(); ++i)
        shared.values[i].store(instance->Control(i));
    instance->Activate();
    int status = kExitOk;
    {
        // The host has a block of its own so that the UI is cleaned up before the instance is
        // deactivated and before the library is unloaded.
        Lv2GuiHost host(*instance, shared, library);
        if (!host.Valid()) return kExitNoDisplay;
        look.SetTitle(host.Frame(), "vqhost gui: " + NodeText(lilv_plugin_get_name(instance->Plugin())));
        CatchInterrupts();
        GuiAutomationSchedule automation(line.gui.automations);
        Lv2AudioThread audio(*instance, shared, line.run, automation);
        status = GuiScript(line.gui, host, look, automation).Run();
        // Audio stops while the host and the schedule still exist, so no block is running when the
        // UI is torn down.
        audio.Stop();
    }
    instance->Deactivate();
    return status;
}

}  // namespace vqhost
