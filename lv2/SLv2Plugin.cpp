// The LV2 plug-in: translates the host's ports, atom sequences and state to
// the panic core, and nothing else.
#include "core/SAudioCopy.h"
#include "core/SMidiEvent.h"
#include "core/SPanicCore.h"
#include "core/SPanicRecord.h"
#include "lv2/SLv2Uris.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

using vqlv2::kControlCount;

struct Urids {
    LV2_URID atomSequence;
    LV2_URID atomObject;
    LV2_URID atomBlank;
    LV2_URID atomChunk;
    LV2_URID midiEvent;
    LV2_URID press;
    LV2_URID record;
};

class SLv2Plugin {
public:
    SLv2Plugin(LV2_URID_Map* map, double rate)
        : map(map), restoreWindow(rate >= 1.0 && rate <= 1e6 ? static_cast<uint32_t>(rate) : 48000u)
    {
        urids.atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
        urids.atomObject = map->map(map->handle, LV2_ATOM__Object);
        urids.atomBlank = map->map(map->handle, LV2_ATOM__Blank);
        urids.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
        urids.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
        urids.press = map->map(map->handle, vqlv2::kPressUri);
        urids.record = map->map(map->handle, vqlv2::kRecordUri);
    }

    void Connect(uint32_t port, void* data)
    {
        if (port >= vqlv2::PORT_COUNT) return;
        ports[port] = data;
        uint32_t const control = port - vqlv2::kFirstControlPort;
        if (control < static_cast<uint32_t>(kControlCount))
            controls[control] = data ? static_cast<float const*>(data) : &kNoControl;
    }

    void Activate() { core.Resume(); }
    void Deactivate() { core.Suspend(); }

    // Audio thread: no allocation, lock or system call.
    void Run(uint32_t frames)
    {
        if (restorePending) CountRestore(frames);
        ReadControls();
        int const inputCount = ReadInput(frames);
        // Most blocks carry no MIDI and no burst: nothing for the core to do.
        int count = 0;
        if (inputCount > 0 || core.BurstWaiting())
            count = core.ProcessBlock(input, inputCount, output, OutputRoom(), static_cast<int32_t>(frames),
                                      BURST_AT_FRAME);
        WriteOutput(count);
        // Hosts may give the input and the output one buffer (left alone)
        // and may leave a port unconnected (null: that channel is skipped).
        SAudioCopy::ReplaceTwo(
            static_cast<float const*>(ports[vqlv2::PORT_IN_L]), static_cast<float*>(ports[vqlv2::PORT_OUT_L]),
            static_cast<float const*>(ports[vqlv2::PORT_IN_R]), static_cast<float*>(ports[vqlv2::PORT_OUT_R]), frames);
    }

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        if (!store) return LV2_STATE_ERR_UNKNOWN;
        unsigned char bytes[SPanicRecord::kSize];
        core.SaveRecord(bytes, sizeof bytes);
        return store(handle, urids.record, bytes, sizeof bytes, urids.atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        void const* data = retrieve(handle, urids.record, &size, &type, &flags);
        if (!data) return LV2_STATE_ERR_NO_PROPERTY;
        if (type != urids.atomChunk) {
            std::fprintf(stderr, "Velvetquench: state not restored: the record is not a chunk of bytes\n");
            return LV2_STATE_ERR_BAD_TYPE;
        }
        if (size > INT32_MAX) size = INT32_MAX;
        SRecordLoadResult const result = core.LoadRecord(data, static_cast<int32_t>(size));
        if (result == RECORD_TOO_SHORT) {
            std::fprintf(stderr, "Velvetquench: state not restored: the record has %zu bytes, not %d\n", size,
                         SPanicRecord::kSize);
            return LV2_STATE_ERR_UNKNOWN;
        }
        // Hosts restore the controls with the state; until one of them
        // changes, the record is what counts. Some deliver the restored
        // values a block or more later (queued to their audio thread): the
        // send control then reaching the record's value is that value
        // arriving, not a press.
        restoredSend.store(core.Record().Byte(SPanicRecord::kSendByte) != 0, std::memory_order_relaxed);
        adoptControls.store(true, std::memory_order_release);
        if (result == RECORD_FROM_NEWER_VERSION) {
            char text[256];
            SPanicCore::NewerVersionWarning(text, sizeof text, "state");
            std::fprintf(stderr, "Velvetquench: %s\n", text);
        }
        return LV2_STATE_SUCCESS;
    }

private:
    // Where an unconnected control points: a value that is never read as a change.
    static constexpr float kNoControl = __builtin_nanf("");

    // Control changes are seen at the start of the block (frame 0). The send
    // control fires on its own change from off to on, whatever a press or a
    // loaded state did to the core's send setting since.
    void ReadControls()
    {
        // A plain load first: an exchange in every block costs more than the rest of this.
        bool const adopt =
            adoptControls.load(std::memory_order_acquire) && adoptControls.exchange(false, std::memory_order_acq_rel);
        // The values as they were in the last block (bit for bit) change
        // nothing: the controls rarely move, and this is all most blocks do.
        // Written out: a loop here costs an empty block a nanosecond or two.
        static_assert(kControlCount == 8, "one load per control");
        uint32_t bits[kControlCount];
        std::memcpy(&bits[0], controls[0], sizeof bits[0]);
        std::memcpy(&bits[1], controls[1], sizeof bits[1]);
        std::memcpy(&bits[2], controls[2], sizeof bits[2]);
        std::memcpy(&bits[3], controls[3], sizeof bits[3]);
        std::memcpy(&bits[4], controls[4], sizeof bits[4]);
        std::memcpy(&bits[5], controls[5], sizeof bits[5]);
        std::memcpy(&bits[6], controls[6], sizeof bits[6]);
        std::memcpy(&bits[7], controls[7], sizeof bits[7]);
        uint32_t const differ = (bits[0] ^ lastBits[0]) | (bits[1] ^ lastBits[1]) | (bits[2] ^ lastBits[2]) |
            (bits[3] ^ lastBits[3]) | (bits[4] ^ lastBits[4]) | (bits[5] ^ lastBits[5]) | (bits[6] ^ lastBits[6]) |
            (bits[7] ^ lastBits[7]);
        if (differ == 0 && !adopt) return;
        if (adopt) {
            restorePending = true;
            restoreFramesLeft = restoreWindow;
            restoredSendOn = restoredSend.load(std::memory_order_relaxed);
        }
        ApplyControls(bits, adopt);
    }

    // The restored values come within a second, or not at all: after that a
    // change of the send control is the user's again.
    __attribute__((noinline)) void CountRestore(uint32_t frames)
    {
        if (frames < restoreFramesLeft) {
            restoreFramesLeft -= frames;
            return;
        }
        restoreFramesLeft = 0;
        restorePending = false;
    }

    // Out of line: most blocks never come here.
    __attribute__((noinline)) void ApplyControls(uint32_t const* bits, bool adopt)
    {
        std::memcpy(lastBits, bits, sizeof lastBits);
        for (int i = 0; i < kControlCount; ++i) {
            float value;
            std::memcpy(&value, &bits[i], sizeof value);
            if (!std::isfinite(value)) continue;
            bool const on = value > 0.5f;
            if (seen[i] && on == last[i] && !adopt) continue;
            bool const first = !seen[i];
            seen[i] = true;
            last[i] = on;
            if (adopt) continue;
            if (i != SPanicCore::kSendParameter) {
                core.SetParameter(i, on ? 1.0f : 0.0f);
            } else if (first) {
                // A control already on when the plug-in starts is no change.
                core.Record().SetByte(SPanicRecord::kSendByte, on ? 1 : 0);
            } else {
                // The first change after a restore that reaches the restored
                // value is that value arriving; any other change is the user's.
                bool const arriving = restorePending && on == restoredSendOn;
                restorePending = false;
                if (arriving) continue;
                if (on) core.SetParameter(SPanicCore::kSendParameter, 0.0f);
                core.SetParameter(SPanicCore::kSendParameter, on ? 1.0f : 0.0f, 0);
            }
        }
    }

    // One burst at the press's frame; the send setting is left as the control has it.
    void Press(int32_t frame)
    {
        core.SetParameter(SPanicCore::kSendParameter, 0.0f);
        core.SetParameter(SPanicCore::kSendParameter, 1.0f, frame);
        core.SetParameter(SPanicCore::kSendParameter, last[SPanicCore::kSendParameter] ? 1.0f : 0.0f);
    }

    // The MIDI of the input sequence, in order, into the core's event list;
    // presses fire their bursts. Frames outside the block or running backwards
    // are pulled into the block and into order: the output must be a valid
    // sequence whatever came in. Events that do not fit inside the sequence
    // end the reading.
    int ReadInput(uint32_t frames)
    {
        auto const* sequence = static_cast<LV2_Atom_Sequence const*>(ports[vqlv2::PORT_MIDI_IN]);
        if (!sequence || sequence->atom.type != urids.atomSequence ||
            sequence->atom.size <= sizeof(LV2_Atom_Sequence_Body))
            return 0;
        return ReadEvents(sequence, frames);
    }

    // Out of line: a block without events keeps a short path.
    __attribute__((noinline)) int ReadEvents(LV2_Atom_Sequence const* sequence, uint32_t frames)
    {
        int32_t const lastFrame = frames > 0 ? static_cast<int32_t>(frames - 1) : 0;
        auto const* end = reinterpret_cast<uint8_t const*>(&sequence->body) + sequence->atom.size;
        int count = 0;
        int32_t floor = 0;
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            auto const* body = reinterpret_cast<uint8_t const*>(event + 1);
            if (body > end || event->body.size > static_cast<size_t>(end - body)) break;
            int64_t frame = event->time.frames;
            if (frame > lastFrame) frame = lastFrame;
            if (frame < floor) frame = floor;
            floor = static_cast<int32_t>(frame);
            if (event->body.type == urids.midiEvent) {
                if (count < SPanicCore::kMaxBlockEvents &&
                    SMidiEvent::Make(body, event->body.size, floor, input[count]))
                    ++count;
            } else if ((event->body.type == urids.atomObject || event->body.type == urids.atomBlank) &&
                       event->body.size >= sizeof(LV2_Atom_Object_Body)) {
                auto const* object = reinterpret_cast<LV2_Atom_Object_Body const*>(body);
                if (object->otype == urids.press) Press(floor);
            }
        }
        return count;
    }

    static constexpr uint32_t kEventSize = sizeof(LV2_Atom_Event) + 8;  // a MIDI message padded to 8 bytes

    // How many events the host's output buffer has room for (its atom's size
    // on the way in is the capacity), so that what does not fit of a burst
    // waits for the next block. Without an output nothing can be kept for it.
    int OutputRoom() const
    {
        auto const* sequence = static_cast<LV2_Atom_Sequence const*>(ports[vqlv2::PORT_MIDI_OUT]);
        if (!sequence) return SPanicCore::kMaxBlockEvents;
        uint32_t const capacity = sequence->atom.size;
        if (capacity < sizeof(LV2_Atom_Sequence_Body)) return 0;
        uint32_t const room = (capacity - sizeof(LV2_Atom_Sequence_Body)) / kEventSize;
        return room < static_cast<uint32_t>(SPanicCore::kMaxBlockEvents) ? static_cast<int>(room)
                                                                         : SPanicCore::kMaxBlockEvents;
    }

    // The events as a sequence of 3-byte MIDI atoms. Written directly rather
    // than through the forge: every event has the same 24-byte layout, and
    // the room is checked once for the whole block.
    void WriteOutput(int count)
    {
        auto* sequence = static_cast<LV2_Atom_Sequence*>(ports[vqlv2::PORT_MIDI_OUT]);
        if (!sequence) return;
        uint32_t const capacity = sequence->atom.size;
        if (count == 0 && capacity >= sizeof(LV2_Atom_Sequence_Body)) {
            // The empty sequence most blocks send.
            sequence->atom.type = urids.atomSequence;
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            return;
        }
        WriteEvents(sequence, count);
    }

    __attribute__((noinline)) void WriteEvents(LV2_Atom_Sequence* sequence, int count)
    {
        uint32_t const capacity = sequence->atom.size;
        if (capacity < sizeof(LV2_Atom_Sequence_Body)) {
            // No room even for an empty sequence: the host gets an empty atom.
            sequence->atom.type = 0;
            sequence->atom.size = 0;
            return;
        }
        uint32_t const room = (capacity - sizeof(LV2_Atom_Sequence_Body)) / kEventSize;
        if (static_cast<uint32_t>(count) > room) count = static_cast<int>(room);
        sequence->atom.type = urids.atomSequence;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        auto* at = reinterpret_cast<uint8_t*>(sequence + 1);
        for (int i = 0; i < count; ++i) {
            SMidiEvent const& event = output[i];
            // Stores only, field by field: a record put together on the stack
            // and copied out costs a stalled load per event.
            auto* header = reinterpret_cast<LV2_Atom_Event*>(at);
            header->time.frames = event.frame;
            header->body.size = event.size;
            header->body.type = urids.midiEvent;
            uint8_t* body = at + sizeof(LV2_Atom_Event);
            std::memset(body, 0, 8);
            body[0] = event.bytes[0];
            body[1] = event.bytes[1];
            body[2] = event.bytes[2];
            at += kEventSize;
        }
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + static_cast<uint32_t>(count) * kEventSize;
    }

    LV2_URID_Map* map;
    Urids urids{};
    void* ports[vqlv2::PORT_COUNT] = {};
    float const* controls[kControlCount] = {&kNoControl, &kNoControl, &kNoControl, &kNoControl,
                                            &kNoControl, &kNoControl, &kNoControl, &kNoControl};
    // Bits of a NaN no control reads as a change: the first block with a
    // value of its own takes it.
    uint32_t lastBits[kControlCount] = {0x7FC00000u, 0x7FC00000u, 0x7FC00000u, 0x7FC00000u,
                                        0x7FC00000u, 0x7FC00000u, 0x7FC00000u, 0x7FC00000u};
    bool seen[kControlCount] = {};
    bool last[kControlCount] = {};
    std::atomic<bool> adoptControls{false};
    std::atomic<bool> restoredSend{false};  // the restored record's send setting, published by adoptControls
    // Audio thread: a restore was adopted and the send control has not
    // changed since, for at most restoreWindow frames (a second).
    bool restorePending = false;
    bool restoredSendOn = false;
    uint32_t restoreFramesLeft = 0;
    uint32_t const restoreWindow;
    SPanicCore core;
    SMidiEvent input[SPanicCore::kMaxBlockEvents];
    SMidiEvent output[SPanicCore::kMaxBlockEvents];
};

SLv2Plugin* Self(LV2_Handle handle) { return static_cast<SLv2Plugin*>(handle); }

LV2_Handle Instantiate(LV2_Descriptor const*, double rate, char const*, LV2_Feature const* const* features)
{
    LV2_URID_Map* map = nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (!map) {
        std::fprintf(stderr, "Velvetquench: the host offers no URID map (%s); not instantiated\n", LV2_URID__map);
        return nullptr;
    }
    return new (std::nothrow) SLv2Plugin(map, rate);
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) { Self(handle)->Connect(port, data); }
void Activate(LV2_Handle handle) { Self(handle)->Activate(); }
void Run(LV2_Handle handle, uint32_t frames) { Self(handle)->Run(frames); }
void Deactivate(LV2_Handle handle) { Self(handle)->Deactivate(); }
void Cleanup(LV2_Handle handle) { delete Self(handle); }

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      LV2_Feature const* const*)
{
    return Self(handle)->Save(store, state);
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         LV2_Feature const* const*)
{
    return Self(handle)->Restore(retrieve, state);
}

LV2_State_Interface const kStateInterface = {Save, Restore};

void const* ExtensionData(char const* uri)
{
    if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
    return nullptr;
}

LV2_Descriptor const kDescriptor = {
    vqlv2::kPluginUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) LV2_Descriptor const* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
