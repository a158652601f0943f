// The CLAP format's side of Velvetquench: the exported entry and factory, and
// one plug-in object per instance that translates the host's calls and
// events to the panic core. Extensions: audio ports, note ports, params,
// state, gui (X11, embedded) with the host's timer, and the host's thread
// check where it offers one.
#include "clap/ClapEditor.h"
#include "core/SAudioCopy.h"
#include "core/SMidiEvent.h"
#include "core/SPanicCore.h"
#include "core/SProduct.h"
#include "editor/SIPanelTarget.h"
#include "framework/gui/widgets/SInfo.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "plugin/LoadRefusal.h"
#include "plugin/LoadTimeSetup.h"

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"
#include "clap/plugin-features.h"
#include "clap/plugin.h"
#include "clap/process.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr char const* kPluginId = "io.velvetquench.velvetquench";
constexpr int kEditorTimerMs = 22;  // the VST 2 editor's idle interval
constexpr size_t kStateReadCap = SPanicRecord::kSize + 1;  // one byte more tells a longer block

char const* const kFeatures[] = {CLAP_PLUGIN_FEATURE_NOTE_EFFECT, CLAP_PLUGIN_FEATURE_UTILITY, nullptr};

clap_plugin_descriptor_t const kDescriptor = {
    CLAP_VERSION_INIT,
    kPluginId,
    SProduct::kName,
    SProduct::kVendorText,
    "https://velvetquench.io",
    "",
    "mailto:support@velvetquench.io",
    "1.0.1",
    "MIDI panic: All Notes Off, All Sounds Off and pitch bend centre on every channel at a press",
    const_cast<char const**>(kFeatures),
};

// Where the plug-in's file lies, from the entry's init: the editor's globals
// carry it as the VST 2 build's do.
std::string gDirectory;

// Bytes of the message a status byte starts (a CLAP MIDI event always
// carries three); 0 for what is never forwarded: data bytes, and system
// exclusive's start and end.
size_t MessageLength(uint8_t status)
{
    // By the upper four bits: data bytes, then the channel messages.
    static constexpr uint8_t kChannelLength[15] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 2, 2, 3};
    if (status < 0xF0) return kChannelLength[status >> 4];
    switch (status) {
    case 0xF0:
    case 0xF7:
        return 0;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

// What SMidiEvent::Make makes of a CLAP MIDI event, without its loop over a
// length: the event's three bytes are always there to read. False for a
// message that is never forwarded (event is then left as it was).
bool TakeMidi(uint8_t const* data, int32_t frame, uint32_t tag, SMidiEvent& event)
{
    size_t const length = MessageLength(data[0]);
    if (length == 0) return false;
    event.frame = frame;
    event.tag = tag;
    event.size = static_cast<uint8_t>(length);
    event.bytes[0] = data[0];
    event.bytes[1] = length > 1 ? data[1] : 0;
    event.bytes[2] = length > 2 ? data[2] : 0;
    return true;
}

bool IsNoteEvent(uint16_t type)
{
    return type == CLAP_EVENT_NOTE_ON || type == CLAP_EVENT_NOTE_OFF || type == CLAP_EVENT_NOTE_CHOKE ||
        type == CLAP_EVENT_NOTE_END || type == CLAP_EVENT_NOTE_EXPRESSION;
}

uint32_t NoteEventSize(uint16_t type)
{
    return type == CLAP_EVENT_NOTE_EXPRESSION ? sizeof(clap_event_note_expression_t) : sizeof(clap_event_note_t);
}

// What the panel asked for, on its way from the main thread to the audio side.
struct PanelMessage {
    enum Kind : uint8_t { Change, Panic } kind;
    uint8_t index;
    float value;
};

class ClapPanic final : public SIPanicListener, public SIPanelTarget {
public:
    static constexpr int kMaxEvents = SPanicCore::kMaxBlockEvents;
    static constexpr int kPanelQueueSize = 256;

    explicit ClapPanic(clap_host_t const* host);
    ~ClapPanic() override;

    clap_plugin_t const* Plugin() const { return &plugin; }
    static ClapPanic* From(clap_plugin_t const* plugin) { return static_cast<ClapPanic*>(plugin->plugin_data); }

    // SIPanicListener: the thread of the change, the audio thread included.
    // Only marks: the editor may be going away on the main thread meanwhile.
    void ParameterChanged(int index, bool) override
    {
        if (index >= 0 && index < SPanicCore::kParameterCount)
            panelMarks.fetch_or(1u << index, std::memory_order_acq_rel);
    }
    void RecordChanged() override { panelMarks.fetch_or(ClapEditor::kAllMarked, std::memory_order_acq_rel); }

    // SIPanelTarget: the main thread (the host's timer dispatches the panel's events).
    float GetPanelValue(int index) override { return core.Parameter(index); }
    void PanelValueChanged(int index, float value) override
    {
        Send({PanelMessage::Change, static_cast<uint8_t>(index), value});
    }
    void PanelPanic() override { Send({PanelMessage::Panic, SPanicCore::kSendParameter, 1.0f}); }

private:
    // ---- clap_plugin ----
    static bool Init(clap_plugin_t const* plugin);
    static void Destroy(clap_plugin_t const* plugin);
    static bool Activate(clap_plugin_t const* plugin, double rate, uint32_t minFrames, uint32_t maxFrames);
    static void Deactivate(clap_plugin_t const* plugin);
    static bool StartProcessing(clap_plugin_t const* plugin);
    static void StopProcessing(clap_plugin_t const* plugin);
    static void Reset(clap_plugin_t const* plugin);
    static clap_process_status Process(clap_plugin_t const* plugin, clap_process_t const* process);
    static void const* GetExtension(clap_plugin_t const* plugin, char const* id);
    static void OnMainThread(clap_plugin_t const* plugin);

    // ---- extensions ----
    static uint32_t AudioPortCount(clap_plugin_t const* plugin, bool isInput);
    static bool AudioPortGet(clap_plugin_t const* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info);
    static uint32_t NotePortCount(clap_plugin_t const* plugin, bool isInput);
    static bool NotePortGet(clap_plugin_t const* plugin, uint32_t index, bool isInput, clap_note_port_info_t* info);
    static uint32_t ParamCount(clap_plugin_t const* plugin);
    static bool ParamInfo(clap_plugin_t const* plugin, uint32_t index, clap_param_info_t* info);
    static bool ParamValue(clap_plugin_t const* plugin, clap_id id, double* value);
    static bool ParamValueToText(clap_plugin_t const* plugin, clap_id id, double value, char* text, uint32_t size);
    static bool ParamTextToValue(clap_plugin_t const* plugin, clap_id id, char const* text, double* value);
    static void ParamFlush(clap_plugin_t const* plugin, clap_input_events_t const* in, clap_output_events_t const* out);
    static bool StateSave(clap_plugin_t const* plugin, clap_ostream_t const* stream);
    static bool StateLoad(clap_plugin_t const* plugin, clap_istream_t const* stream);
    static bool GuiApiSupported(clap_plugin_t const* plugin, char const* api, bool floating);
    static bool GuiPreferredApi(clap_plugin_t const* plugin, char const** api, bool* floating);
    static bool GuiCreate(clap_plugin_t const* plugin, char const* api, bool floating);
    static void GuiDestroy(clap_plugin_t const* plugin);
    static bool GuiSetScale(clap_plugin_t const* plugin, double scale);
    static bool GuiGetSize(clap_plugin_t const* plugin, uint32_t* width, uint32_t* height);
    static bool GuiCanResize(clap_plugin_t const* plugin);
    static bool GuiResizeHints(clap_plugin_t const* plugin, clap_gui_resize_hints_t* hints);
    static bool GuiAdjustSize(clap_plugin_t const* plugin, uint32_t* width, uint32_t* height);
    static bool GuiSetSize(clap_plugin_t const* plugin, uint32_t width, uint32_t height);
    static bool GuiSetParent(clap_plugin_t const* plugin, clap_window_t const* window);
    static bool GuiSetTransient(clap_plugin_t const* plugin, clap_window_t const* window);
    static void GuiSuggestTitle(clap_plugin_t const* plugin, char const* title);
    static bool GuiShow(clap_plugin_t const* plugin);
    static bool GuiHide(clap_plugin_t const* plugin);
    static void OnTimer(clap_plugin_t const* plugin, clap_id timer);

    // True on the main thread, or when the host cannot tell; otherwise says so on stderr.
    bool MainThread(char const* function) const;
    bool OnMainThread() const { return !hostThreads || hostThreads->is_main_thread(host); }
    // The host is told to read the values again, from its main thread.
    void RescanValues();
    // Main thread.
    void Send(PanelMessage const& message);
    // Any thread but the audio thread: asks a host that does not process to
    // (host.h's request_process, "to wake up the plugin from sleep").
    void WakeHost();
    // The thread that processes (or flushes): the panel's messages become
    // parameter changes, each told to the host as a gesture.
    void TakePanelMessages(clap_output_events_t const* out);
    void PushGesture(clap_output_events_t const* out, uint16_t type, clap_id id);
    void PushValue(clap_output_events_t const* out, clap_id id, double value);
    void ApplyParamEvent(clap_event_header_t const* header, int32_t frame);
    // Out of line: a block without events keeps a short path.
    __attribute__((noinline)) void Forward(clap_process_t const* process, uint32_t count, uint32_t frames);

    clap_plugin_t plugin;
    clap_host_t const* host;
    clap_host_thread_check_t const* hostThreads = nullptr;
    clap_host_params_t const* hostParams = nullptr;
    clap_host_state_t const* hostState = nullptr;
    clap_host_timer_support_t const* hostTimers = nullptr;
    SPanicCore core;
    ClapEditor* editor = nullptr;  // main thread
    std::atomic<unsigned> panelMarks{0};  // see ClapEditor
    clap_id timer = CLAP_INVALID_ID;
    std::atomic<bool> processing{false};
    std::atomic<bool> rescanPending{false};
    SConcurrentFifo<PanelMessage, kPanelQueueSize> panelQueue;

    // Audio thread (or the flushing thread) only.
    SMidiEvent input[kMaxEvents];
    SMidiEvent output[kMaxEvents];
    // The note events of a block, kept as they came, with where they stand
    // among the block's MIDI events.
    struct Note {
        int before;  // index of the next MIDI input event at its arrival
        int32_t frame;
        clap_event_header_t const* header;
    };
    Note notes[kMaxEvents];
    // The note-ons, note-offs and chokes among them, for the core's tracker.
    SNoteEvent tracked[kMaxEvents];
    clap_event_midi_t midiOut;
};

ClapPanic::ClapPanic(clap_host_t const* host) : host(host), core(this)
{
    plugin.desc = &kDescriptor;
    plugin.plugin_data = this;
    plugin.init = &Init;
    plugin.destroy = &Destroy;
    plugin.activate = &Activate;
    plugin.deactivate = &Deactivate;
    plugin.start_processing = &StartProcessing;
    plugin.stop_processing = &StopProcessing;
    plugin.reset = &Reset;
    plugin.process = &Process;
    plugin.get_extension = &GetExtension;
    plugin.on_main_thread = &OnMainThread;
    std::memset(&midiOut, 0, sizeof midiOut);
    midiOut.header = {sizeof midiOut, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    midiOut.port_index = 0;
}

ClapPanic::~ClapPanic()
{
    if (editor) GuiDestroy(&plugin);
}

bool ClapPanic::MainThread(char const* function) const
{
    if (!hostThreads || hostThreads->is_main_thread(host)) return true;
    std::fprintf(stderr, "Velvetquench: %s called off the host's main thread\n", function);
    return false;
}

// ---- clap_plugin ----

namespace {

// A host extension as the host gives it, or null when it lacks one of its
// functions (said on stderr): the plug-in then goes on as without it,
// instead of calling through a null pointer later.
template <typename Extension, typename... Functions>
Extension const* Complete(clap_host_t const* host, char const* id, Functions... functions)
{
    void const* offered = host->get_extension ? host->get_extension(host, id) : nullptr;
    if (!offered) return nullptr;
    auto const* extension = static_cast<Extension const*>(offered);
    struct Function {
        char const* name;
        bool present;
    };
    for (Function const& function : {Function{functions.first, extension->*functions.second != nullptr}...}) {
        if (function.present) continue;
        std::fprintf(stderr, "Velvetquench: the host's %s has no %s; the plug-in does without that extension\n", id,
                     function.name);
        return nullptr;
    }
    return extension;
}

template <typename Member>
std::pair<char const*, Member> Named(char const* name, Member member)
{
    return {name, member};
}

}  // namespace

bool ClapPanic::Init(clap_plugin_t const* plugin)
{
    ClapPanic* self = From(plugin);
    clap_host_t const* host = self->host;
    using Threads = clap_host_thread_check_t;
    using Params = clap_host_params_t;
    using State = clap_host_state_t;
    using Timers = clap_host_timer_support_t;
    self->hostThreads =
        Complete<Threads>(host, CLAP_EXT_THREAD_CHECK, Named("is_main_thread", &Threads::is_main_thread),
                          Named("is_audio_thread", &Threads::is_audio_thread));
    self->hostParams = Complete<Params>(host, CLAP_EXT_PARAMS, Named("rescan", &Params::rescan),
                                        Named("clear", &Params::clear), Named("request_flush", &Params::request_flush));
    self->hostState = Complete<State>(host, CLAP_EXT_STATE, Named("mark_dirty", &State::mark_dirty));
    self->hostTimers = Complete<Timers>(host, CLAP_EXT_TIMER_SUPPORT, Named("register_timer", &Timers::register_timer),
                                        Named("unregister_timer", &Timers::unregister_timer));
    return true;
}

void ClapPanic::Destroy(clap_plugin_t const* plugin) { delete From(plugin); }

bool ClapPanic::Activate(clap_plugin_t const* plugin, double, uint32_t, uint32_t)
{
    From(plugin)->core.Resume();
    return true;
}

void ClapPanic::Deactivate(clap_plugin_t const* plugin) { From(plugin)->core.Suspend(); }

bool ClapPanic::StartProcessing(clap_plugin_t const* plugin)
{
    From(plugin)->processing.store(true, std::memory_order_release);
    return true;
}

void ClapPanic::StopProcessing(clap_plugin_t const* plugin)
{
    From(plugin)->processing.store(false, std::memory_order_release);
}

void ClapPanic::Reset(clap_plugin_t const*) {}

void ClapPanic::OnMainThread(clap_plugin_t const* plugin)
{
    ClapPanic* self = From(plugin);
    if (self->rescanPending.exchange(false) && self->hostParams)
        self->hostParams->rescan(self->host, CLAP_PARAM_RESCAN_VALUES);
}

void ClapPanic::RescanValues()
{
    if (!hostParams) return;
    if (OnMainThread()) {
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
        return;
    }
    rescanPending = true;
    if (host->request_callback) host->request_callback(host);
}

// ---- Processing (audio thread) ----

void ClapPanic::PushGesture(clap_output_events_t const* out, uint16_t type, clap_id id)
{
    clap_event_param_gesture_t event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.param_id = id;
    out->try_push(out, &event.header);
}

void ClapPanic::PushValue(clap_output_events_t const* out, clap_id id, double value)
{
    clap_event_param_value_t event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    out->try_push(out, &event.header);
}

void ClapPanic::TakePanelMessages(clap_output_events_t const* out)
{
    PanelMessage message;
    while (panelQueue.Pop(message)) {
        clap_id const id = message.index;
        if (out) PushGesture(out, CLAP_EVENT_PARAM_GESTURE_BEGIN, id);
        if (message.kind == PanelMessage::Panic) {
            // Whatever the send setting held, the middle change turns it from
            // off to on and so fires exactly one burst; the last leaves it off.
            for (float value : {0.0f, 1.0f, 0.0f}) {
                core.SetParameter(SPanicCore::kSendParameter, value, 0);
                if (out) PushValue(out, id, value);
            }
        } else {
            core.SetParameter(message.index, message.value, 0);
            if (out) PushValue(out, id, core.Parameter(message.index));
        }
        if (out) PushGesture(out, CLAP_EVENT_PARAM_GESTURE_END, id);
    }
}

void ClapPanic::ApplyParamEvent(clap_event_header_t const* header, int32_t frame)
{
    if (header->size < sizeof(clap_event_param_value_t)) return;
    auto const* event = reinterpret_cast<clap_event_param_value_t const*>(header);
    if (event->param_id >= static_cast<clap_id>(SPanicCore::kParameterCount)) return;
    // The core refuses values outside 0 to 1 (and NaN) itself.
    core.SetParameter(static_cast<int>(event->param_id), static_cast<float>(event->value), frame);
}

// The block's input events in the host's order; times that go backwards
// or past the block are held at the latest time seen, within the block, so
// that what goes out is in time order whatever came in.
void ClapPanic::Forward(clap_process_t const* process, uint32_t count, uint32_t frames)
{
    int32_t const last = frames > 0 ? static_cast<int32_t>(frames - 1) : 0;
    int midiCount = 0;
    int noteCount = 0;
    int trackedCount = 0;
    int32_t latest = 0;
    clap_input_events_t const* in = process->in_events;
    for (uint32_t i = 0; i < count; ++i) {
        clap_event_header_t const* header = in->get(in, i);
        if (!header || header->size < sizeof(clap_event_header_t) || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;
        int32_t frame = header->time > static_cast<uint32_t>(last) ? last : static_cast<int32_t>(header->time);
        if (frame < latest) frame = latest;
        latest = frame;
        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            ApplyParamEvent(header, frame);
        } else if (header->type == CLAP_EVENT_MIDI) {
            if (header->size < sizeof(clap_event_midi_t) || midiCount >= kMaxEvents) continue;
            auto const* midi = reinterpret_cast<clap_event_midi_t const*>(header);
            if (TakeMidi(midi->data, frame, static_cast<uint32_t>(midiCount), input[midiCount])) ++midiCount;
        } else if (IsNoteEvent(header->type)) {
            if (header->size < NoteEventSize(header->type) || noteCount >= kMaxEvents) continue;
            notes[noteCount++] = {midiCount, frame, header};
            if (header->type == CLAP_EVENT_NOTE_ON || header->type == CLAP_EVENT_NOTE_OFF ||
                header->type == CLAP_EVENT_NOTE_CHOKE) {
                auto const* note = reinterpret_cast<clap_event_note_t const*>(header);
                // Out of range is no note; -1 on a release matches every channel or key.
                if (note->channel < -1 || note->channel > 15 || note->key < -1 || note->key > 127) continue;
                tracked[trackedCount++] = {frame,
                                           midiCount,
                                           static_cast<int8_t>(note->channel),
                                           static_cast<int8_t>(note->key),
                                           header->type == CLAP_EVENT_NOTE_ON,
                                           note->note_id >= 0};
            }
        }
    }
    // Note events stay out of the core's list: it only counts them, against
    // the burst's share of the block and among the notes sounding.
    int produced = 0;
    int carried = 0;
    if (midiCount > 0 || trackedCount > 0 || core.BurstWaiting()) {
        produced = core.ProcessBlock(input, midiCount, output, kMaxEvents, static_cast<int32_t>(frames), BURST_AT_FRAME,
                                     noteCount, tracked, trackedCount);
        carried = core.LastCarried();
    }
    if (noteCount == 0 && produced == 0) return;
    if (core.IsSuspended()) noteCount = 0;

    clap_output_events_t const* out = process->out_events;
    if (!out || !out->try_push) return;
    // The forwarded MIDI keeps its order and the burst sits at its frame
    // after the input of that frame: a note event goes before the first
    // MIDI event that came after it, and before a burst of a later frame.
    // What is left of an earlier block's burst leads, before every note.
    if (noteCount == 0) {
        // MIDI alone, the common case. The host copies what it is handed:
        // one event, filled in once, goes out again with its time and bytes
        // changed.
        for (int i = 0; i < produced; ++i) {
            midiOut.header.time = static_cast<uint32_t>(output[i].frame);
            std::memcpy(midiOut.data, output[i].bytes, sizeof midiOut.data);
            out->try_push(out, &midiOut.header);
        }
        return;
    }
    int next = 0;
    auto pushNote = [&](Note const& note) {
        if (note.header->time == static_cast<uint32_t>(note.frame)) {
            out->try_push(out, note.header);
            return;
        }
        union {
            clap_event_header_t header;
            clap_event_note_t note;
            clap_event_note_expression_t expression;
        } copy;
        uint32_t const size = NoteEventSize(note.header->type);
        std::memcpy(&copy, note.header, size);
        copy.header.size = size;
        copy.header.time = static_cast<uint32_t>(note.frame);
        out->try_push(out, &copy.header);
    };
    for (int i = 0; i < produced; ++i) {
        SMidiEvent const& event = output[i];
        bool const burst = event.tag == SMidiEvent::kBurstTag;
        while (i >= carried && next < noteCount &&
               (burst ? notes[next].frame <= event.frame : notes[next].before <= static_cast<int>(event.tag)))
            pushNote(notes[next++]);
        midiOut.header.time = static_cast<uint32_t>(event.frame);
        std::memcpy(midiOut.data, event.bytes, sizeof midiOut.data);
        out->try_push(out, &midiOut.header);
    }
    while (next < noteCount)
        pushNote(notes[next++]);
}

clap_process_status ClapPanic::Process(clap_plugin_t const* plugin, clap_process_t const* process)
{
    ClapPanic* self = From(plugin);
    if (!process) return CLAP_PROCESS_ERROR;
    uint32_t const frames = process->frames_count;
    // The panel's changes go first, at the block's start.
    if (self->panelQueue.Ready())
        self->TakePanelMessages(process->out_events && process->out_events->try_push ? process->out_events : nullptr);
    // Most blocks carry no events and no burst: nothing for the core to do.
    clap_input_events_t const* events = process->in_events;
    uint32_t const count = events && events->size && events->get ? events->size(events) : 0;
    if (count > 0 || self->core.BurstWaiting()) self->Forward(process, count, frames);
    // Audio passes through: each output channel gets its input's samples;
    // buffers that are the same (in place) are left alone. An output channel
    // is constant where its input is; one there is no input for is not known
    // to be. The mask is set before the copy, so that nothing waits for it.
    if (process->audio_inputs && process->audio_outputs && process->audio_inputs_count > 0 &&
        process->audio_outputs_count > 0) {
        clap_audio_buffer_t const& in = process->audio_inputs[0];
        clap_audio_buffer_t& out = process->audio_outputs[0];
        uint32_t const channels = in.channel_count < out.channel_count ? in.channel_count : out.channel_count;
        float* const* const from = in.data32;
        float* const* const to = out.data32;
        if (from && to && channels == 2) {
            out.constant_mask = in.constant_mask & 3;
            SAudioCopy::ReplaceTwo(from[0], to[0], from[1], to[1], frames);
        } else {
            out.constant_mask = !from || !to ? 0
                : channels >= 64             ? in.constant_mask
                                             : in.constant_mask & ((uint64_t{1} << channels) - 1);
            for (uint32_t c = 0; from && to && c < channels; ++c)
                if (from[c] && to[c]) SAudioCopy::Replace(from[c], to[c], frames);
        }
    }
    return CLAP_PROCESS_CONTINUE;
}

// ---- Panel to the audio side (main thread) ----

void ClapPanic::Send(PanelMessage const& message)
{
    panelQueue.Push(message);
    // The project changes with an option, not with a press (the send
    // setting is left as it was).
    bool const changesState = message.kind == PanelMessage::Change && message.index != SPanicCore::kSendParameter &&
        core.IsOn(message.index) != (message.value > 0.5f);
    if (changesState && hostState) hostState->mark_dirty(host);
    // While processing, the next block takes the message. Otherwise the
    // host is asked for a flush, which does, and, for a message that fires a
    // burst, to wake the plug-in: the burst leaves now, not at the next play.
    if (processing.load(std::memory_order_acquire)) return;
    if (hostParams) hostParams->request_flush(host);
    bool const fires =
        message.kind == PanelMessage::Panic || (message.index == SPanicCore::kSendParameter && message.value > 0.5f);
    if (fires) WakeHost();
}

void ClapPanic::WakeHost()
{
    if (host->request_process) host->request_process(host);
}

// ---- Extensions ----

uint32_t ClapPanic::AudioPortCount(clap_plugin_t const*, bool) { return 1; }

bool ClapPanic::AudioPortGet(clap_plugin_t const*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0 || !info) return false;
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Audio In" : "Audio Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0;  // the other side's port 0
    return true;
}

uint32_t ClapPanic::NotePortCount(clap_plugin_t const*, bool) { return 1; }

bool ClapPanic::NotePortGet(clap_plugin_t const*, uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    if (index != 0 || !info) return false;
    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP;
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "MIDI In" : "MIDI Out");
    return true;
}

uint32_t ClapPanic::ParamCount(clap_plugin_t const*) { return SPanicCore::kParameterCount; }

bool ClapPanic::ParamInfo(clap_plugin_t const*, uint32_t index, clap_param_info_t* info)
{
    if (index >= static_cast<uint32_t>(SPanicCore::kParameterCount) || !info) return false;
    static SPanicCore const fresh;  // the defaults are a fresh record's
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    std::snprintf(info->name, sizeof info->name, "%s", SPanicCore::ParameterName(static_cast<int>(index)));
    info->module[0] = 0;
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = fresh.Parameter(static_cast<int>(index));
    return true;
}

bool ClapPanic::ParamValue(clap_plugin_t const* plugin, clap_id id, double* value)
{
    if (id >= static_cast<clap_id>(SPanicCore::kParameterCount) || !value) return false;
    *value = From(plugin)->core.Parameter(static_cast<int>(id));
    return true;
}

bool ClapPanic::ParamValueToText(clap_plugin_t const*, clap_id id, double value, char* text, uint32_t size)
{
    if (id >= static_cast<clap_id>(SPanicCore::kParameterCount) || !text || size == 0) return false;
    std::snprintf(text, size, "%s", value > 0.5 ? "On" : "Off");
    return true;
}

bool ClapPanic::ParamTextToValue(clap_plugin_t const*, clap_id id, char const* text, double* value)
{
    if (id >= static_cast<clap_id>(SPanicCore::kParameterCount) || !text || !value) return false;
    // What value_to_text gives, and what hosts' generic editors send: "on",
    // "off", "1" and "0", around any spaces, in any case.
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        --length;
    auto is = [&](char const* word) { return std::strlen(word) == length && strncasecmp(text, word, length) == 0; };
    if (is("on") || is("1")) {
        *value = 1.0;
    } else if (is("off") || is("0")) {
        *value = 0.0;
    } else {
        return false;
    }
    return true;
}

// Not processing: the main thread; processing: the audio thread, never
// together with process.
void ClapPanic::ParamFlush(clap_plugin_t const* plugin, clap_input_events_t const* in, clap_output_events_t const* out)
{
    ClapPanic* self = From(plugin);
    self->TakePanelMessages(out && out->try_push ? out : nullptr);
    uint32_t const count = in && in->size && in->get ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        clap_event_header_t const* header = in->get(in, i);
        if (!header || header->size < sizeof(clap_event_header_t) || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            header->type != CLAP_EVENT_PARAM_VALUE)
            continue;
        // A burst fired here waits in the core and goes out with the next block.
        self->ApplyParamEvent(header, 0);
    }
    // A host that flushes while it sleeps is asked to process the burst.
    if (self->core.BurstWaiting() && !self->processing.load(std::memory_order_acquire)) self->WakeHost();
}

bool ClapPanic::StateSave(clap_plugin_t const* plugin, clap_ostream_t const* stream)
{
    ClapPanic* self = From(plugin);
    // A host that saves from another thread still gets the state: the record
    // reads safely from any thread.
    if (!stream || !stream->write) return false;
    self->MainThread("clap_plugin_state.save");
    unsigned char record[SPanicRecord::kSize];
    if (self->core.SaveRecord(record, sizeof record) != SPanicRecord::kSize) return false;
    size_t done = 0;
    while (done < sizeof record) {
        int64_t const wrote = stream->write(stream, record + done, sizeof record - done);
        if (wrote <= 0 || static_cast<uint64_t>(wrote) > sizeof record - done) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool ClapPanic::StateLoad(clap_plugin_t const* plugin, clap_istream_t const* stream)
{
    ClapPanic* self = From(plugin);
    if (!stream || !stream->read) return false;
    self->MainThread("clap_plugin_state.load");
    // Reads until the end, a failure, or one byte past a record: a stream may
    // hand the bytes out in pieces of any size.
    unsigned char bytes[kStateReadCap];
    size_t got = 0;
    while (got < sizeof bytes) {
        int64_t const read = stream->read(stream, bytes + got, sizeof bytes - got);
        if (read < 0 || static_cast<uint64_t>(read) > sizeof bytes - got) {
            std::fprintf(stderr, "Velvetquench: the host's state stream failed; the state is unchanged\n");
            return false;
        }
        if (read == 0) break;
        got += static_cast<size_t>(read);
    }
    SRecordLoadResult const result = self->core.LoadRecord(bytes, static_cast<int32_t>(got));
    if (result == RECORD_TOO_SHORT) {
        std::fprintf(stderr,
                     "Velvetquench: a saved state of %zu bytes is too short (%d needed); the state is unchanged\n", got,
                     SPanicRecord::kSize);
        return false;
    }
    if (result == RECORD_FROM_NEWER_VERSION) {
        char text[256];
        SPanicCore::NewerVersionWarning(text, sizeof text, "state");
        std::fprintf(stderr, "Velvetquench: %s\n", text);
    }
    self->RescanValues();
    return true;
}

bool ClapPanic::GuiApiSupported(clap_plugin_t const*, char const* api, bool floating)
{
    // Embedded X11 only: what the plug-in can do. Whether this host can run
    // it (its timer, a display) is learnt at create, not here: a scanner
    // that offers no extensions asks this to list the editor.
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}

bool ClapPanic::GuiPreferredApi(clap_plugin_t const*, char const** api, bool* floating)
{
    if (!api || !floating) return false;
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}

bool ClapPanic::GuiCreate(clap_plugin_t const* plugin, char const* api, bool floating)
{
    ClapPanic* self = From(plugin);
    if (!self->MainThread("clap_plugin_gui.create")) return false;
    if (!GuiApiSupported(plugin, api, floating)) return false;
    if (self->editor) return true;
    // The panel's events are read on the host's main thread, and only the
    // host's timer calls us there again and again.
    if (!self->hostTimers) {
        std::fprintf(stderr, "Velvetquench: the host offers no timer support, which the editor needs; no editor\n");
        return false;
    }
    // A library loaded without a display sets up its X side now (one line on
    // stderr when no server answers, and no editor).
    if (!SetUpXSide(0)) return false;
    clap_id id = CLAP_INVALID_ID;
    if (!self->hostTimers->register_timer(self->host, kEditorTimerMs, &id)) {
        std::fprintf(stderr, "Velvetquench: the host refused a timer; no editor\n");
        return false;
    }
    self->timer = id;
    self->editor = new ClapEditor(self, SProduct::kName, gDirectory.c_str(), &self->panelMarks);
    return true;
}

void ClapPanic::GuiDestroy(clap_plugin_t const* plugin)
{
    ClapPanic* self = From(plugin);
    if (!self->MainThread("clap_plugin_gui.destroy")) return;
    ClapEditor* editor = self->editor;
    self->editor = nullptr;
    if (!editor) return;
    if (self->timer != CLAP_INVALID_ID) self->hostTimers->unregister_timer(self->host, self->timer);
    self->timer = CLAP_INVALID_ID;
    delete editor;
}

bool ClapPanic::GuiSetScale(clap_plugin_t const*, double) { return false; }

bool ClapPanic::GuiGetSize(clap_plugin_t const*, uint32_t* width, uint32_t* height)
{
    if (!width || !height) return false;
    *width = ClapEditor::kWidth;
    *height = ClapEditor::kHeight;
    return true;
}

bool ClapPanic::GuiCanResize(clap_plugin_t const*) { return false; }

bool ClapPanic::GuiResizeHints(clap_plugin_t const*, clap_gui_resize_hints_t*) { return false; }

bool ClapPanic::GuiAdjustSize(clap_plugin_t const*, uint32_t*, uint32_t*) { return false; }

bool ClapPanic::GuiSetSize(clap_plugin_t const*, uint32_t width, uint32_t height)
{
    return width == static_cast<uint32_t>(ClapEditor::kWidth) && height == static_cast<uint32_t>(ClapEditor::kHeight);
}

bool ClapPanic::GuiSetParent(clap_plugin_t const* plugin, clap_window_t const* window)
{
    ClapPanic* self = From(plugin);
    if (!self->MainThread("clap_plugin_gui.set_parent")) return false;
    ClapEditor* editor = self->editor;
    if (!editor || !window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return false;
    return editor->SetParent(window->x11);
}

bool ClapPanic::GuiSetTransient(clap_plugin_t const*, clap_window_t const*) { return false; }

void ClapPanic::GuiSuggestTitle(clap_plugin_t const*, char const*) {}

bool ClapPanic::GuiShow(clap_plugin_t const* plugin)
{
    ClapPanic* self = From(plugin);
    ClapEditor* editor = self->editor;
    return self->MainThread("clap_plugin_gui.show") && editor && editor->Show();
}

bool ClapPanic::GuiHide(clap_plugin_t const* plugin)
{
    ClapPanic* self = From(plugin);
    ClapEditor* editor = self->editor;
    return self->MainThread("clap_plugin_gui.hide") && editor && editor->Hide();
}

void ClapPanic::OnTimer(clap_plugin_t const* plugin, clap_id timer)
{
    ClapPanic* self = From(plugin);
    ClapEditor* editor = self->editor;
    if (!editor || timer != self->timer || !self->MainThread("clap_plugin_timer_support.on_timer")) return;
    editor->Tick();
}

void const* ClapPanic::GetExtension(clap_plugin_t const*, char const* id)
{
    static clap_plugin_audio_ports_t const audioPorts{&AudioPortCount, &AudioPortGet};
    static clap_plugin_note_ports_t const notePorts{&NotePortCount, &NotePortGet};
    static clap_plugin_params_t const params{&ParamCount,       &ParamInfo,        &ParamValue,
                                             &ParamValueToText, &ParamTextToValue, &ParamFlush};
    static clap_plugin_state_t const state{&StateSave, &StateLoad};
    static clap_plugin_gui_t const gui{&GuiApiSupported, &GuiPreferredApi, &GuiCreate,    &GuiDestroy,
                                       &GuiSetScale,     &GuiGetSize,      &GuiCanResize, &GuiResizeHints,
                                       &GuiAdjustSize,   &GuiSetSize,      &GuiSetParent, &GuiSetTransient,
                                       &GuiSuggestTitle, &GuiShow,         &GuiHide};
    static clap_plugin_timer_support_t const timers{&OnTimer};
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPorts;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notePorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timers;
    return nullptr;
}

// ---- Factory and entry ----

uint32_t FactoryCount(clap_plugin_factory_t const*) { return 1; }

clap_plugin_descriptor_t const* FactoryDescriptor(clap_plugin_factory_t const*, uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

// Host's main thread. The check of the VST 2 entry: a computer the product
// runs on. No display is needed until the editor is created.
clap_plugin_t const* FactoryCreate(clap_plugin_factory_t const*, clap_host_t const* host, char const* id)
{
    if (!host || !id || std::strcmp(id, kPluginId) != 0 || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    if (!sd.Qualifies(false, false)) {
        vorn::gui::SInfo(LoadRefusalText(LOAD_SYSTEM_NOT_SUPPORTED, host->name ? host->name : "").c_str(),
                         SProduct::kName);
        return nullptr;
    }
    auto* panic = new (std::nothrow) ClapPanic(host);
    return panic ? panic->Plugin() : nullptr;
}

clap_plugin_factory_t const kFactory = {&FactoryCount, &FactoryDescriptor, &FactoryCreate};

bool EntryInit(char const* path)
{
    gDirectory.clear();
    if (!path) return true;
    std::string const whole(path);
    size_t const slash = whole.find_last_of('/');
    if (slash != std::string::npos) gDirectory = whole.substr(0, slash + 1);
    return true;
}

void EntryDeinit() { gDirectory.clear(); }

void const* EntryFactory(char const* id)
{
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) clap_plugin_entry_t const clap_entry = {
    CLAP_VERSION_INIT,
    &EntryInit,
    &EntryDeinit,
    &EntryFactory,
};
