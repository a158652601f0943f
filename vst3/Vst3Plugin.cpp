// The VST 3 format's side of Velvetquench: the exported entry, the factory,
// and one object per instance that is component and controller at once
// (IComponent, IAudioProcessor, IEditController, IMidiMapping) over the
// panic core. The options are the core's parameters, by index as their ids;
// MIDI controllers, channel pressure and pitch bend reach a VST 3 plug-in only
// as parameters it maps, so every channel's 130 of them are hidden parameters
// of their own, turned back into MIDI in offset order with the block's events.

#include "core/SAudioCopy.h"
#include "core/SConcurrentFifo.h"
#include "core/SMidiEvent.h"
#include "core/SPanicCore.h"
#include "core/SProduct.h"
#include "editor/SIPanelTarget.h"
#include "framework/gui/widgets/SInfo.h"
#include "plugin/LoadRefusal.h"
#include "plugin/LoadTimeSetup.h"
#include "vst3/Vst3Interfaces.h"
#include "vst3/Vst3View.h"

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

using vq3::Same;
using vq3::Slot;

// Our class id: the bytes are ours alone (no COM ordering applies on Linux).
constexpr v3_tuid kClassId = V3_ID(0x5651454E, 0x43485651, 0x2D564333, 0x2D303031);

// A host's handler or stream may hand out any count; the state is one record
// and one byte more tells a longer block.
constexpr int32_t kStateReadCap = SPanicRecord::kSize + 1;

std::string gDirectory;  // the bundle's architecture folder, with a trailing slash

// ---- Parameters ----

constexpr int kOptions = SPanicCore::kParameterCount;
constexpr int kChannels = 16;
constexpr int kSlots = 130;  // 128 controllers, channel pressure, pitch bend
constexpr int kPressureSlot = 128;
constexpr int kBendSlot = 129;
constexpr int kMapped = kChannels * kSlots;
// Mapped ids start well past the options, so that more options keep them.
constexpr v3_param_id kMappedBase = 1024;
static_assert(kOptions <= static_cast<int>(kMappedBase), "options and mapped ids overlap");

// The legacy MIDI CC out numbers beyond the 128 controllers.
constexpr uint8_t kOutPressure = 128;
constexpr uint8_t kOutBend = 129;
constexpr uint8_t kOutProgram = 130;

bool IsOption(v3_param_id id) { return id < static_cast<v3_param_id>(kOptions); }
bool IsMapped(v3_param_id id) { return id >= kMappedBase && id < kMappedBase + kMapped; }
int SlotOf(v3_param_id id) { return static_cast<int>((id - kMappedBase) % kSlots); }
int ChannelOf(v3_param_id id) { return static_cast<int>((id - kMappedBase) / kSlots); }
int Steps(v3_param_id id) { return IsOption(id) ? 1 : SlotOf(id) == kBendSlot ? 16383 : 127; }

double Clamp01(double value) { return value > 1.0 ? 1.0 : value > 0.0 ? value : 0.0; }  // NaN gives 0

// The value of a normalised mapped parameter in its MIDI steps.
int StepOf(v3_param_id id, double value)
{
    int const steps = Steps(id);
    return static_cast<int>(std::lround(Clamp01(value) * steps));
}

// The MIDI message a mapped parameter's point stands for.
SMidiEvent MappedMessage(v3_param_id id, double value, int32_t frame, uint32_t tag)
{
    int const channel = ChannelOf(id);
    int const slot = SlotOf(id);
    int const step = StepOf(id, value);
    SMidiEvent event{frame, tag, 3, {0, 0, 0}};
    if (slot == kBendSlot) {
        event.bytes[0] = static_cast<uint8_t>(0xE0 | channel);
        event.bytes[1] = static_cast<uint8_t>(step & 0x7F);
        event.bytes[2] = static_cast<uint8_t>(step >> 7);
    } else if (slot == kPressureSlot) {
        event.size = 2;
        event.bytes[0] = static_cast<uint8_t>(0xD0 | channel);
        event.bytes[1] = static_cast<uint8_t>(step);
    } else {
        event.bytes[0] = static_cast<uint8_t>(0xB0 | channel);
        event.bytes[1] = static_cast<uint8_t>(slot);
        event.bytes[2] = static_cast<uint8_t>(step);
    }
    return event;
}

uint8_t Seven(float value)
{
    long const step = std::lround(Clamp01(value) * 127.0);
    return static_cast<uint8_t>(step);
}

// Out: a quarter step above v, so that a host that truncates and one that
// rounds both give v back.
float VelocityOut(uint8_t v)
{
    float const value = (static_cast<float>(v) + 0.25f) / 127.0f;
    return value > 1.0f ? 1.0f : value;
}

void ParameterTitle(v3_param_id id, char* text, size_t size)
{
    if (IsOption(id)) {
        std::snprintf(text, size, "%s", SPanicCore::ParameterName(static_cast<int>(id)));
        return;
    }
    int const channel = ChannelOf(id) + 1;
    int const slot = SlotOf(id);
    if (slot == kBendSlot) {
        std::snprintf(text, size, "MIDI Ch %d Pitch Bend", channel);
    } else if (slot == kPressureSlot) {
        std::snprintf(text, size, "MIDI Ch %d Pressure", channel);
    } else {
        std::snprintf(text, size, "MIDI Ch %d CC %d", channel, slot);
    }
}

// Stable, in offset order, through scratch (as large): a bottom-up merge,
// after a look for the common case of points already in order (one queue).
void SortByFrame(SMidiEvent* events, int count, SMidiEvent* scratch)
{
    int sorted = 1;
    while (sorted < count && events[sorted - 1].frame <= events[sorted].frame)
        ++sorted;
    if (sorted >= count) return;
    SMidiEvent* from = events;
    SMidiEvent* to = scratch;
    for (int width = 1; width < count; width *= 2) {
        for (int low = 0; low < count; low += 2 * width) {
            int const middle = low + width < count ? low + width : count;
            int const high = low + 2 * width < count ? low + 2 * width : count;
            int a = low;
            int b = middle;
            int k = low;
            while (a < middle && b < high)
                to[k++] = from[b].frame < from[a].frame ? from[b++] : from[a++];
            while (a < middle)
                to[k++] = from[a++];
            while (b < high)
                to[k++] = from[b++];
        }
        SMidiEvent* const swap = from;
        from = to;
        to = swap;
    }
    if (from != events) std::memcpy(events, from, sizeof(SMidiEvent) * static_cast<size_t>(count));
}

// What the panel asked for, on its way from the editor thread to the audio side.
struct PanelMessage {
    uint8_t index;
    bool panic;
    float value;
};

// An option's point of a block, held until the block's points are in offset order.
struct OptionPoint {
    int32_t offset;
    uint16_t index;
    float value;
};

class Vst3Panic final : public SIPanicListener, public SIPanelTarget, public vq3::ViewOwner {
public:
    static constexpr int kMaxEvents = SPanicCore::kMaxBlockEvents;
    static constexpr int kPanelQueueSize = 256;

    Vst3Panic();
    ~Vst3Panic() override;

    void* Interface(v3_tuid const iid);
    uint32_t Ref() { return ++references; }
    uint32_t Unref();

    // SIPanicListener: any thread; atomics only.
    void ParameterChanged(int index, bool on) override;
    void RecordChanged() override;

    // SIPanelTarget: the editor thread.
    float GetPanelValue(int index) override { return core.Parameter(index); }
    void PanelValueChanged(int index, float value) override;
    void PanelPanic() override;

    // vq3::ViewOwner
    SIPanelTarget* Target() override { return this; }
    std::atomic<unsigned>* Marks() override { return &panelMarks; }
    char const* Directory() override { return gDirectory.c_str(); }
    v3_funknown** HostContext() override { return hostContext; }
    void Hold() override { Ref(); }
    void Release() override { Unref(); }
    void ViewGone() override { view = nullptr; }

    // The host's calls; public for the function tables.
    // ---- FUnknown, shared by every slot ----
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API RefCall(void* self);
    static uint32_t V3_API UnrefCall(void* self);

    // ---- IPluginBase (through the component and the controller alike) ----
    static v3_result V3_API Initialize(void* self, v3_funknown** context);
    static v3_result V3_API Terminate(void* self);

    // ---- IComponent ----
    static v3_result V3_API GetControllerClassId(void* self, v3_tuid id);
    static v3_result V3_API SetIoMode(void* self, int32_t mode);
    static int32_t V3_API GetBusCount(void* self, int32_t type, int32_t direction);
    static v3_result V3_API GetBusInfo(void* self, int32_t type, int32_t direction, int32_t index, v3_bus_info* info);
    static v3_result V3_API GetRoutingInfo(void* self, v3_routing_info* in, v3_routing_info* out);
    static v3_result V3_API ActivateBus(void* self, int32_t type, int32_t direction, int32_t index, v3_bool state);
    static v3_result V3_API SetActive(void* self, v3_bool state);
    static v3_result V3_API SetState(void* self, v3_bstream** stream);
    static v3_result V3_API GetState(void* self, v3_bstream** stream);

    // ---- IAudioProcessor ----
    static v3_result V3_API SetBusArrangements(void* self, v3_speaker_arrangement* inputs, int32_t inCount,
                                               v3_speaker_arrangement* outputs, int32_t outCount);
    static v3_result V3_API GetBusArrangement(void* self, int32_t direction, int32_t index, v3_speaker_arrangement*);
    static v3_result V3_API CanProcessSampleSize(void* self, int32_t size);
    static uint32_t V3_API GetLatencySamples(void* self);
    static v3_result V3_API SetupProcessing(void* self, v3_process_setup* setup);
    static v3_result V3_API SetProcessing(void* self, v3_bool state);
    static v3_result V3_API Process(void* self, v3_process_data* data);
    static uint32_t V3_API GetTailSamples(void* self);

    // ---- IEditController ----
    static v3_result V3_API SetComponentState(void* self, v3_bstream** stream);
    static v3_result V3_API SetControllerState(void* self, v3_bstream** stream);
    static v3_result V3_API GetControllerState(void* self, v3_bstream** stream);
    static int32_t V3_API GetParameterCount(void* self);
    static v3_result V3_API GetParameterInfo(void* self, int32_t index, v3_param_info* info);
    static v3_result V3_API StringForValue(void* self, v3_param_id id, double value, v3_str_128 text);
    static v3_result V3_API ValueForString(void* self, v3_param_id id, int16_t* text, double* value);
    static double V3_API NormalisedToPlain(void* self, v3_param_id id, double value);
    static double V3_API PlainToNormalised(void* self, v3_param_id id, double plain);
    static double V3_API GetNormalised(void* self, v3_param_id id);
    static v3_result V3_API SetNormalised(void* self, v3_param_id id, double value);
    static v3_result V3_API SetComponentHandler(void* self, v3_component_handler** handler);
    static v3_plugin_view** V3_API CreateView(void* self, char const* name);

    // ---- IMidiMapping ----
    static v3_result V3_API ControllerAssignment(void* self, int32_t bus, int16_t channel, int16_t cc, v3_param_id* id);

private:
    static Vst3Panic* From(void* self) { return vq3::OwnerOf<Vst3Panic>(self); }

    v3_result LoadState(v3_bstream** stream, char const* what);
    void TakePanelMessages();
    // Out of line: a block without events keeps a short path.
    __attribute__((noinline)) void Forward(v3_process_data* data, int32_t frames);
    void ReadParameterChanges(v3_param_changes** changes, int32_t last, int& mappedCount);
    int ReadEvents(v3_event_list** list, int32_t last, int mappedCount);
    // The held events (heldOut of them) and then the core's (count), as the
    // host's events; what the host's list refuses of the burst is held.
    void SendEvents(v3_event_list** list, int heldOut, int count);
    bool AddEvent(v3_event_list** list, SMidiEvent const& e);
    void CopyAudio(v3_process_data* data, int32_t frames);

    Slot<Vst3Panic> componentSlot;
    Slot<Vst3Panic> processorSlot;
    Slot<Vst3Panic> controllerSlot;
    Slot<Vst3Panic> mappingSlot;
    std::atomic<uint32_t> references{1};
    int initialised = 0;  // the component and the controller each initialise once
    v3_funknown** hostContext = nullptr;
    v3_component_handler** handler = nullptr;
    vq3::View* view = nullptr;

    SPanicCore core;
    std::atomic<unsigned> panelMarks{0};
    // What the controller side shows the host: the options as last set or
    // changed, and each mapped controller as it last came in.
    std::atomic<float> shown[kOptions];
    std::atomic<uint16_t> mappedSteps[kMapped];
    SConcurrentFifo<PanelMessage, kPanelQueueSize> panelQueue;
    std::atomic<bool> processing{false};

    // Audio thread only.
    SMidiEvent mapped[kMaxEvents];
    SMidiEvent input[kMaxEvents];
    SMidiEvent output[kMaxEvents];
    OptionPoint options[kMaxEvents];
    v3_event outEvent;
    // Burst events the host's output list refused (a host may cap it; VST 3
    // gives no way to ask): they lead the next block(s), before what the
    // core carried, so that no panic event is lost. The cap is what the host
    // took in the block it refused in; later blocks keep within it until the
    // panic is all out, the host's events first, so that the held burst never
    // pushes one of them out.
    SMidiEvent held[kMaxEvents];
    int heldCount = 0;
    int hostCap = kMaxEvents;
};

// ---- The function tables ----

v3_component_cpp const kComponentTable = {
    {&Vst3Panic::Query, &Vst3Panic::RefCall, &Vst3Panic::UnrefCall},
    {&Vst3Panic::Initialize, &Vst3Panic::Terminate},
    {&Vst3Panic::GetControllerClassId, &Vst3Panic::SetIoMode, &Vst3Panic::GetBusCount, &Vst3Panic::GetBusInfo,
     &Vst3Panic::GetRoutingInfo, &Vst3Panic::ActivateBus, &Vst3Panic::SetActive, &Vst3Panic::SetState,
     &Vst3Panic::GetState},
};

v3_audio_processor_cpp const kProcessorTable = {
    {&Vst3Panic::Query, &Vst3Panic::RefCall, &Vst3Panic::UnrefCall},
    {&Vst3Panic::SetBusArrangements, &Vst3Panic::GetBusArrangement, &Vst3Panic::CanProcessSampleSize,
     &Vst3Panic::GetLatencySamples, &Vst3Panic::SetupProcessing, &Vst3Panic::SetProcessing, &Vst3Panic::Process,
     &Vst3Panic::GetTailSamples},
};

v3_edit_controller_cpp const kControllerTable = {
    {&Vst3Panic::Query, &Vst3Panic::RefCall, &Vst3Panic::UnrefCall},
    {&Vst3Panic::Initialize, &Vst3Panic::Terminate},
    {&Vst3Panic::SetComponentState, &Vst3Panic::SetControllerState, &Vst3Panic::GetControllerState,
     &Vst3Panic::GetParameterCount, &Vst3Panic::GetParameterInfo, &Vst3Panic::StringForValue,
     &Vst3Panic::ValueForString, &Vst3Panic::NormalisedToPlain, &Vst3Panic::PlainToNormalised,
     &Vst3Panic::GetNormalised, &Vst3Panic::SetNormalised, &Vst3Panic::SetComponentHandler, &Vst3Panic::CreateView},
};

v3_midi_mapping_cpp const kMappingTable = {
    {&Vst3Panic::Query, &Vst3Panic::RefCall, &Vst3Panic::UnrefCall},
    {&Vst3Panic::ControllerAssignment},
};

Vst3Panic::Vst3Panic()
    : componentSlot{&kComponentTable, this}, processorSlot{&kProcessorTable, this},
      controllerSlot{&kControllerTable, this}, mappingSlot{&kMappingTable, this}, core(this)
{
    for (int i = 0; i < kOptions; ++i)
        shown[i].store(core.Parameter(i), std::memory_order_relaxed);
    for (int i = 0; i < kMapped; ++i)
        mappedSteps[i].store(i % kSlots == kBendSlot ? 8192 : 0, std::memory_order_relaxed);
    std::memset(&outEvent, 0, sizeof outEvent);
}

Vst3Panic::~Vst3Panic()
{
    if (handler) v3_cpp_obj_unref(handler);
    if (hostContext) v3_cpp_obj_unref(hostContext);
}

void* Vst3Panic::Interface(v3_tuid const iid)
{
    if (Same(iid, v3_funknown_iid) || Same(iid, v3_plugin_base_iid) || Same(iid, v3_component_iid))
        return &componentSlot;
    if (Same(iid, v3_audio_processor_iid)) return &processorSlot;
    if (Same(iid, v3_edit_controller_iid)) return &controllerSlot;
    if (Same(iid, v3_midi_mapping_iid)) return &mappingSlot;
    return nullptr;
}

uint32_t Vst3Panic::Unref()
{
    uint32_t const left = --references;
    if (left == 0) delete this;
    return left;
}

v3_result V3_API Vst3Panic::Query(void* self, v3_tuid const iid, void** object)
{
    if (!object) return V3_INVALID_ARG;
    Vst3Panic* panic = From(self);
    void* found = iid ? panic->Interface(iid) : nullptr;
    *object = found;
    if (!found) return V3_NO_INTERFACE;
    panic->Ref();
    return V3_OK;
}

uint32_t V3_API Vst3Panic::RefCall(void* self) { return From(self)->Ref(); }

uint32_t V3_API Vst3Panic::UnrefCall(void* self) { return From(self)->Unref(); }

// ---- Listener and panel ----

void Vst3Panic::ParameterChanged(int index, bool on)
{
    if (index < 0 || index >= kOptions) return;
    shown[index].store(on ? 1.0f : 0.0f, std::memory_order_relaxed);
    if (index < 31) panelMarks.fetch_or(1u << index, std::memory_order_acq_rel);
}

void Vst3Panic::RecordChanged()
{
    for (int i = 0; i < kOptions; ++i)
        shown[i].store(core.Parameter(i), std::memory_order_relaxed);
    panelMarks.fetch_or(vq3::kAllMarked, std::memory_order_acq_rel);
}

// An option the panel changes is the core's at once and the host's through
// an edit; the host's echo in the next block changes nothing. The send
// setting goes to the audio side only: told to the host as an edit it would
// come back and fire again.
void Vst3Panic::PanelValueChanged(int index, float value)
{
    if (index < 0 || index >= kOptions) return;
    if (index == SPanicCore::kSendParameter) {
        panelQueue.Push({static_cast<uint8_t>(index), false, value});
        return;
    }
    core.SetParameter(index, value);
    if (!handler) return;
    v3_component_handler* const h = v3_cpp_obj(handler);
    v3_param_id const id = static_cast<v3_param_id>(index);
    h->begin_edit(handler, id);
    h->perform_edit(handler, id, core.Parameter(index));
    h->end_edit(handler, id);
}

// A host keeps one value per offset (Ardour), so a press told as the edits
// on then off could reach the audio side as off alone: the press goes to the
// audio side directly, which fires exactly one burst.
void Vst3Panic::PanelPanic() { panelQueue.Push({SPanicCore::kSendParameter, true, 1.0f}); }

void Vst3Panic::TakePanelMessages()
{
    PanelMessage message;
    while (panelQueue.Pop(message)) {
        if (message.panic) {
            for (float value : {0.0f, 1.0f, 0.0f})
                core.SetParameter(SPanicCore::kSendParameter, value, 0);
        } else {
            core.SetParameter(message.index, message.value, 0);
        }
    }
}

// ---- IPluginBase ----

v3_result V3_API Vst3Panic::Initialize(void* self, v3_funknown** context)
{
    Vst3Panic* panic = From(self);
    if (panic->initialised++ > 0) return V3_OK;  // once as component, once as controller
    if (context) {
        v3_cpp_obj_ref(context);
        panic->hostContext = context;
    }
    return V3_OK;
}

v3_result V3_API Vst3Panic::Terminate(void* self)
{
    Vst3Panic* panic = From(self);
    if (panic->initialised == 0) return V3_OK;
    if (--panic->initialised > 0) return V3_OK;
    if (panic->handler) v3_cpp_obj_unref(panic->handler);
    panic->handler = nullptr;
    if (panic->hostContext) v3_cpp_obj_unref(panic->hostContext);
    panic->hostContext = nullptr;
    return V3_OK;
}

// ---- IComponent ----

// Component and controller are one object: there is no controller class.
v3_result V3_API Vst3Panic::GetControllerClassId(void*, v3_tuid id)
{
    if (id) std::memset(id, 0, sizeof(v3_tuid));
    return V3_NOT_IMPLEMENTED;
}

v3_result V3_API Vst3Panic::SetIoMode(void*, int32_t) { return V3_OK; }

int32_t V3_API Vst3Panic::GetBusCount(void*, int32_t type, int32_t direction)
{
    bool const known = (type == V3_AUDIO || type == V3_EVENT) && (direction == V3_INPUT || direction == V3_OUTPUT);
    return known ? 1 : 0;
}

v3_result V3_API Vst3Panic::GetBusInfo(void*, int32_t type, int32_t direction, int32_t index, v3_bus_info* info)
{
    if (!info || index != 0 || (type != V3_AUDIO && type != V3_EVENT) ||
        (direction != V3_INPUT && direction != V3_OUTPUT))
        return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->media_type = type;
    info->direction = direction;
    bool const audio = type == V3_AUDIO;
    info->channel_count = audio ? 2 : kChannels;
    char const* name =
        audio ? (direction == V3_INPUT ? "Audio In" : "Audio Out") : (direction == V3_INPUT ? "MIDI In" : "MIDI Out");
    vq3::CopyText(info->bus_name, 128, name);
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}

v3_result V3_API Vst3Panic::GetRoutingInfo(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }

v3_result V3_API Vst3Panic::ActivateBus(void*, int32_t type, int32_t direction, int32_t index, v3_bool)
{
    bool const known = (type == V3_AUDIO || type == V3_EVENT) && (direction == V3_INPUT || direction == V3_OUTPUT);
    return known && index == 0 ? V3_OK : V3_INVALID_ARG;
}

v3_result V3_API Vst3Panic::SetActive(void* self, v3_bool state)
{
    Vst3Panic* panic = From(self);
    if (state) {
        panic->core.Resume();
    } else {
        panic->core.Suspend();
    }
    return V3_OK;
}

v3_result Vst3Panic::LoadState(v3_bstream** stream, char const* what)
{
    if (!stream) return V3_INVALID_ARG;
    v3_bstream* const s = v3_cpp_obj(stream);
    // A stream may hand the bytes out in pieces of any size.
    unsigned char bytes[kStateReadCap];
    int32_t got = 0;
    while (got < kStateReadCap) {
        int32_t read = 0;
        v3_result const result = s->read(stream, bytes + got, kStateReadCap - got, &read);
        if (result != V3_OK || read < 0 || read > kStateReadCap - got) {
            if (result == V3_OK || got == 0) {
                std::fprintf(stderr, "Velvetquench: the host's %s stream failed; the state is unchanged\n", what);
                return V3_FALSE;
            }
            break;  // a stream that says no at its end
        }
        if (read == 0) break;
        got += read;
    }
    SRecordLoadResult const result = core.LoadRecord(bytes, got);
    if (result == RECORD_TOO_SHORT) {
        std::fprintf(stderr, "Velvetquench: a saved %s of %d bytes is too short (%d needed); the state is unchanged\n",
                     what, static_cast<int>(got), SPanicRecord::kSize);
        return V3_FALSE;
    }
    if (result == RECORD_FROM_NEWER_VERSION) {
        char text[256];
        SPanicCore::NewerVersionWarning(text, sizeof text, "state");
        std::fprintf(stderr, "Velvetquench: %s\n", text);
    }
    return V3_OK;
}

v3_result V3_API Vst3Panic::SetState(void* self, v3_bstream** stream) { return From(self)->LoadState(stream, "state"); }

v3_result V3_API Vst3Panic::GetState(void* self, v3_bstream** stream)
{
    if (!stream) return V3_INVALID_ARG;
    unsigned char record[SPanicRecord::kSize];
    if (From(self)->core.SaveRecord(record, sizeof record) != SPanicRecord::kSize) return V3_FALSE;
    v3_bstream* const s = v3_cpp_obj(stream);
    int32_t done = 0;
    while (done < SPanicRecord::kSize) {
        int32_t wrote = 0;
        if (s->write(stream, record + done, SPanicRecord::kSize - done, &wrote) != V3_OK || wrote <= 0 ||
            wrote > SPanicRecord::kSize - done)
            return V3_FALSE;
        done += wrote;
    }
    return V3_OK;
}

// ---- IAudioProcessor ----

constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;

v3_result V3_API Vst3Panic::SetBusArrangements(void*, v3_speaker_arrangement* inputs, int32_t inCount,
                                               v3_speaker_arrangement* outputs, int32_t outCount)
{
    // Stereo in and out only; the host then keeps the arrangement we give.
    if (inCount != 1 || outCount != 1 || !inputs || !outputs) return V3_FALSE;
    return inputs[0] == kStereo && outputs[0] == kStereo ? V3_OK : V3_FALSE;
}

v3_result V3_API Vst3Panic::GetBusArrangement(void*, int32_t direction, int32_t index,
                                              v3_speaker_arrangement* arrangement)
{
    if (!arrangement || index != 0 || (direction != V3_INPUT && direction != V3_OUTPUT)) return V3_INVALID_ARG;
    *arrangement = kStereo;
    return V3_OK;
}

v3_result V3_API Vst3Panic::CanProcessSampleSize(void*, int32_t size)
{
    return size == V3_SAMPLE_32 ? V3_OK : V3_FALSE;
}

uint32_t V3_API Vst3Panic::GetLatencySamples(void*) { return 0; }

v3_result V3_API Vst3Panic::SetupProcessing(void*, v3_process_setup* setup)
{
    if (!setup) return V3_INVALID_ARG;
    return setup->symbolic_sample_size == V3_SAMPLE_32 ? V3_OK : V3_FALSE;
}

v3_result V3_API Vst3Panic::SetProcessing(void* self, v3_bool state)
{
    From(self)->processing.store(state != 0, std::memory_order_release);
    return V3_OK;
}

uint32_t V3_API Vst3Panic::GetTailSamples(void*) { return 0; }

// The options' points go to the core in offset order (at one offset in the
// host's order), so that a burst takes the options as they stand at its
// offset; the mapped ones become MIDI, in offset order, into mapped[].
void Vst3Panic::ReadParameterChanges(v3_param_changes** changes, int32_t last, int& mappedCount)
{
    mappedCount = 0;
    int optionCount = 0;
    if (!changes) return;
    v3_param_changes* const c = v3_cpp_obj(changes);
    int32_t const queues = c->get_param_count(changes);
    for (int32_t q = 0; q < queues; ++q) {
        v3_param_value_queue** queue = c->get_param_data(changes, q);
        if (!queue) continue;
        v3_param_value_queue* const vq = v3_cpp_obj(queue);
        v3_param_id const id = vq->get_param_id(queue);
        bool const option = IsOption(id);
        if (!option && !IsMapped(id)) continue;
        int32_t const points = vq->get_point_count(queue);
        for (int32_t p = 0; p < points; ++p) {
            int32_t offset = 0;
            double value = 0.0;
            if (vq->get_point(queue, p, &offset, &value) != V3_OK) continue;
            if (offset < 0) offset = 0;
            if (offset > last) offset = last;
            if (option) {
                if (optionCount >= kMaxEvents) {
                    core.SetParameter(static_cast<int>(id), static_cast<float>(value), offset);
                    continue;
                }
                // Insertion in offset order; at one offset the send setting
                // after the options, so that its burst takes them as they
                // stand there (queues carry no order between them).
                bool const send = id == static_cast<v3_param_id>(SPanicCore::kSendParameter);
                auto after = [&](OptionPoint const& p) {
                    bool const pointSend = p.index == SPanicCore::kSendParameter;
                    return p.offset > offset || (p.offset == offset && pointSend && !send);
                };
                int at = optionCount++;
                while (at > 0 && after(options[at - 1])) {
                    options[at] = options[at - 1];
                    --at;
                }
                options[at] = {offset, static_cast<uint16_t>(id), static_cast<float>(value)};
                continue;
            }
            int const step = StepOf(id, value);
            mappedSteps[id - kMappedBase].store(static_cast<uint16_t>(step), std::memory_order_relaxed);
            if (mappedCount < kMaxEvents) mapped[mappedCount++] = MappedMessage(id, value, offset, 0);
        }
    }
    SortByFrame(mapped, mappedCount, output);
    for (int i = 0; i < optionCount; ++i)
        core.SetParameter(options[i].index, options[i].value, options[i].offset);
}

// The block's events and the mapped points, merged in offset order into
// input[] (a mapped point before an event of the same offset); offsets that
// go backwards or past the block are held at the latest seen, within it.
int Vst3Panic::ReadEvents(v3_event_list** list, int32_t last, int mappedCount)
{
    uint32_t const count = list ? v3_cpp_obj(list)->get_event_count(list) : 0;
    int made = 0;
    int nextMapped = 0;
    int32_t latest = 0;
    auto takeMappedUpTo = [&](int32_t frame) {
        while (nextMapped < mappedCount && mapped[nextMapped].frame <= frame && made < kMaxEvents) {
            SMidiEvent event = mapped[nextMapped++];
            if (event.frame < latest) event.frame = latest;
            latest = event.frame;
            event.tag = static_cast<uint32_t>(made);
            input[made++] = event;
        }
    };
    for (uint32_t i = 0; i < count && made < kMaxEvents; ++i) {
        v3_event event;
        std::memset(&event, 0, sizeof event);
        if (v3_cpp_obj(list)->get_event(list, static_cast<int32_t>(i), &event) != V3_OK) continue;
        int32_t frame = event.sample_offset < 0 ? 0 : event.sample_offset > last ? last : event.sample_offset;
        if (frame < latest) frame = latest;
        uint8_t bytes[3];
        size_t length = 3;
        switch (event.type) {
        case V3_EVENT_NOTE_ON:
            bytes[0] = static_cast<uint8_t>(0x90 | (event.note_on.channel & 0x0F));
            bytes[1] = static_cast<uint8_t>(event.note_on.pitch & 0x7F);
            // A velocity under half a step is still a note-on (the host sent
            // one, and the tracker must see it sound): one step, not the
            // note-off that velocity 0 means in MIDI.
            bytes[2] = Seven(event.note_on.velocity);
            if (bytes[2] == 0 && event.note_on.velocity > 0.0f) bytes[2] = 1;
            break;
        case V3_EVENT_NOTE_OFF:
            bytes[0] = static_cast<uint8_t>(0x80 | (event.note_off.channel & 0x0F));
            bytes[1] = static_cast<uint8_t>(event.note_off.pitch & 0x7F);
            bytes[2] = Seven(event.note_off.velocity);
            break;
        case V3_EVENT_POLY_PRESSURE:
            bytes[0] = static_cast<uint8_t>(0xA0 | (event.poly_pressure.channel & 0x0F));
            bytes[1] = static_cast<uint8_t>(event.poly_pressure.pitch & 0x7F);
            bytes[2] = Seven(event.poly_pressure.pressure);
            break;
        default:
            length = 0;  // system exclusive and the rest are not forwarded
            break;
        }
        if (length == 0 || event.note_on.channel < 0 || event.note_on.channel > 15 || event.note_on.pitch < 0 ||
            event.note_on.pitch > 127)
            continue;
        takeMappedUpTo(frame);
        if (made >= kMaxEvents) break;
        if (frame < latest) frame = latest;
        latest = frame;
        if (SMidiEvent::Make(bytes, length, frame, input[made], static_cast<uint32_t>(made))) ++made;
    }
    takeMappedUpTo(last);
    return made;
}

// One event of ours as the host's; false when the host's list refused it.
bool Vst3Panic::AddEvent(v3_event_list** list, SMidiEvent const& e)
{
    uint8_t const status = e.bytes[0] & 0xF0;
    int8_t const channel = static_cast<int8_t>(e.bytes[0] & 0x0F);
    v3_event& out = outEvent;
    out.bus_index = 0;
    out.sample_offset = e.frame;
    out.ppq_position = 0.0;
    out.flags = V3_EVENT_IS_LIVE;
    switch (status) {
    case 0x90:
    case 0x80:
        if (status == 0x90 && e.bytes[2] > 0) {
            out.type = V3_EVENT_NOTE_ON;
            out.note_on = {channel, static_cast<int16_t>(e.bytes[1]), 0.0f, VelocityOut(e.bytes[2]), 0, -1};
        } else {
            // A note-on of velocity 0 is a note-off in MIDI.
            out.type = V3_EVENT_NOTE_OFF;
            uint8_t const velocity = status == 0x80 ? e.bytes[2] : 0;
            out.note_off = {channel, static_cast<int16_t>(e.bytes[1]), velocity ? VelocityOut(velocity) : 0.0f, -1,
                            0.0f};
        }
        break;
    case 0xA0:
        out.type = V3_EVENT_POLY_PRESSURE;
        out.poly_pressure = {channel, static_cast<int16_t>(e.bytes[1]), VelocityOut(e.bytes[2]), -1};
        break;
    case 0xB0:
        out.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
        out.midi_cc_out = {e.bytes[1], channel, static_cast<int8_t>(e.bytes[2]), 0};
        break;
    case 0xC0:
        out.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
        out.midi_cc_out = {kOutProgram, channel, static_cast<int8_t>(e.bytes[1]), 0};
        break;
    case 0xD0:
        out.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
        out.midi_cc_out = {kOutPressure, channel, static_cast<int8_t>(e.bytes[1]), 0};
        break;
    case 0xE0:
        out.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
        out.midi_cc_out = {kOutBend, channel, static_cast<int8_t>(e.bytes[1]), static_cast<int8_t>(e.bytes[2])};
        break;
    default:
        return true;  // system messages have no VST 3 event, and nothing is refused
    }
    return v3_cpp_obj(list)->add_event(list, &out) == V3_OK;
}

// In offset order: the held events lead at offset 0, then the core's. From
// the first refusal on, nothing more is offered this block; the burst events
// of what is left are held, in order, and the host's own are its list's
// loss, as in a host that drops what does not fit.
void Vst3Panic::SendEvents(v3_event_list** list, int heldOut, int count)
{
    int const total = heldOut + count;
    if (!list || total == 0) return;
    int sent = 0;
    for (; sent < total; ++sent) {
        SMidiEvent const& e = sent < heldOut ? held[sent] : output[sent - heldOut];
        if (!AddEvent(list, e)) break;
    }
    if (sent == total) {
        // Everything taken: the held events that went out leave the hold.
        int const left = heldCount - heldOut;
        std::memmove(held, held + heldOut, sizeof(SMidiEvent) * static_cast<size_t>(left));
        heldCount = left;
        // Once the panic is all out, a cap seen once need not hold for good.
        if (heldCount == 0 && !core.BurstWaiting()) hostCap = kMaxEvents;
        return;
    }
    if (sent > 0) hostCap = sent;
    // The new hold, in order: the held refused now, those not offered, then
    // the core's burst events refused. mapped[] is free again by now.
    int kept = 0;
    for (int i = sent; i < heldOut; ++i)
        mapped[kept++] = held[i];
    for (int i = heldOut; i < heldCount && kept < kMaxEvents; ++i)
        mapped[kept++] = held[i];
    for (int i = sent > heldOut ? sent - heldOut : 0; i < count && kept < kMaxEvents; ++i)
        if (output[i].tag == SMidiEvent::kBurstTag) mapped[kept++] = output[i];
    for (int i = 0; i < kept; ++i) {
        held[i] = mapped[i];
        held[i].frame = 0;
    }
    heldCount = kept;
}

void Vst3Panic::Forward(v3_process_data* data, int32_t frames)
{
    int32_t const last = frames > 0 ? frames - 1 : 0;
    int mappedCount = 0;
    ReadParameterChanges(data->input_params, last, mappedCount);
    int const count = ReadEvents(data->input_events, last, mappedCount);
    if (count == 0 && heldCount == 0 && !core.BurstWaiting()) return;
    // The held events take the room the host's events leave of its cap, and
    // the core then only what is left after them (none while any stays held).
    int const cap = hostCap;
    int const free = cap > count ? cap - count : 0;
    int const heldOut = core.IsSuspended() || frames <= 0 ? 0 : heldCount < free ? heldCount : free;
    int const produced = core.ProcessBlock(input, count, output, cap - heldOut, frames, BURST_AT_FRAME);
    SendEvents(data->output_events, heldOut, produced);
}

void Vst3Panic::CopyAudio(v3_process_data* data, int32_t frames)
{
    if (!data->inputs || !data->outputs || data->num_input_buses < 1 || data->num_output_buses < 1 || frames <= 0)
        return;
    v3_audio_bus_buffers const& in = data->inputs[0];
    v3_audio_bus_buffers& out = data->outputs[0];
    int32_t const channels = in.num_channels < out.num_channels ? in.num_channels : out.num_channels;
    if (data->symbolic_sample_size != V3_SAMPLE_32) return;
    float** const from = in.channel_buffers_32;
    float** const to = out.channel_buffers_32;
    if (!from || !to) return;
    uint32_t const n = static_cast<uint32_t>(frames);
    if (channels == 2 && from[0] && from[1] && to[0] && to[1]) {
        SAudioCopy::ReplaceTwo(from[0], to[0], from[1], to[1], n);
    } else {
        for (int32_t c = 0; c < channels; ++c)
            if (from[c] && to[c]) SAudioCopy::Replace(from[c], to[c], n);
    }
    out.channel_silence_bitset = in.channel_silence_bitset;
}

v3_result V3_API Vst3Panic::Process(void* self, v3_process_data* data)
{
    Vst3Panic* panic = From(self);
    if (!data) return V3_INVALID_ARG;
    int32_t const frames = data->nframes > 0 ? data->nframes : 0;
    if (panic->panelQueue.Ready()) panic->TakePanelMessages();
    // Most blocks carry no events, no changes and no burst.
    bool const events = data->input_events && v3_cpp_obj(data->input_events)->get_event_count(data->input_events) > 0;
    bool const changes = data->input_params && v3_cpp_obj(data->input_params)->get_param_count(data->input_params) > 0;
    if (events || changes || panic->heldCount > 0 || panic->core.BurstWaiting()) panic->Forward(data, frames);
    panic->CopyAudio(data, frames);
    return V3_OK;
}

// ---- IEditController ----

// One object: the component's state is already ours, but a host that hands
// it to the controller alone still gets both in step.
v3_result V3_API Vst3Panic::SetComponentState(void* self, v3_bstream** stream)
{
    return From(self)->LoadState(stream, "component state");
}

// Everything lives in the component's state; the controller's own is empty.
v3_result V3_API Vst3Panic::SetControllerState(void*, v3_bstream** stream) { return stream ? V3_OK : V3_INVALID_ARG; }

v3_result V3_API Vst3Panic::GetControllerState(void*, v3_bstream** stream) { return stream ? V3_OK : V3_INVALID_ARG; }

int32_t V3_API Vst3Panic::GetParameterCount(void*) { return kOptions + kMapped; }

v3_result V3_API Vst3Panic::GetParameterInfo(void*, int32_t index, v3_param_info* info)
{
    if (!info || index < 0 || index >= kOptions + kMapped) return V3_INVALID_ARG;
    static SPanicCore const fresh;  // the defaults are a fresh record's
    std::memset(info, 0, sizeof *info);
    v3_param_id const id =
        index < kOptions ? static_cast<v3_param_id>(index) : kMappedBase + static_cast<v3_param_id>(index - kOptions);
    char title[128];
    ParameterTitle(id, title, sizeof title);
    info->param_id = id;
    vq3::CopyText(info->title, 128, title);
    vq3::CopyText(info->short_title, 128, title);
    vq3::CopyText(info->units, 128, "");
    info->step_count = Steps(id);
    info->unit_id = 0;
    if (IsOption(id)) {
        info->default_normalised_value = fresh.Parameter(index);
        info->flags = V3_PARAM_CAN_AUTOMATE;
    } else {
        info->default_normalised_value = SlotOf(id) == kBendSlot ? 0.5 : 0.0;
        info->flags = V3_PARAM_CAN_AUTOMATE | V3_PARAM_IS_HIDDEN;
    }
    return V3_OK;
}

v3_result V3_API Vst3Panic::StringForValue(void*, v3_param_id id, double value, v3_str_128 text)
{
    if (!text || (!IsOption(id) && !IsMapped(id))) return V3_INVALID_ARG;
    char shown[32];
    if (IsOption(id)) {
        std::snprintf(shown, sizeof shown, "%s", value > 0.5 ? "On" : "Off");
    } else {
        std::snprintf(shown, sizeof shown, "%d", StepOf(id, value));
    }
    vq3::CopyText(text, 128, shown);
    return V3_OK;
}

v3_result V3_API Vst3Panic::ValueForString(void*, v3_param_id id, int16_t* text, double* value)
{
    if (!text || !value || (!IsOption(id) && !IsMapped(id))) return V3_INVALID_ARG;
    char ascii[32];
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof ascii; ++n)
        ascii[n] = text[n] > 0 && text[n] < 128 ? static_cast<char>(text[n]) : '?';
    ascii[n] = 0;
    if (IsOption(id)) {
        if (std::strcmp(ascii, "On") == 0) {
            *value = 1.0;
        } else if (std::strcmp(ascii, "Off") == 0) {
            *value = 0.0;
        } else {
            return V3_FALSE;
        }
        return V3_OK;
    }
    char* end = nullptr;
    long const step = std::strtol(ascii, &end, 10);
    if (end == ascii || *end != 0 || step < 0 || step > Steps(id)) return V3_FALSE;
    *value = static_cast<double>(step) / Steps(id);
    return V3_OK;
}

double V3_API Vst3Panic::NormalisedToPlain(void*, v3_param_id id, double value)
{
    if (IsOption(id)) return value > 0.5 ? 1.0 : 0.0;
    if (IsMapped(id)) return StepOf(id, value);
    return value;
}

double V3_API Vst3Panic::PlainToNormalised(void*, v3_param_id id, double plain)
{
    if (IsOption(id) || IsMapped(id)) return Clamp01(plain / Steps(id));
    return plain;
}

double V3_API Vst3Panic::GetNormalised(void* self, v3_param_id id)
{
    Vst3Panic* panic = From(self);
    if (IsOption(id)) return panic->shown[id].load(std::memory_order_relaxed);
    if (IsMapped(id)) {
        int const step = panic->mappedSteps[id - kMappedBase].load(std::memory_order_relaxed);
        return static_cast<double>(step) / Steps(id);
    }
    return 0.0;
}

// The controller's side only: the audio side hears of a change through the
// block's parameter changes, at its offset.
v3_result V3_API Vst3Panic::SetNormalised(void* self, v3_param_id id, double value)
{
    Vst3Panic* panic = From(self);
    if (value != value || value < 0.0 || value > 1.0) return V3_INVALID_ARG;
    if (IsOption(id)) {
        panic->shown[id].store(value > 0.5 ? 1.0f : 0.0f, std::memory_order_relaxed);
        return V3_OK;
    }
    if (IsMapped(id)) {
        panic->mappedSteps[id - kMappedBase].store(static_cast<uint16_t>(StepOf(id, value)), std::memory_order_relaxed);
        return V3_OK;
    }
    return V3_INVALID_ARG;
}

v3_result V3_API Vst3Panic::SetComponentHandler(void* self, v3_component_handler** handler)
{
    Vst3Panic* panic = From(self);
    if (handler) v3_cpp_obj_ref(handler);
    if (panic->handler) v3_cpp_obj_unref(panic->handler);
    panic->handler = handler;
    return V3_OK;
}

v3_plugin_view** V3_API Vst3Panic::CreateView(void* self, char const* name)
{
    Vst3Panic* panic = From(self);
    if (!name || std::strcmp(name, "editor") != 0) return nullptr;
    if (panic->view) return nullptr;  // one editor per instance
    vq3::View* made = vq3::View::Create(panic);
    if (!made) return nullptr;
    panic->view = made;
    return made->Interface();
}

// ---- IMidiMapping ----

v3_result V3_API Vst3Panic::ControllerAssignment(void*, int32_t bus, int16_t channel, int16_t cc, v3_param_id* id)
{
    if (!id || bus != 0 || channel < 0 || channel >= kChannels || cc < 0 || cc >= kSlots) return V3_FALSE;
    *id = kMappedBase + static_cast<v3_param_id>(channel * kSlots + cc);
    return V3_OK;
}

// ---- Factory ----

v3_result V3_API FactoryQuery(void* self, v3_tuid const iid, void** object)
{
    if (!object) return V3_INVALID_ARG;
    if (iid &&
        (Same(iid, v3_funknown_iid) || Same(iid, v3_plugin_factory_iid) || Same(iid, v3_plugin_factory_2_iid) ||
         Same(iid, v3_plugin_factory_3_iid))) {
        *object = self;
        return V3_OK;
    }
    *object = nullptr;
    return V3_NO_INTERFACE;
}

// The factory lives as long as the library: counting changes nothing.
uint32_t V3_API FactoryRef(void*) { return 1; }
uint32_t V3_API FactoryUnref(void*) { return 1; }

v3_result V3_API FactoryInfo(void*, v3_factory_info* info)
{
    if (!info) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->vendor, sizeof info->vendor, "%s", SProduct::kVendorText);
    std::snprintf(info->url, sizeof info->url, "%s", "https://velvetquench.io");
    std::snprintf(info->email, sizeof info->email, "mailto:%s", SProduct::kSupportAddress);
    info->flags = 0x10;  // unicode
    return V3_OK;
}

int32_t V3_API FactoryCount(void*) { return 1; }

constexpr char const* kCategory = "Audio Module Class";
constexpr char const* kSubCategories = "Fx|Tools";
constexpr char const* kVersion = "1.0.1";
constexpr char const* kSdkVersion = "VST 3.7.0";

v3_result V3_API FactoryClassInfo(void*, int32_t index, v3_class_info* info)
{
    if (!info || index != 0) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->class_id, kClassId, sizeof(v3_tuid));
    info->cardinality = 0x7FFFFFFF;
    std::snprintf(info->category, sizeof info->category, "%s", kCategory);
    std::snprintf(info->name, sizeof info->name, "%s", SProduct::kName);
    return V3_OK;
}

v3_result V3_API FactoryClassInfo2(void*, int32_t index, v3_class_info_2* info)
{
    if (!info || index != 0) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->class_id, kClassId, sizeof(v3_tuid));
    info->cardinality = 0x7FFFFFFF;
    std::snprintf(info->category, sizeof info->category, "%s", kCategory);
    std::snprintf(info->name, sizeof info->name, "%s", SProduct::kName);
    info->class_flags = 0;
    std::snprintf(info->sub_categories, sizeof info->sub_categories, "%s", kSubCategories);
    std::snprintf(info->vendor, sizeof info->vendor, "%s", SProduct::kVendorText);
    std::snprintf(info->version, sizeof info->version, "%s", kVersion);
    std::snprintf(info->sdk_version, sizeof info->sdk_version, "%s", kSdkVersion);
    return V3_OK;
}

v3_result V3_API FactoryClassInfo3(void*, int32_t index, v3_class_info_3* info)
{
    if (!info || index != 0) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->class_id, kClassId, sizeof(v3_tuid));
    info->cardinality = 0x7FFFFFFF;
    std::snprintf(info->category, sizeof info->category, "%s", kCategory);
    vq3::CopyText(info->name, 64, SProduct::kName);
    info->class_flags = 0;
    std::snprintf(info->sub_categories, sizeof info->sub_categories, "%s", kSubCategories);
    vq3::CopyText(info->vendor, 64, SProduct::kVendorText);
    vq3::CopyText(info->version, 64, kVersion);
    vq3::CopyText(info->sdk_version, 64, kSdkVersion);
    return V3_OK;
}

v3_result V3_API FactorySetHostContext(void*, v3_funknown**) { return V3_OK; }

// Host's main thread. The check of the other formats' entries: a computer the
// product runs on. No display is needed until an editor opens.
v3_result V3_API FactoryCreate(void*, v3_tuid const classId, v3_tuid const iid, void** instance)
{
    if (!instance) return V3_INVALID_ARG;
    *instance = nullptr;
    if (!classId || !iid || !Same(classId, kClassId)) return V3_NO_INTERFACE;
    if (!sd.Qualifies(false, false)) {
        vorn::gui::SInfo(LoadRefusalText(LOAD_SYSTEM_NOT_SUPPORTED, "").c_str(), SProduct::kName);
        return V3_FALSE;
    }
    auto* panic = new (std::nothrow) Vst3Panic();
    if (!panic) return V3_NOMEM;
    void* found = panic->Interface(iid);
    if (!found) {
        panic->Unref();
        return V3_NO_INTERFACE;
    }
    *instance = found;  // the one reference the host now holds
    return V3_OK;
}

v3_plugin_factory_cpp const kFactoryTable = {
    {&FactoryQuery, &FactoryRef, &FactoryUnref},
    {&FactoryInfo, &FactoryCount, &FactoryClassInfo, &FactoryCreate},
    {&FactoryClassInfo2},
    {&FactoryClassInfo3, &FactorySetHostContext},
};

struct {
    void const* table;
} const kFactory = {&kFactoryTable};

void FindDirectory()
{
    Dl_info where;
    gDirectory.clear();
    if (dladdr(reinterpret_cast<void*>(&FindDirectory), &where) == 0 || !where.dli_fname) return;
    std::string const whole(where.dli_fname);
    size_t const slash = whole.find_last_of('/');
    if (slash != std::string::npos) gDirectory = whole.substr(0, slash + 1);
}

}  // namespace

extern "C" {

// The factory's interface pointer, in the type hosts declare it with.
__attribute__((visibility("default"))) v3_plugin_factory** GetPluginFactory()
{
    if (gDirectory.empty()) FindDirectory();
    return reinterpret_cast<v3_plugin_factory**>(const_cast<void*>(static_cast<void const*>(&kFactory)));
}

__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    FindDirectory();
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() { return true; }

}  // extern "C"
