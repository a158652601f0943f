// The host tool's VST 3 side: a loaded .vst3 bundle, the host's own objects
// a plug-in talks to (application, component handler, streams, parameter
// changes, event lists, a view's frame and the run loop), and one plug-in
// instance hosted as a VST 3 host does it: component first, its controller
// from the same object or its own class, the MIDI a host turns into events
// and mapped parameters, and the events that come back turned into MIDI.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/MidiMessage.h"
#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/view.h"

namespace vqhost::vst3 {

// True when the path is to be hosted as VST 3: a folder or file inside a
// bundle whose name ends in ".vst3".
bool IsVst3Bundle(std::string const& path);
// The library a bundle holds for this host's architecture
// (Contents/x86_64-linux/NAME.so or Contents/i386-linux/NAME.so); a path to
// a .so is taken as it is.
std::string BundleLibrary(std::string const& path);

// Every object of ours a plug-in is handed: the slot its pointer reaches.
template <typename Owner>
struct Slot {
    void const* table;
    Owner* owner;
};

class Vst3Library {
public:
    // dlopens the bundle's library (after the ELF class check), calls
    // ModuleEntry and gets the factory. Null with error on failure.
    static std::unique_ptr<Vst3Library> Open(std::string const& path, std::string& error);
    // ModuleExit, then dlclose.
    ~Vst3Library();
    Vst3Library(Vst3Library const&) = delete;
    Vst3Library& operator=(Vst3Library const&) = delete;

    v3_plugin_factory** Factory() const { return factory_; }
    std::string const& Path() const { return path_; }
    // The first class of category "Audio Module Class"; false when there is none.
    bool AudioClass(v3_tuid id, std::string& name) const;

private:
    Vst3Library(void* handle, v3_plugin_factory** factory, std::string path);
    void* handle_;
    v3_plugin_factory** factory_;
    std::string path_;
};

// A memory stream: reads hand out at most chunk bytes at a time (0: all),
// and fail once failAfter bytes were read (-1: never).
class MemoryStream {
public:
    MemoryStream();
    explicit MemoryStream(std::vector<uint8_t> bytes, size_t chunk = 0, long failAfter = -1);
    v3_bstream** Stream() { return reinterpret_cast<v3_bstream**>(&slot_); }
    std::vector<uint8_t> const& Bytes() const { return bytes_; }
    void Rewind() { position_ = 0; }

private:
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Unref(void*) { return 1; }
    static v3_result V3_API Read(void* self, void* buffer, int32_t size, int32_t* read);
    static v3_result V3_API Write(void* self, void* buffer, int32_t size, int32_t* written);
    static v3_result V3_API Seek(void* self, int64_t position, int32_t mode, int64_t* result);
    static v3_result V3_API Tell(void* self, int64_t* position);
    Slot<MemoryStream> slot_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    size_t chunk_ = 0;
    long failAfter_ = -1;
};

// A block's parameter changes: one queue per id, points in the order added.
class ParamChanges {
public:
    ParamChanges();
    ParamChanges(ParamChanges const&) = delete;
    ParamChanges& operator=(ParamChanges const&) = delete;
    v3_param_changes** Changes() { return reinterpret_cast<v3_param_changes**>(&slot_); }
    void Clear() { used_ = 0; }
    void Add(v3_param_id id, int32_t offset, double value);
    struct Point {
        int32_t offset;
        double value;
    };
    struct Queue {
        Slot<Queue> slot;
        v3_param_id id;
        std::vector<Point> points;
    };
    size_t Count() const { return used_; }
    Queue const& At(size_t index) const { return queues_[index]; }

private:
    Queue* Find(v3_param_id id, bool make, int32_t* index);
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Unref(void*) { return 1; }
    static int32_t V3_API Count(void* self);
    static v3_param_value_queue** V3_API Data(void* self, int32_t index);
    static v3_param_value_queue** V3_API AddData(void* self, v3_param_id* id, int32_t* index);
    static v3_param_id V3_API QueueId(void* self);
    static int32_t V3_API PointCount(void* self);
    static v3_result V3_API GetPoint(void* self, int32_t index, int32_t* offset, double* value);
    static v3_result V3_API AddPoint(void* self, int32_t offset, double value, int32_t* index);
    Slot<ParamChanges> slot_;
    std::deque<Queue> queues_;  // addresses stay put as it grows
    size_t used_ = 0;
};

// An event list. As the plug-in's output it checks each event: an offset
// outside the block or before the previous event's is a fault; add refuses
// beyond capacity, as a full host list may.
class EventList {
public:
    EventList();
    EventList(EventList const&) = delete;
    EventList& operator=(EventList const&) = delete;
    v3_event_list** List() { return reinterpret_cast<v3_event_list**>(&slot_); }
    void Reset(int32_t frames) { frames_ = frames, events_.clear(); }
    void Add(v3_event const& event) { events_.push_back(event); }
    std::vector<v3_event> const& Events() const { return events_; }
    std::vector<std::string> const& Faults() const { return faults_; }
    void SetCapacity(size_t capacity) { capacity_ = capacity; }

private:
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Unref(void*) { return 1; }
    static uint32_t V3_API Count(void* self);
    static v3_result V3_API Get(void* self, int32_t index, v3_event* event);
    static v3_result V3_API AddEvent(void* self, v3_event* event);
    Slot<EventList> slot_;
    std::vector<v3_event> events_;
    std::vector<std::string> faults_;
    int32_t frames_ = INT32_MAX;
    size_t capacity_ = SIZE_MAX;
};

// An edit the plug-in's controller told the host (IComponentHandler).
struct Edit {
    enum Kind { Begin, Perform, End, Restart } kind;
    v3_param_id id;
    double value;
};

// The run loop of a host's UI thread, as Ardour offers one for every plug-in
// window: descriptors watched and timers, a second registration of the same
// descriptor refused.
class RunLoop {
public:
    RunLoop();
    v3_run_loop** Loop() { return reinterpret_cast<v3_run_loop**>(&slot_); }
    // Calls the handlers of ready descriptors and the due timers, waiting at most ms for a descriptor.
    void Run(int ms);
    size_t Handlers() const { return handlers_.size(); }
    size_t Timers() const { return timers_.size(); }
    std::vector<std::string> const& Faults() const { return faults_; }

private:
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Unref(void*) { return 1; }
    static v3_result V3_API RegisterHandler(void* self, v3_event_handler** handler, int fd);
    static v3_result V3_API UnregisterHandler(void* self, v3_event_handler** handler);
    static v3_result V3_API RegisterTimer(void* self, v3_timer_handler** handler, uint64_t ms);
    static v3_result V3_API UnregisterTimer(void* self, v3_timer_handler** handler);
    struct Handler {
        v3_event_handler** handler;
        int fd;
    };
    struct Timer {
        v3_timer_handler** handler;
        uint64_t periodMs;
        int64_t dueNs;
    };
    Slot<RunLoop> slot_;
    std::vector<Handler> handlers_;
    std::vector<Timer> timers_;
    std::vector<std::string> faults_;
};

// A view's frame (IPlugFrame); it offers the run loop when given one.
class PlugFrame {
public:
    explicit PlugFrame(RunLoop* loop);
    v3_plugin_frame** Frame() { return reinterpret_cast<v3_plugin_frame**>(&slot_); }
    int ResizeRequests() const { return resizes_; }

private:
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Unref(void*) { return 1; }
    static v3_result V3_API ResizeView(void* self, v3_plugin_view** view, v3_view_rect* rect);
    Slot<PlugFrame> slot_;
    RunLoop* loop_;
    int resizes_ = 0;
};

class Vst3Instance {
public:
    // Creates the library's audio class, initialises its component with our
    // application as context, finds its controller (the same object, else a
    // class of its own, initialised and handed the component's state) and
    // hands it our component handler. Valid() tells whether it worked.
    explicit Vst3Instance(Vst3Library& library, std::string hostName = "vqhost");
    ~Vst3Instance();
    Vst3Instance(Vst3Instance const&) = delete;
    Vst3Instance& operator=(Vst3Instance const&) = delete;

    bool Valid() const { return component_ && processor_ && controller_; }
    bool SingleComponent() const { return single_; }
    v3_component** Component() const { return component_; }
    v3_audio_processor** Processor() const { return processor_; }
    v3_edit_controller** Controller() const { return controller_; }
    v3_midi_mapping** Mapping() const { return mapping_; }

    int32_t ParameterCount() const;
    bool ParameterInfo(int32_t index, v3_param_info& info) const;
    std::string ValueText(v3_param_id id, double value) const;
    // The mapped parameter of a controller (0 to 127, 128 pressure, 129 bend); false when none.
    bool MappedParameter(int channel, int controller, v3_param_id& id) const;

    // setupProcessing, setActive(true) and setProcessing(true).
    bool Start(double rate, int32_t maxFrames);
    // setProcessing(false) and setActive(false).
    void Stop();
    bool Started() const { return started_; }
    // One block of 32-bit stereo audio (in-place when in == out).
    v3_result Process(float** in, float** out, int32_t frames, ParamChanges& params, EventList& events,
                      EventList& output, ParamChanges* outputParams = nullptr);

    bool SaveState(std::vector<uint8_t>& bytes) const;
    // As a host restores a session: the component's state, then the same bytes
    // to the controller's setComponentState. False when the component refused.
    bool LoadState(std::vector<uint8_t> const& bytes, size_t chunk = 0, long failAfter = -1) const;

    std::vector<Edit> TakeEdits();

private:
    static v3_result V3_API AppQuery(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API AppRef(void*) { return 1; }
    static uint32_t V3_API AppUnref(void*) { return 1; }
    static v3_result V3_API AppName(void* self, v3_str_128 name);
    static v3_result V3_API AppCreate(void* self, v3_tuid cid, v3_tuid iid, void** object);
    static v3_result V3_API HandlerQuery(void* self, v3_tuid const iid, void** object);
    static v3_result V3_API BeginEdit(void* self, v3_param_id id);
    static v3_result V3_API PerformEdit(void* self, v3_param_id id, double value);
    static v3_result V3_API EndEdit(void* self, v3_param_id id);
    static v3_result V3_API Restart(void* self, int32_t flags);
    void Record(Edit edit);

    Slot<Vst3Instance> app_;
    Slot<Vst3Instance> handler_;
    std::string hostName_;
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    v3_midi_mapping** mapping_ = nullptr;
    bool single_ = false;
    bool started_ = false;
    std::mutex lock_;
    std::vector<Edit> edits_;  // guarded by lock_
};

// The host's MIDI for one block, as a host hands it to a VST 3 plug-in: notes
// and poly pressure as events, controllers, channel pressure and pitch bend as
// points of the parameters the plug-in maps (none: dropped), program change
// and system messages dropped.
void AddMidi(Vst3Instance const& instance, int32_t offset, MidiMessage const& message, EventList& events,
             ParamChanges& params);

// The MIDI a host makes of a plug-in's output event; empty for events that
// are no MIDI. Velocities as a truncating host (Ardour) takes them; rounding
// when round is set.
std::vector<uint8_t> EventMidi(v3_event const& event, bool round = false);
// What vqhost prints for an event that is no MIDI.
std::string FormatEvent(v3_event const& event);

}  // namespace vqhost::vst3
