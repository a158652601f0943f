/*
 * Carries out the info, run and gui commands for a VST 3 plug-in. RunVst3Command opens the library
 * and passes it to one of three functions, each of which makes its own instance. The run command
 * sends a computed test signal through the instance on a second thread, then compares the output
 * with that signal. The gui command processes silence on an audio thread while the calling thread
 * drives the view, and a locked queue carries the view's edits to the next block. In both, Start
 * comes before the first block, and Stop comes after the audio thread has ended.
 */
#include "host/vst3/Vst3Commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/GuiDisplay.h"
#include "host/GuiScript.h"
#include "host/clap/ClapGui.h"
#include "host/vst3/Vst3Host.h"

namespace vqhost::vst3 {
namespace {

// Extra samples after the end of each block, filled and checked along with it to catch writes past
// the block. A block of 64 frames gets buffers of 80 samples.
constexpr int kGuardFrames = 16;

void Line(std::string const& key, std::string const& value) { PrintLine(key + ": " + value); }

std::string Number(double value)
{
    char text[40];
    // Nine significant digits are enough to tell any two float values apart, while short values
    // stay short: 0.5 prints as 0.5.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Ascii(int16_t const* text, size_t size)
{
    std::string out;
    // Ends at the first zero or after size units, so an unterminated field is not read past its
    // end. Units outside ASCII become '?', including those from 0x8000 up, which are negative as
    // int16_t.
    for (size_t i = 0; i < size && text[i]; ++i)
        out += text[i] > 0 && text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return out;
}

// strnlen keeps the read inside the field when the text fills it to the last byte and has no
// terminator.
std::string Text(char const* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string EventLine(int block, v3_event const& event)
{
    return "block " + std::to_string(block) + " delta " + std::to_string(event.sample_offset) + ": " +
        FormatEvent(event);
}

std::string EditLine(Edit const& edit)
{
    std::string const param = "edit: param " + std::to_string(edit.id);
    switch (edit.kind) {
    case Edit::Begin:
        return param + " begin";
    case Edit::Perform:
        return param + " value " + Number(edit.value);
    case Edit::End:
        return param + " end";
    default:
        // Any kind other than the three above is printed as a restart, without the parameter
        // prefix.
        return "edit: restart " + Number(edit.value);
    }
}

// Reports the broken rules and picks the exit code. Faults outrank the given status: with two
// faults and kExitAudioDiffers, the result is kExitThreadRule.
int Finish(std::vector<std::string> const& faults, int status)
{
    for (std::string const& fault : faults)
        std::fprintf(stderr, "vqhost: event rule: %s\n", fault.c_str());
    if (faults.empty()) return status;
    std::fprintf(stderr, "vqhost: the plug-in broke %zu event rules\n", faults.size());
    return kExitThreadRule;
}

// ---- info ----

std::string ParamFlags(int32_t flags)
{
    static struct {
        int32_t bit;
        char const* name;
    } const kNames[] = {{V3_PARAM_CAN_AUTOMATE, "automatable"}, {V3_PARAM_READ_ONLY, "readonly"},
                        {V3_PARAM_WRAP_AROUND, "wrap"},         {V3_PARAM_IS_LIST, "list"},
                        {V3_PARAM_IS_HIDDEN, "hidden"},         {V3_PARAM_PROGRAM_CHANGE, "program-change"},
                        {V3_PARAM_IS_BYPASS, "bypass"}};
    std::string text;
    // Each name is added with a space in front, and the return below cuts the first one off: "
    // automatable list" becomes "automatable list". Bits that are not in the table leave no trace
    // in the text.
    for (auto const& f : kNames)
        if (flags & f.bit) text += std::string(" ") + f.name;
    return text.empty() ? "none" : text.substr(1);
}

void PrintFactory(Vst3Library& library)
{
    v3_plugin_factory** factory = library.Factory();
    v3_plugin_factory* const f = v3_cpp_obj(factory);
    v3_factory_info info;
    // Cleared first, so a text field the plug-in leaves untouched prints as empty instead of as
    // stack contents.
    std::memset(&info, 0, sizeof info);
    if (f->get_factory_info(factory, &info) == V3_OK) {
        Line("factory.vendor", Text(info.vendor, sizeof info.vendor));
        Line("factory.url", Text(info.url, sizeof info.url));
        Line("factory.email", Text(info.email, sizeof info.email));
    }
    v3_plugin_factory_2** factory2 = nullptr;
    // The newer factory interface is optional. A successful query yields a reference that is
    // released at the end of this function; after a failed one the pointer is null, and the loop
    // uses the older class info.
    if (v3_cpp_obj_query_interface(factory, v3_plugin_factory_2_iid, &factory2) != V3_OK) factory2 = nullptr;
    int32_t const count = f->num_classes(factory);
    Line("classes", std::to_string(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string const key = "class." + std::to_string(i) + ".";
        v3_class_info_2 info2;
        std::memset(&info2, 0, sizeof info2);
        if (factory2 && v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &info2) == V3_OK) {
            Line(key + "name", Text(info2.name, sizeof info2.name));
            Line(key + "category", Text(info2.category, sizeof info2.category));
            Line(key + "sub-categories", Text(info2.sub_categories, sizeof info2.sub_categories));
            Line(key + "vendor", Text(info2.vendor, sizeof info2.vendor));
            Line(key + "version", Text(info2.version, sizeof info2.version));
            Line(key + "sdk-version", Text(info2.sdk_version, sizeof info2.sdk_version));
            // The older class info is only a fallback, so it is skipped once the fuller one has
            // been printed.
            continue;
        }
        v3_class_info info1;
        std::memset(&info1, 0, sizeof info1);
        // A class that cannot be described is left out but keeps its number, so the printed class
        // numbers can have gaps.
        if (f->get_class_info(factory, i, &info1) != V3_OK) continue;
        Line(key + "name", Text(info1.name, sizeof info1.name));
        Line(key + "category", Text(info1.category, sizeof info1.category));
    }
    if (factory2) v3_cpp_obj_unref(factory2);
}

void PrintBuses(Vst3Instance& instance)
{
    v3_component** component = instance.Component();
    for (int32_t type : {V3_AUDIO, V3_EVENT}) {
        for (int32_t direction : {V3_INPUT, V3_OUTPUT}) {
            // The start of each key: for audio inputs it gives "audio-in-buses" for the count and
            // "audio-in.0.name" for the first bus.
            std::string const side =
                std::string(type == V3_AUDIO ? "audio" : "event") + (direction == V3_INPUT ? "-in" : "-out");
            int32_t const count = v3_cpp_obj(component)->get_bus_count(component, type, direction);
            Line(side + "-buses", std::to_string(count));
            for (int32_t b = 0; b < count; ++b) {
                v3_bus_info info;
                std::memset(&info, 0, sizeof info);
                if (v3_cpp_obj(component)->get_bus_info(component, type, direction, b, &info) != V3_OK) continue;
                std::string const key = side + "." + std::to_string(b) + ".";
                Line(key + "name", Ascii(info.bus_name, 128));
                Line(key + "channels", std::to_string(info.channel_count));
                Line(key + "main", info.bus_type == V3_MAIN ? "yes" : "no");
                Line(key + "default-active", info.flags & V3_DEFAULT_ACTIVE ? "yes" : "no");
            }
        }
    }
}

void PrintParameters(Vst3Instance& instance)
{
    int32_t const count = instance.ParameterCount();
    Line("parameters", std::to_string(count));
    int hidden = 0;
    int shown = 0;
    v3_edit_controller** controller = instance.Controller();
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info;
        // Parameters whose info cannot be read count as neither shown nor hidden, so the two
        // totals can add up to less than the parameter count.
        if (!instance.ParameterInfo(i, info)) continue;
        if (info.flags & V3_PARAM_IS_HIDDEN) {
            ++hidden;
            continue;
        }
        ++shown;
        // The key uses the position in the controller's list, which is also what IdOf looks up for
        // --set, and not the plug-in's own id. Hidden parameters keep their positions, so the
        // numbers can skip.
        std::string const key = "parameter." + std::to_string(i) + ".";
        double const value = v3_cpp_obj(controller)->get_parameter_normalised(controller, info.param_id);
        Line(key + "id", std::to_string(info.param_id));
        Line(key + "name", Ascii(info.title, 128));
        Line(key + "steps", std::to_string(info.step_count));
        Line(key + "default", Number(info.default_normalised_value));
        Line(key + "flags", ParamFlags(info.flags));
        Line(key + "value", Number(value));
        Line(key + "display", instance.ValueText(info.param_id, value));
    }
    Line("visible-parameters", std::to_string(shown));
    Line("hidden-parameters", std::to_string(hidden));
    int mapped = 0;
    for (int channel = 0; channel < 16; ++channel) {
        // VST 3 places channel pressure and pitch bend at 128 and 129, after the 128 MIDI
        // controllers. Each channel counts on its own, so a controller mapped on all 16 channels
        // adds 16.
        for (int cc = 0; cc < 130; ++cc) {
            v3_param_id id = 0;
            if (instance.MappedParameter(channel, cc, id)) ++mapped;
        }
    }
    Line("midi-mapping", instance.Mapping() ? "yes" : "no");
    Line("mapped-controllers", std::to_string(mapped));
    for (int cc : {1, 64, 123, 128, 129}) {
        v3_param_id id = 0;
        if (instance.MappedParameter(0, cc, id)) Line("mapped.channel-1.cc-" + std::to_string(cc), std::to_string(id));
    }
}

void PrintView(Vst3Instance& instance)
{
    v3_edit_controller** controller = instance.Controller();
    // This view exists only to be asked questions. It is never attached, so releasing it is enough
    // and no call to removed is needed.
    v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
    if (!view) {
        Line("view", "none");
        return;
    }
    Line("view", "yes");
    Line("view.x11-embed",
         v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) == V3_OK ? "yes" : "no");
    v3_view_rect rect{};
    // The size is the difference of the edges: left 0, right 800, top 0 and bottom 600 print as
    // "800 x 600".
    Line("view.size",
         v3_cpp_obj(view)->get_size(view, &rect) == V3_OK
             ? std::to_string(rect.right - rect.left) + " x " + std::to_string(rect.bottom - rect.top)
             : std::string("none"));
    Line("view.resizable", v3_cpp_obj(view)->can_resize(view) == V3_OK ? "yes" : "no");
    v3_cpp_obj_unref(view);
}

int Info(CommandLine const& line, Vst3Library& library)
{
    Line("format", "vst3");
    Line("library", library.Path());
    // Printed before an instance is made, so the factory and its classes are listed even when the
    // plug-in then refuses to create one.
    PrintFactory(library);
    Vst3Instance instance(library, line.run.host.product);
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    Line("single-component", instance.SingleComponent() ? "yes" : "no");
    PrintBuses(instance);
    PrintParameters(instance);
    std::vector<uint8_t> state;
    Line("state", instance.SaveState(state) ? std::to_string(state.size()) + " bytes" : std::string("none"));
    PrintView(instance);
    return kExitOk;
}

// ---- run ----

float InputSample(int channel, int64_t n)
{
    // Computed from the sample's position alone, so Difference can work it out again without a
    // saved copy. The values run from -1000/1024 to 1000/1024, and dividing by a power of two
    // keeps them exact in a float. Position 0 gives -1000/1024 on channel 0 and -899/1024 on
    // channel 1, so swapped channels show up.
    return static_cast<float>((n * 37 + channel * 101) % 2001 - 1000) / 1024.0f;
}
float OutputPattern(int channel, int64_t n)
{
    // Fills the output before processing with something other than the input, so output the
    // plug-in never wrote does not pass for a copy. Position 0 of channel 0 gives (7 - 500)/1024,
    // where the input has -1000/1024.
    return static_cast<float>((n * 53 + channel * 17 + 7) % 1001 - 500) / 1024.0f;
}

// The stereo buffers of one run, used again for every block. Fill comes before processing and
// Difference after it, both with the same block and inPlace values, because Difference recomputes
// what Fill wrote.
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
                // Positions go on from block to block: with 64 frames, sample 5 of block 2 is
                // position 133. A block that is repeated or arrives late therefore does not match.
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                in[c][i] = InputSample(c, n);
                out[c][i] = OutputPattern(c, n);
            }
            inputs[c] = in[c].data();
            // In place, the plug-in gets the same memory for input and output, and the out buffers
            // go unused.
            outputs[c] = inPlace ? in[c].data() : out[c].data();
        }
    }
    std::string Difference(int block, bool inPlace) const
    {
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < in[c].size(); ++i) {
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                bool const inBlock = static_cast<int>(i) < frames;
                // Out of place, samples past the block must still hold the output pattern; in
                // place they share the input buffer and must still hold the input. With 64 frames,
                // sample 70 is expected to be OutputPattern in the first case and InputSample in
                // the second.
                float const expected = inPlace || inBlock ? InputSample(c, n) : OutputPattern(c, n);
                float const got = inPlace ? in[c][i] : out[c][i];
                // The comparison is exact, with no tolerance, and a NaN counts as a difference
                // because it equals nothing.
                if (got == expected) continue;
                char text[160];
                std::snprintf(text, sizeof text, "audio: DIFFERS at block %d channel %d frame %zu (in %.9g, out %.9g)",
                              block, c, i, static_cast<double>(InputSample(c, n)), static_cast<double>(got));
                return text;
            }
        }
        // An empty string means that nothing differed; Run tests for exactly that.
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
    // Replaces whatever bytes held before. An empty file succeeds and leaves bytes empty.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The id of the index-th parameter in the controller's list; false when there is none.
bool IdOf(Vst3Instance const& instance, int32_t index, v3_param_id& id)
{
    v3_param_info info;
    if (!instance.ParameterInfo(index, info)) return false;
    id = info.param_id;
    return true;
}

// The block's --set changes and --midi messages, as a host hands them over:
// a set at its frame (the controller told too), MIDI in delta order.
void AddBlockInput(Vst3Instance& instance, RunOptions const& run, int block, EventList& events, ParamChanges& params)
{
    v3_edit_controller** controller = instance.Controller();
    for (ParameterChange const& change : run.sets) {
        if (change.block != block) continue;
        v3_param_id id = 0;
        if (!IdOf(instance, change.index, id)) {
            std::fprintf(stderr, "vqhost: no parameter %d\n", change.index);
            // An unknown index is reported and passed over, and the remaining changes and MIDI
            // messages still go in.
            continue;
        }
        // A VST 3 plug-in keeps its processor and its controller apart, so the value goes to both:
        // through the block's change list and by a direct call.
        params.Add(id, change.frame, change.value);
        v3_cpp_obj(controller)->set_parameter_normalised(controller, id, change.value);
    }
    for (BlockMidiEvent const& e : run.midi)
        if (e.block == block) AddMidi(instance, e.delta, e.message, events, params);
}

int Run(CommandLine const& line, Vst3Library& library)
{
    RunOptions const& run = line.run;
    Vst3Instance instance(library, run.host.product);
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    // The state goes in before Start, so the first block already runs with it. A file that cannot
    // be read ends the run, but a state the plug-in refuses only prints 0.
    if (!line.loadChunk.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(line.loadChunk, bytes)) {
            std::fprintf(stderr, "vqhost: cannot read %s\n", line.loadChunk.c_str());
            return kExitNoInput;
        }
        Line("load-chunk", instance.LoadState(bytes) ? "1" : "0");
    }
    if (!instance.Start(run.rate, run.frames)) {
        std::fprintf(stderr, "vqhost: setting up processing or activating failed\n");
        return kExitRefused;
    }
    // The audio thread fills these three and this thread reads them only after join, so they need
    // no lock. Holding the lines back also keeps printing out of the processing loop.
    std::vector<std::string> lines;
    std::vector<std::string> faults;
    std::string difference;
    // The blocks on a thread of their own, as a host's audio thread.
    std::thread audio([&] {
        Audio buffers(run.frames);
        EventList events;
        ParamChanges params;
        EventList output;
        for (int block = 0; block < run.blocks; ++block) {
            // Both lists are used again for each block and must be emptied first, or the last
            // block's input would be played twice.
            events.Reset(run.frames);
            params.Clear();
            AddBlockInput(instance, run, block, events, params);
            buffers.Fill(block, run.inPlace);
            // A failed block is noted, and the loop carries on with the next one.
            if (instance.Process(buffers.inputs, buffers.outputs, run.frames, params, events, output) != V3_OK)
                lines.push_back("block " + std::to_string(block) + " process: error");
            for (v3_event const& event : output.Events())
                lines.push_back(EventLine(block, event));
            // Only the first difference is kept; once there is one, later blocks are no longer
            // compared.
            if (difference.empty()) difference = buffers.Difference(block, run.inPlace);
        }
        faults = output.Faults();
    });
    audio.join();
    for (std::string const& text : lines)
        PrintLine(text);
    // Taken once after all blocks, so the edits print together after the event lines and carry no
    // block number.
    for (Edit const& edit : instance.TakeEdits())
        PrintLine(EditLine(edit));
    PrintLine(difference.empty() ? "audio: unchanged" : difference);
    instance.Stop();
    int status = difference.empty() ? kExitOk : kExitAudioDiffers;
    if (!line.saveChunk.empty()) {
        std::vector<uint8_t> bytes;
        // Saved after the last block and after Stop, so the chunk reflects everything the run did
        // to the plug-in.
        instance.SaveState(bytes);
        std::ofstream out(line.saveChunk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the test below also notices a write that
        // fails only at the end, as on a full disk.
        out.close();
        if (out) {
            Line("save-chunk", std::to_string(bytes.size()));
        } else {
            std::fprintf(stderr, "vqhost: cannot write %s\n", line.saveChunk.c_str());
            // Replaces an earlier kExitAudioDiffers; event faults passed to Finish still outrank
            // it.
            status = kExitCannotWrite;
        }
    }
    return Finish(faults, status);
}

// ---- gui ----

// Edits the controller told the host, on their way to the next block as
// parameter changes, as a host's automation controls take them.
class EditQueue {
public:
    void Push(v3_param_id id, double value)
    {
        // Pump pushes from the thread that drives the view while the audio thread empties the
        // queue, so both hold the lock.
        std::lock_guard<std::mutex> hold(lock);
        pending.push_back({id, value});
    }
    void MoveInto(ParamChanges& params)
    {
        std::lock_guard<std::mutex> hold(lock);
        // Edits keep their order and all land on frame 0: values 0.2 and 0.3 pushed between two
        // blocks are both added to the next one, 0.3 last. Clearing under the same lock hands each
        // edit over once and loses none pushed meanwhile.
        for (auto const& p : pending)
            params.Add(p.first, 0, p.second);
        pending.clear();
    }

private:
    std::mutex lock;
    std::vector<std::pair<v3_param_id, double>> pending;
};

// Runs the plug-in on silence from construction until Stop. It keeps references only, so the
// instance, the options, the schedule and the queue must outlive the running thread.
class AudioThread {
public:
    AudioThread(Vst3Instance& instance, RunOptions const& run, GuiAutomationSchedule& automation, EditQueue& edits)
        : instance(instance), run(run), automation(automation), edits(edits)
    {
        // Started in the constructor's body, when every member is already set, because Loop uses
        // them at once.
        thread.Start([this] { Loop(); });
    }
    void Stop() { thread.Stop(); }

private:
    void Loop()
    {
        // These buffers last for the whole loop, so no block has to allocate them. Both input
        // channels point at one silent buffer, while each output has its own.
        std::vector<float> silence(static_cast<size_t>(run.frames), 0.0f);
        std::vector<float> outputs[2] = {silence, silence};
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {outputs[0].data(), outputs[1].data()};
        EventList events;
        ParamChanges params;
        EventList output;
        thread.EveryBlock(run, [&](int block) {
            events.Reset(run.frames);
            params.Clear();
            AddBlockInput(instance, run, block, events, params);
            // This has to come after params.Clear: MoveInto empties the queue, so edits cleared
            // afterwards would be lost. The block's own --set changes go in first, then the view's
            // edits, then automation.
            edits.MoveInto(params);
            automation.PlayDue([&](GuiAutomation const& a) {
                v3_param_id id = 0;
                // An index without a parameter is dropped here without a message.
                if (IdOf(instance, a.index, id)) params.Add(id, 0, a.value);
            });
            instance.Process(in, out, run.frames, params, events, output);
            for (v3_event const& event : output.Events())
                PrintLine(EventLine(block, event));
            for (std::string const& fault : output.Faults())
                std::fprintf(stderr, "vqhost: event rule: %s\n", fault.c_str());
        });
    }

    Vst3Instance& instance;
    RunOptions const& run;
    GuiAutomationSchedule& automation;
    EditQueue& edits;
    RealTimeThread thread;
};

// Lets GuiScript open, pump and close the plug-in's view through the GuiEditor interface. The
// instance, window, run loop and queue are borrowed and must outlive it; the view belongs to it
// from a successful Open until Close.
class Vst3Editor final : public GuiEditor {
public:
    Vst3Editor(Vst3Instance& instance, clap::ClapFrame& window, RunLoop& loop, EditQueue& edits, int width, int height)
        : instance(instance), window(window), loop(loop), frame(&loop), edits(edits), width(width), height(height)
    {
        endWhenReopenFails = false;
    }
    // The body runs before the members are destroyed, so a view still open is taken down while its
    // frame exists.
    ~Vst3Editor() override { Close(); }

    bool Open() override
    {
        view = OpenView(instance, frame, window.Window());
        return view != nullptr;
    }
    void Close() override
    {
        // Makes Close harmless when nothing is open, as after a failed Open or when the destructor
        // follows an earlier Close.
        if (!view) return;
        CloseView(view);
        view = nullptr;
    }
    void Pump(int ms) override
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Tests the time at the end, so even a wait of 0 ms serves the run loop, the window and
        // the edits once.
        do {
            loop.Run(1);
            window.ReadEvents();
            for (Edit const& edit : instance.TakeEdits()) {
                PrintLine(EditLine(edit));
                // Only Perform carries a new value for the processor; the other kinds are just
                // printed.
                if (edit.kind == Edit::Perform) edits.Push(edit.id, edit.value);
            }
        } while (std::chrono::steady_clock::now() < end);
    }
    unsigned long Frame() const override { return window.Window(); }
    bool CloseRequested() const override { return window.CloseRequested(); }
    void Size(int& w, int& h) override
    {
        // The size measured before the window was made, which does not follow later changes of the
        // view.
        w = width;
        h = height;
    }
    void ReportScreenshotError(std::string const& path, std::string const& error) override
    {
        std::fprintf(stderr, "vqhost: cannot write the screenshot %s %s\n", path.c_str(), error.c_str());
    }

    // As Ardour opens a view: three views made and released to ask about the
    // platform, then the one it keeps, its frame set, attached to the window.
    static v3_plugin_view** OpenView(Vst3Instance& instance, PlugFrame& frame, unsigned long window)
    {
        v3_edit_controller** controller = instance.Controller();
        for (int probe = 0; probe < 3; ++probe) {
            v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
            if (!view) {
                std::fprintf(stderr, "vqhost: the plug-in made no view\n");
                return nullptr;
            }
            bool const x11 = v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) == V3_OK;
            // Released before the answer is looked at, so the early return below leaves no
            // reference behind.
            v3_cpp_obj_unref(view);
            if (!x11) {
                std::fprintf(stderr, "vqhost: the plug-in's view cannot embed into an X11 window\n");
                return nullptr;
            }
        }
        v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
        if (!view) return nullptr;
        // The frame must be set before attaching, because on Linux a view gets the host's run loop
        // through it and may register timers or handlers while it attaches.
        v3_cpp_obj(view)->set_frame(view, frame.Frame());
        // An X11 window is a number, not an address: the id itself travels in the pointer argument
        // and must not be dereferenced.
        void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window));
        if (v3_cpp_obj(view)->attached(view, parent, V3_VIEW_PLATFORM_TYPE_X11) != V3_OK) {
            std::fprintf(stderr, "vqhost: the plug-in's view refused to attach\n");
            // The view never attached, so removed is not called. The frame is taken back before
            // the release, so a view the plug-in keeps alive holds no pointer to it.
            v3_cpp_obj(view)->set_frame(view, nullptr);
            v3_cpp_obj_unref(view);
            return nullptr;
        }
        return view;
    }
    static void CloseView(v3_plugin_view** view)
    {
        // Undoes OpenView in reverse. The frame stays set during removed, so the view can still
        // reach the run loop to unregister its handlers and timers.
        v3_cpp_obj(view)->removed(view);
        v3_cpp_obj(view)->set_frame(view, nullptr);
        v3_cpp_obj_unref(view);
    }

private:
    Vst3Instance& instance;
    clap::ClapFrame& window;
    RunLoop& loop;
    PlugFrame frame;
    EditQueue& edits;
    int const width;
    int const height;
    // Null whenever no view is open; Close relies on this.
    v3_plugin_view** view = nullptr;
};

int Gui(CommandLine const& line, Vst3Library& library)
{
    GuiOptions const& options = line.gui;
    if (options.style != EditorStyle::Reparent) {
        std::fprintf(stderr, "vqhost: --host-style is for VST 2 editors; a VST 3 view is always embedded\n");
        return kExitUsage;
    }
    Vst3Instance instance(library, line.run.host.product);
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    GuiDisplay look;
    if (!LookOpened(look)) return kExitNoDisplay;
    v3_edit_controller** controller = instance.Controller();
    // The window needs a size before the real view is attached, so a temporary view is asked for
    // it and released unattached.
    v3_plugin_view** sizing = v3_cpp_obj(controller)->create_view(controller, "editor");
    v3_view_rect rect{};
    // A view that fails to answer or reports an empty or inverted rectangle counts as having no
    // size. Edges 0, 0, 400 and 300 give a window of 400 by 300.
    bool const sized = sizing && v3_cpp_obj(sizing)->get_size(sizing, &rect) == V3_OK && rect.right > rect.left &&
        rect.bottom > rect.top;
    if (sizing) v3_cpp_obj_unref(sizing);
    if (!sized) {
        std::fprintf(stderr, "vqhost: %s has no view with a size\n", line.plugin.c_str());
        return kExitNoDisplay;
    }
    int const width = rect.right - rect.left;
    int const height = rect.bottom - rect.top;
    // Has to succeed before AudioThread is made, since that begins processing at once.
    if (!instance.Start(line.run.rate, line.run.frames)) {
        std::fprintf(stderr, "vqhost: setting up processing or activating failed\n");
        return kExitRefused;
    }
    int status = kExitOk;
    RunLoop loop;
    {
        // The order of declaration in this block matters, as objects are destroyed in reverse: the
        // editor closes its view while the window still exists. All of them are gone before the
        // run loop is asked for leftovers.
        clap::ClapFrame window(width, height);
        if (!window.Valid()) return kExitNoDisplay;
        look.SetTitle(window.Window(), "vqhost gui: " + line.plugin);
        CatchInterrupts();
        GuiAutomationSchedule automation(options.automations);
        EditQueue edits;
        AudioThread audio(instance, line.run, automation, edits);
        Vst3Editor editor(instance, window, loop, edits, width, height);
        GuiScript script(options, editor, look, automation);
        if (!script.Start()) {
            // The thread has to end before this return destroys the queue, the schedule and the
            // instance it works with.
            audio.Stop();
            return kExitNoDisplay;
        }
        status = script.Play();
        audio.Stop();
    }
    // Comes after the audio thread has stopped, so no block is being processed while the plug-in
    // is shut down.
    instance.Stop();
    // What a view left registered with the run loop after its last removal.
    std::vector<std::string> faults = loop.Faults();
    if (loop.Handlers() > 0 || loop.Timers() > 0)
        faults.push_back(std::to_string(loop.Handlers()) + " handlers and " + std::to_string(loop.Timers()) +
                         " timers left registered");
    return Finish(faults, status);
}

}  // namespace

int RunVst3Command(CommandLine const& line)
{
    // Checked before the library is opened, so a wrong option is reported without loading any
    // plug-in code.
    if (line.run.accumulate || line.run.preset || !line.midiFile.empty() || !line.writeMidi.empty()) {
        std::fprintf(stderr, "vqhost: --accumulate, --preset, --midi-file and --write-midi are for VST 2 plug-ins\n");
        return kExitUsage;
    }
    std::string error;
    // Held here until the command returns. Each command's instance is local to its function and is
    // destroyed first, so the plug-in's code is still loaded at that point.
    std::unique_ptr<Vst3Library> library = Vst3Library::Open(line.plugin, error);
    if (!library) {
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
        return kExitCannotLoad;
    }
    switch (line.command) {
    case CommandLine::Command::Info:
        return Info(line, *library);
    case CommandLine::Command::Gui:
        return Gui(line, *library);
    default:
        return Run(line, *library);
    }
}

}  // namespace vqhost::vst3
