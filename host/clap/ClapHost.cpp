/*
 * Loads a CLAP library, creates one plug-in from it and plays the host, noting where the plug-in
 * breaks thread and event rules. ClapLibrary keeps the entry initialised while it lives, so it
 * must outlive an instance made from it. Calls go out in the order activate, start, process, stop,
 * deactivate; the plug-in calls back through static functions that find the instance in host_data.
 * Requests for a callback or a flush only set flags, which Idle acts on later, while timers,
 * gestures and violations are shared under lock_.
 */
#include "host/clap/ClapHost.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/ElfClass.h"
#include "host/MidiMessage.h"

namespace vqhost::clap {
namespace {

// Kept outside the instances because the destructor finds this breach when the instance's own
// violations_ is about to disappear.
std::atomic<size_t> brokenAtDestroy{0};

// dlopen looks up a name without a slash in the library search path, not the current directory:
// "a.clap" becomes "./a.clap", while "dir/a.clap" stays as it is.
std::string LoadablePath(std::string const& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

// A steady clock, so that setting the system time neither delays nor rushes the timers.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The size each core event type needs at least; 0: unknown to this host.
uint32_t CoreEventSize(uint16_t type)
{
    switch (type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_NOTE_END:
        return sizeof(clap_event_note_t);
    case CLAP_EVENT_NOTE_EXPRESSION:
        return sizeof(clap_event_note_expression_t);
    case CLAP_EVENT_PARAM_VALUE:
        return sizeof(clap_event_param_value_t);
    case CLAP_EVENT_PARAM_MOD:
        return sizeof(clap_event_param_mod_t);
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END:
        return sizeof(clap_event_param_gesture_t);
    case CLAP_EVENT_TRANSPORT:
        return sizeof(clap_event_transport_t);
    case CLAP_EVENT_MIDI:
        return sizeof(clap_event_midi_t);
    case CLAP_EVENT_MIDI_SYSEX:
        return sizeof(clap_event_midi_sysex_t);
    case CLAP_EVENT_MIDI2:
        return sizeof(clap_event_midi2_t);
    default:
        return 0;
    }
}

// Stores the struct as plain bytes, so T must be trivially copyable. The callers put the same
// sizeof into header.size, which keeps buffer and header in step.
template <typename T>
ClapEvent Make(T const& event)
{
    ClapEvent made;
    made.bytes.resize(sizeof(T));
    std::memcpy(made.bytes.data(), &event, sizeof(T));
    return made;
}

// The size is that of the whole event including this header, not of the header alone.
clap_event_header_t Header(uint32_t size, uint32_t time, uint16_t type)
{
    clap_event_header_t header{};
    header.size = size;
    header.time = time;
    header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    header.type = type;
    header.flags = 0;
    return header;
}

}  // namespace

bool IsClapFile(std::string const& path)
{
    static std::string const kSuffix = ".clap";
    // The path must be longer than the suffix, so "a.clap" passes and a bare ".clap" does not;
    // case counts.
    return path.size() > kSuffix.size() && path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// ---- The library ----

std::unique_ptr<ClapLibrary> ClapLibrary::Open(std::string const& path, std::string& error)
{
    // An empty text means the file passed; otherwise its message is the result and dlopen is not
    // tried.
    error = CheckElfClass(path);
    if (!error.empty()) return nullptr;
    // Clears any older error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first use; RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of later libraries.
    void* handle = dlopen(LoadablePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        char const* text = dlerror();
        error = text ? text : "cannot load " + path;
        return nullptr;
    }
    auto const* entry = static_cast<clap_plugin_entry_t const*>(dlsym(handle, "clap_entry"));
    if (!entry) {
        dlclose(handle);
        error = "no clap_entry in " + path;
        return nullptr;
    }
    if (!clap_version_is_compatible(entry->clap_version)) {
        // The message is built before dlclose because entry lies inside the library that dlclose
        // may unmap.
        error = "clap_entry of " + path + " has an incompatible version " + std::to_string(entry->clap_version.major) +
            "." + std::to_string(entry->clap_version.minor);
        dlclose(handle);
        return nullptr;
    }
    // The pointers are tested first, so init runs only on a complete entry. If it fails, no
    // ClapLibrary is made and deinit is not called: deinit pairs with a successful init.
    if (!entry->init || !entry->deinit || !entry->get_factory || !entry->init(path.c_str())) {
        error = "clap_entry.init of " + path + " failed";
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<ClapLibrary>(new ClapLibrary(handle, entry, path));
}

ClapLibrary::ClapLibrary(void* handle, clap_plugin_entry_t const* entry, std::string path)
    : handle_(handle), entry_(entry), path_(std::move(path))
{
}

ClapLibrary::~ClapLibrary()
{
    // deinit is code in the library, so it has to run before the handle is closed.
    entry_->deinit();
    dlclose(handle_);
}

clap_plugin_factory_t const* ClapLibrary::Factory() const
{
    return static_cast<clap_plugin_factory_t const*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---- Events and lists ----

ClapEvent MidiEvent(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port)
{
    clap_event_midi_t event{};
    event.header = Header(sizeof event, time, CLAP_EVENT_MIDI);
    event.port_index = port;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return Make(event);
}

// In CLAP, -1 for note, port, channel and key is a wildcard, so the value applies to the parameter
// as a whole. With a null cookie the plug-in has to find the parameter by its id.
ClapEvent ParamValueEvent(uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t event{};
    event.header = Header(sizeof event, time, CLAP_EVENT_PARAM_VALUE);
    event.param_id = id;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return Make(event);
}

// Note on, off, choke and end share one struct, so the type argument alone tells them apart. A
// note_id of -1 leaves the note to be matched by port, channel and key.
ClapEvent NoteEvent(uint16_t type, uint32_t time, int16_t key, int16_t channel, double velocity)
{
    clap_event_note_t event{};
    event.header = Header(sizeof event, time, type);
    event.note_id = -1;
    event.port_index = 0;
    event.channel = channel;
    event.key = key;
    event.velocity = velocity;
    return Make(event);
}

// The size claimed in the header and the bytes really stored are independent, so an event can be
// built whose header does not match its buffer. The storage is never less than a header: size 4
// with storage 0 gives a 16-byte buffer whose header says 4.
ClapEvent RawEvent(uint32_t size, uint32_t time, uint16_t space, uint16_t type, size_t storage)
{
    ClapEvent event;
    event.bytes.assign(storage < sizeof(clap_event_header_t) ? sizeof(clap_event_header_t) : storage, 0);
    clap_event_header_t header = Header(size, time, type);
    header.space_id = space;
    std::memcpy(event.bytes.data(), &header, sizeof header);
    return event;
}

// The C struct carries this object's address as ctx, so the object must stay in place while a
// plug-in can use the list.
InputList::InputList() : list_{this, &InputList::Size, &InputList::Get} {}

uint32_t InputList::Size(clap_input_events_t const* list)
{
    return static_cast<uint32_t>(static_cast<InputList const*>(list->ctx)->events_.size());
}

clap_event_header_t const* InputList::Get(clap_input_events_t const* list, uint32_t index)
{
    auto const& events = static_cast<InputList const*>(list->ctx)->events_;
    // An index past the end and an event without bytes both give null, so Header() is not used on
    // an empty buffer.
    if (index >= events.size() || events[index].bytes.empty()) return nullptr;
    return events[index].Header();
}

OutputList::OutputList() : list_{this, &OutputList::TryPush} {}

// Handles a pushed event in three ways: a null or malformed core event is a fault and is refused;
// a wrong time is a fault, yet the event is still taken; a full list refuses without a fault.
// Faults are only collected here, and Process or Flush reports them after the plug-in returns.
bool OutputList::TryPush(clap_output_events_t const* list, clap_event_header_t const* event)
{
    auto* self = static_cast<OutputList*>(list->ctx);
    if (!event) {
        self->faults_.push_back("try_push with a null event");
        return false;
    }
    if (event->space_id == CLAP_CORE_EVENT_SPACE_ID) {
        uint32_t const needed = CoreEventSize(event->type);
        // An event larger than its struct passes; only an unknown type or too small a size is
        // refused. Other event spaces skip this test, as their type numbers mean something else.
        if (needed == 0 || event->size < needed) {
            self->faults_.push_back("try_push of core event type " + std::to_string(event->type) + " with size " +
                                    std::to_string(event->size));
            return false;
        }
    }
    // In a block of 64 frames time 63 is the last good one and 64 is a fault. A flush has 0
    // frames, where time 0 must still pass and 1 is a fault.
    if (event->time >= self->frames_ && !(self->frames_ == 0 && event->time == 0))
        self->faults_.push_back("try_push at time " + std::to_string(event->time) + " past the block of " +
                                std::to_string(self->frames_));
    // Equal times are in order. For times 10, 10, 5, 7 only the 5 is a fault, since each event is
    // compared with the one directly before it.
    if (event->time < self->lastTime_)
        self->faults_.push_back("try_push at time " + std::to_string(event->time) + " after an event at " +
                                std::to_string(self->lastTime_));
    self->lastTime_ = event->time;
    // Comes after the time checks, so an event refused for lack of room has still been checked and
    // has moved lastTime_.
    if (self->events_.size() >= self->capacity_) return false;
    ClapEvent copy;
    auto const* bytes = reinterpret_cast<uint8_t const*>(event);
    // The plug-in may reuse its event once try_push returns, so the bytes are copied, as many as
    // the header claims.
    copy.bytes.assign(bytes, bytes + event->size);
    self->events_.push_back(std::move(copy));
    return true;
}

std::string FormatEvent(ClapEvent const& event)
{
    char text[160];
    // Type numbers have a meaning only within their space, so foreign events are printed by number
    // and not decoded.
    if (event.Header()->space_id != CLAP_CORE_EVENT_SPACE_ID) {
        std::snprintf(text, sizeof text, "event space %u type %u", event.Header()->space_id, event.Type());
        return text;
    }
    switch (event.Type()) {
    case CLAP_EVENT_MIDI: {
        auto const& midi = event.As<clap_event_midi_t>();
        return "midi " + FormatMidiBytes(midi.data);
    }
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_NOTE_END: {
        // Indexed by the type value itself: CLAP numbers on, off, choke and end from 0 to 3, so
        // this order must stay.
        static char const* const kNames[] = {"note-on", "note-off", "note-choke", "note-end"};
        auto const& note = event.As<clap_event_note_t>();
        std::snprintf(text, sizeof text, "%s key %d channel %d velocity %g", kNames[event.Type()], note.key,
                      note.channel, note.velocity);
        return text;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        auto const& value = event.As<clap_event_param_value_t>();
        std::snprintf(text, sizeof text, "param %u value %g", value.param_id, value.value);
        return text;
    }
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END: {
        auto const& gesture = event.As<clap_event_param_gesture_t>();
        std::snprintf(text, sizeof text, "param %u gesture %s", gesture.param_id,
                      event.Type() == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end");
        return text;
    }
    default:
        std::snprintf(text, sizeof text, "event type %u", event.Type());
        return text;
    }
}

// ---- The instance ----

ClapInstance::ClapInstance(ClapLibrary& library, std::string const& id, HostIdentity identity)
    : identity_(std::move(identity)), mainThread_(std::this_thread::get_id())
{
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    // These point into identity_'s strings, which must therefore stay unchanged as long as the
    // plug-in can read host_.
    host_.name = identity_.name.c_str();
    host_.vendor = identity_.vendor.c_str();
    host_.url = identity_.url.c_str();
    host_.version = identity_.version.c_str();
    host_.get_extension = &ClapInstance::GetExtension;
    host_.request_restart = &ClapInstance::RequestRestart;
    host_.request_process = &ClapInstance::RequestProcess;
    host_.request_callback = &ClapInstance::RequestCallback;
    // Done before create_plugin, so the altered tables are in place for the first get_extension
    // call.
    BreakExtensions();

    clap_plugin_factory_t const* factory = library.Factory();
    if (!factory || factory->get_plugin_count(factory) == 0) return;
    std::string wanted = id;
    // An empty id selects the factory's first plug-in.
    if (wanted.empty()) {
        clap_plugin_descriptor_t const* first = factory->get_plugin_descriptor(factory, 0);
        if (!first || !first->id) return;
        wanted = first->id;
    }
    // CLAP forbids host callbacks during create_plugin; while this flag is set the Check functions
    // record each one they see.
    inCreate_ = true;
    plugin_ = factory->create_plugin(factory, &host_, wanted.c_str());
    inCreate_ = false;
    if (!plugin_) return;
    initialised_ = plugin_->init(plugin_);
    // plugin_ stays set after a failed init, so the destructor still destroys it; the extensions
    // are not fetched.
    if (!initialised_) return;
    params_ = Extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    state_ = Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    gui_ = Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    timerSupport_ = Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
}

ClapInstance::~ClapInstance()
{
    if (!plugin_) return;
    // Unwinds in the reverse order of starting: stop, deactivate, destroy. The timers are counted
    // after destroy because the plug-in may unregister them until then.
    if (processing_) StopProcessing();
    if (active_) Deactivate();
    plugin_->destroy(plugin_);
    std::lock_guard<std::mutex> guard(lock_);
    if (!timers_.empty()) {
        // Adds one for the instance, however many timers it left.
        brokenAtDestroy.fetch_add(1);
        violations_.push_back("the plug-in left " + std::to_string(timers_.size()) + " timers registered");
        // Printed here and not through Violation, which would lock lock_ again while this guard
        // holds it.
        std::fprintf(stderr, "vqhost: thread rule: the plug-in left %zu timers registered at destroy\n",
                     timers_.size());
    }
}

bool ClapInstance::Activate(double rate, uint32_t minFrames, uint32_t maxFrames)
{
    // A second activate without a Deactivate between is refused and does not reach the plug-in.
    if (!Valid() || active_) return false;
    active_ = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    return active_;
}

void ClapInstance::Deactivate()
{
    if (!active_) return;
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::StartProcessing()
{
    if (!active_) return false;
    // The calling thread is the one IsAudioThread accepts once processing has started, so Process
    // belongs on this same thread.
    audioThread_ = std::this_thread::get_id();
    processing_ = plugin_->start_processing(plugin_);
    if (!processing_) audioThread_ = std::thread::id();
    return processing_;
}

void ClapInstance::StopProcessing()
{
    if (!processing_) return;
    // processing_ is cleared only afterwards, so a thread check made from inside stop_processing
    // still sees the audio thread.
    plugin_->stop_processing(plugin_);
    processing_ = false;
    audioThread_ = std::thread::id();
}

// Runs one block with a single stereo port each way, so in and out must each hold two channel
// pointers with room for the given frames. An activated plug-in that has started processing is
// required; this method does not test for it.
clap_process_status ClapInstance::Process(float** in, float** out, uint32_t frames, InputList const& events,
                                          OutputList& output, uint64_t inputConstantMask, uint64_t* outputConstantMask)
{
    clap_audio_buffer_t input{};
    input.data32 = in;
    input.channel_count = 2;
    input.constant_mask = inputConstantMask;
    clap_audio_buffer_t outputBuffer{};
    outputBuffer.data32 = out;
    outputBuffer.channel_count = 2;
    outputBuffer.constant_mask = outputConstantMask ? *outputConstantMask : 0;
    clap_process_t process{};
    // -1 tells the plug-in that no steady sample clock is available, and the null transport that
    // the host runs free.
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = nullptr;
    process.audio_inputs = &input;
    process.audio_outputs = &outputBuffer;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = events.List();
    process.out_events = output.List();
    // Must come before the call, so that TryPush judges event times against this block and not the
    // last one.
    output.Reset(frames);
    clap_process_status const status = plugin_->process(plugin_, &process);
    // The mask goes both ways: the caller's value is what the plug-in finds on entry, and what it
    // leaves there is handed back.
    if (outputConstantMask) *outputConstantMask = outputBuffer.constant_mask;
    for (std::string const& fault : output.Faults())
        Violation("process: " + fault);
    Record(output.Events());
    return status;
}

// Exchanges parameter events outside a block. The list has 0 frames, so an event at any time but 0
// is a fault. Without the params extension the result is empty; otherwise the events are returned
// and also recorded as gestures.
std::vector<ClapEvent> ClapInstance::Flush(InputList const& in)
{
    OutputList out;
    if (!params_) return {};
    out.Reset(0);
    params_->flush(plugin_, in.List(), out.List());
    for (std::string const& fault : out.Faults())
        Violation("flush: " + fault);
    Record(out.Events());
    return out.Events();
}

// Keeps the parameter events, in the order sent, for TakeGestures. A knob moved once to 0.5 gives
// Begin, Value 0.5, End; the 0.0 in Begin and End is only a filler.
void ClapInstance::Record(std::vector<ClapEvent> const& events)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (ClapEvent const& event : events) {
        if (event.Header()->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        switch (event.Type()) {
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
            gestures_.push_back({ParamGesture::Begin, event.As<clap_event_param_gesture_t>().param_id, 0.0});
            break;
        case CLAP_EVENT_PARAM_GESTURE_END:
            gestures_.push_back({ParamGesture::End, event.As<clap_event_param_gesture_t>().param_id, 0.0});
            break;
        case CLAP_EVENT_PARAM_VALUE: {
            auto const& value = event.As<clap_event_param_value_t>();
            gestures_.push_back({ParamGesture::Value, value.param_id, value.value});
            break;
        }
        default:
            break;
        }
    }
}

bool ClapInstance::GetValue(clap_id id, double& value) const
{
    return params_ && params_->get_value(plugin_, id, &value);
}

std::string ClapInstance::ValueText(clap_id id, double value) const
{
    char text[CLAP_NAME_SIZE] = {};
    if (!params_ || !params_->value_to_text(plugin_, id, value, text, sizeof text)) return "(none)";
    // Ends the text even when the plug-in has filled the whole buffer.
    text[sizeof text - 1] = 0;
    return text;
}

namespace {

// Takes every write in full, so a plug-in meets no short writes when saving.
struct WriteStream {
    std::vector<uint8_t>* bytes;
    static int64_t Write(clap_ostream_t const* stream, void const* buffer, uint64_t size)
    {
        auto* self = static_cast<WriteStream*>(stream->ctx);
        auto const* data = static_cast<uint8_t const*>(buffer);
        self->bytes->insert(self->bytes->end(), data, data + size);
        return static_cast<int64_t>(size);
    }
};

// Serves the bytes in pieces and can fail on the way. With 10 bytes and chunk 4 the reads give 4,
// 4, 2, then 0; with failAfter 6 they give 4, 2, then -1. A chunk of 0 sets no limit, and a
// negative failAfter never fails.
struct ReadStream {
    std::vector<uint8_t> const* bytes;
    size_t position;
    size_t chunk;
    long failAfter;
    static int64_t Read(clap_istream_t const* stream, void* buffer, uint64_t size)
    {
        auto* self = static_cast<ReadStream*>(stream->ctx);
        if (self->failAfter >= 0 && self->position >= static_cast<size_t>(self->failAfter)) return -1;
        size_t take = self->bytes->size() - self->position;
        if (size < take) take = static_cast<size_t>(size);
        if (self->chunk > 0 && take > self->chunk) take = self->chunk;
        // Cuts the piece short so that exactly failAfter bytes are delivered before the error.
        if (self->failAfter >= 0 && self->position + take > static_cast<size_t>(self->failAfter))
            take = static_cast<size_t>(self->failAfter) - self->position;
        // In a CLAP stream 0 means the end of the data, not an error.
        if (take == 0) return 0;
        std::memcpy(buffer, self->bytes->data() + self->position, take);
        self->position += take;
        return static_cast<int64_t>(take);
    }
};

}  // namespace

// The old contents are dropped first, even when there is no state extension. After a false result
// bytes may hold whatever the plug-in wrote before it gave up.
bool ClapInstance::SaveState(std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    if (!state_) return false;
    WriteStream sink{&bytes};
    clap_ostream_t const stream{&sink, &WriteStream::Write};
    return state_->save(plugin_, &stream);
}

bool ClapInstance::LoadState(std::vector<uint8_t> const& bytes, size_t chunk, long failAfter) const
{
    if (!state_) return false;
    // Both structs live on the stack, so the stream is good only during load.
    ReadStream source{&bytes, 0, chunk, failAfter};
    clap_istream_t const stream{&source, &ReadStream::Read};
    return state_->load(plugin_, &stream);
}

void ClapInstance::Idle()
{
    // The flag is cleared before the call, so a request made from inside on_main_thread survives
    // for the next Idle.
    if (callbackRequested_.exchange(false)) plugin_->on_main_thread(plugin_);
    // A request found while processing is dropped, not kept: parameter events then travel with
    // Process.
    if (flushRequested_.exchange(false) && !processing_) {
        std::vector<ClapEvent> const events = Flush(InputList());
        if (flushObserver_ && !events.empty()) flushObserver_(events);
    }
    // The due ids are gathered under the lock and called without it, because on_timer may register
    // or unregister timers, which takes lock_ itself.
    std::vector<clap_id> due;
    {
        std::lock_guard<std::mutex> guard(lock_);
        int64_t const now = NowNs();
        for (Timer& timer : timers_) {
            if (now < timer.dueNs) continue;
            // Counts from now and not from the missed time, so a late timer does not catch up:
            // with a 10 ms period, due at 100 and seen at 135, it fires once and is next due at
            // 145.
            timer.dueNs = now + static_cast<int64_t>(timer.periodMs) * 1000000;
            due.push_back(timer.id);
        }
    }
    // A timer the plug-in unregisters from one on_timer is not called any more.
    for (clap_id id : due) {
        bool registered = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (Timer const& timer : timers_)
                registered = registered || timer.id == id;
        }
        if (registered && timerSupport_) timerSupport_->on_timer(plugin_, id);
    }
}

// Calls the timers whether due or not and leaves their due times alone, so the rhythm kept by Idle
// does not change. The ids are copied first for the same locking reason as there.
void ClapInstance::RunTimers()
{
    std::vector<clap_id> ids;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (Timer const& timer : timers_)
            ids.push_back(timer.id);
    }
    for (clap_id id : ids)
        if (timerSupport_) timerSupport_->on_timer(plugin_, id);
}

// Outside processing no thread is the audio thread. If the main thread itself starts processing,
// it counts as both.
bool ClapInstance::IsAudioThread() const { return processing_ && audioThread_.load() == std::this_thread::get_id(); }

int ClapInstance::TimerCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(timers_.size());
}

size_t ClapInstance::RulesBrokenAtDestroy() { return brokenAtDestroy.load(); }

std::vector<std::string> ClapInstance::Violations() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return violations_;
}

std::vector<ParamGesture> ClapInstance::TakeGestures()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ParamGesture> taken;
    // Swapping under the lock empties the list, so each gesture is handed out once.
    taken.swap(gestures_);
    return taken;
}

// Takes lock_, so it must not be called by code that already holds it.
void ClapInstance::Violation(std::string const& text)
{
    std::fprintf(stderr, "vqhost: thread rule: %s\n", text.c_str());
    std::lock_guard<std::mutex> guard(lock_);
    violations_.push_back(text);
}

void ClapInstance::CheckNotInCreate(char const* function)
{
    if (inCreate_) Violation(std::string(function) + " called from inside create_plugin");
}

// The two tests are separate, so a call off the main thread during create_plugin is recorded
// twice.
void ClapInstance::CheckMain(char const* function)
{
    CheckNotInCreate(function);
    if (!IsMainThread()) Violation(std::string(function) + " called off the main thread");
}

// Any thread but the audio thread passes, unlike CheckMain, which accepts just one.
void ClapInstance::CheckNotAudio(char const* function)
{
    CheckNotInCreate(function);
    if (IsAudioThread()) Violation(std::string(function) + " called on the audio thread");
}

ClapInstance* ClapInstance::From(clap_host_t const* host) { return static_cast<ClapInstance*>(host->host_data); }

namespace {

// The host's table of an extension it offers and its size; null for one it does not.
void const* HostTable(char const* id, size_t& size, clap_host_thread_check_t const& threadCheck,
                      clap_host_params_t const& params, clap_host_state_t const& state,
                      clap_host_timer_support_t const& timers, clap_host_gui_t const& gui,
                      clap_host_note_ports_t const& notePorts, clap_host_audio_ports_t const& audioPorts)
{
    struct Entry {
        char const* id;
        void const* table;
        size_t size;
    };
    Entry const entries[] = {
        {CLAP_EXT_THREAD_CHECK, &threadCheck, sizeof threadCheck},
        {CLAP_EXT_PARAMS, &params, sizeof params},
        {CLAP_EXT_STATE, &state, sizeof state},
        {CLAP_EXT_TIMER_SUPPORT, &timers, sizeof timers},
        {CLAP_EXT_GUI, &gui, sizeof gui},
        {CLAP_EXT_NOTE_PORTS, &notePorts, sizeof notePorts},
        {CLAP_EXT_AUDIO_PORTS, &audioPorts, sizeof audioPorts},
    };
    for (Entry const& entry : entries) {
        // Compared as text: the id comes from the plug-in's own binary, so its address would
        // differ.
        if (std::strcmp(id, entry.id) != 0) continue;
        size = entry.size;
        return entry.table;
    }
    return nullptr;
}

}  // namespace

// The tables are static, so all instances share them and a plug-in may keep the pointers. The
// functions are listed in the field order of the CLAP structs, which decides the slot that each
// one fills.
void const* ClapInstance::Table(char const* id, size_t& size)
{
    static clap_host_thread_check_t const threadCheck{&ThreadIsMain, &ThreadIsAudio};
    static clap_host_params_t const params{&ParamsRescan, &ParamsClear, &ParamsRequestFlush};
    static clap_host_state_t const state{&StateMarkDirty};
    static clap_host_timer_support_t const timers{&RegisterTimer, &UnregisterTimer};
    static clap_host_gui_t const gui{&GuiResizeHintsChanged, &GuiRequestResize, &GuiRequestShow, &GuiRequestHide,
                                     &GuiClosed};
    static clap_host_note_ports_t const notePorts{&NoteDialects, &NotePortsRescan};
    static clap_host_audio_ports_t const audioPorts{&AudioRescanFlagSupported, &AudioPortsRescan};
    return HostTable(id, size, threadCheck, params, state, timers, gui, notePorts, audioPorts);
}

// A withheld id wins over a broken one, and a broken copy over the real table, so an id on both
// lists gives null.
void const* ClapInstance::GetExtension(clap_host_t const* host, char const* id)
{
    ClapInstance* self = From(host);
    self->CheckNotInCreate("clap_host.get_extension");
    if (!id) return nullptr;
    for (std::string const& withheld : self->identity_.withheld)
        if (withheld == id) return nullptr;
    for (auto const& table : self->brokenTables_)
        if (table.first == id) return table.second.data();
    size_t size = 0;
    return Table(id, size);
}

// Makes a private copy of each named table with one function set to null. The pair of
// CLAP_EXT_STATE and 0 clears mark_dirty; a negative index or one past the end leaves the copy
// whole, and an id this host does not offer is skipped.
void ClapInstance::BreakExtensions()
{
    for (auto const& broken : identity_.broken) {
        size_t size = 0;
        void const* const table = Table(broken.first.c_str(), size);
        if (!table) continue;
        // Each table is a struct of function pointers only: copied as such.
        auto const* functions = static_cast<void* const*>(table);
        std::vector<void*> copy(functions, functions + size / sizeof(void*));
        if (broken.second >= 0 && static_cast<size_t>(broken.second) < copy.size())
            copy[static_cast<size_t>(broken.second)] = nullptr;
        // Filled only from the constructor, so the data() pointers that GetExtension gives out
        // hold as long as the instance.
        brokenTables_.emplace_back(broken.first, std::move(copy));
    }
}

void ClapInstance::RequestRestart(clap_host_t const* host) { From(host)->CheckNotInCreate("request_restart"); }
void ClapInstance::RequestProcess(clap_host_t const* host)
{
    From(host)->CheckNotInCreate("request_process");
    ++From(host)->processRequests_;
}

// May come from any thread, so it only sets a flag; on_main_thread follows at the next Idle.
void ClapInstance::RequestCallback(clap_host_t const* host)
{
    From(host)->CheckNotInCreate("request_callback");
    From(host)->callbackRequested_ = true;
}

bool ClapInstance::ThreadIsMain(clap_host_t const* host) { return From(host)->IsMainThread(); }
bool ClapInstance::ThreadIsAudio(clap_host_t const* host) { return From(host)->IsAudioThread(); }

void ClapInstance::ParamsRescan(clap_host_t const* host, clap_param_rescan_flags)
{
    From(host)->CheckMain("clap_host_params.rescan");
    ++From(host)->rescans_;
}

void ClapInstance::ParamsClear(clap_host_t const* host, clap_id, clap_param_clear_flags)
{
    From(host)->CheckMain("clap_host_params.clear");
}

// The counter adds every request, but the flag merges them: three requests before an Idle count as
// 3 and cause one flush at most.
void ClapInstance::ParamsRequestFlush(clap_host_t const* host)
{
    ClapInstance* self = From(host);
    self->CheckNotAudio("clap_host_params.request_flush");
    ++self->flushRequests_;
    self->flushRequested_ = true;
}

void ClapInstance::StateMarkDirty(clap_host_t const* host)
{
    From(host)->CheckMain("clap_host_state.mark_dirty");
    ++From(host)->dirtyMarks_;
}

bool ClapInstance::RegisterTimer(clap_host_t const* host, uint32_t periodMs, clap_id* timerId)
{
    ClapInstance* self = From(host);
    // The check has to stand before the guard below, since reporting a violation locks lock_ too.
    self->CheckMain("clap_host_timer_support.register_timer");
    if (!timerId) return false;
    std::lock_guard<std::mutex> guard(self->lock_);
    *timerId = self->nextTimer_++;
    // A period of 0 becomes 1 ms, so such a timer is not due on every pass of Idle.
    uint32_t const period = periodMs < 1 ? 1 : periodMs;
    self->timers_.push_back({*timerId, period, NowNs() + static_cast<int64_t>(period) * 1000000});
    return true;
}

// Returns false for an id that is not registered, such as one removed before. The loop ends at the
// erase, which makes the iterator invalid.
bool ClapInstance::UnregisterTimer(clap_host_t const* host, clap_id timerId)
{
    ClapInstance* self = From(host);
    self->CheckMain("clap_host_timer_support.unregister_timer");
    std::lock_guard<std::mutex> guard(self->lock_);
    for (auto it = self->timers_.begin(); it != self->timers_.end(); ++it) {
        if (it->id != timerId) continue;
        self->timers_.erase(it);
        return true;
    }
    return false;
}

void ClapInstance::GuiResizeHintsChanged(clap_host_t const* host)
{
    From(host)->CheckNotInCreate("clap_host_gui.resize_hints_changed");
}

bool ClapInstance::GuiRequestResize(clap_host_t const* host, uint32_t, uint32_t)
{
    From(host)->CheckNotInCreate("clap_host_gui.request_resize");
    ++From(host)->resizeRequests_;
    return false;  // the frame has the size get_size gave
}

// False tells the plug-in that the host did not show anything; hiding is answered alike.
bool ClapInstance::GuiRequestShow(clap_host_t const* host)
{
    From(host)->CheckNotInCreate("clap_host_gui.request_show");
    return false;
}

bool ClapInstance::GuiRequestHide(clap_host_t const* host)
{
    From(host)->CheckNotInCreate("clap_host_gui.request_hide");
    return false;
}

void ClapInstance::GuiClosed(clap_host_t const* host, bool) { From(host)->CheckNotInCreate("clap_host_gui.closed"); }

// These two match the note and MIDI events built above; MPE and MIDI 2 are not announced.
uint32_t ClapInstance::NoteDialects(clap_host_t const* host)
{
    From(host)->CheckMain("clap_host_note_ports.supported_dialects");
    return CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
}

void ClapInstance::NotePortsRescan(clap_host_t const* host, uint32_t)
{
    From(host)->CheckMain("clap_host_note_ports.rescan");
}

// No flag is accepted, which fits the fixed stereo port each way in Process.
bool ClapInstance::AudioRescanFlagSupported(clap_host_t const* host, uint32_t)
{
    From(host)->CheckMain("clap_host_audio_ports.is_rescan_flag_supported");
    return false;
}

void ClapInstance::AudioPortsRescan(clap_host_t const* host, uint32_t)
{
    From(host)->CheckMain("clap_host_audio_ports.rescan");
}

}  // namespace vqhost::clap
