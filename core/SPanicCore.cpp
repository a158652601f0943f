#include "core/SPanicCore.h"

#include "core/SProduct.h"

#include <cstdio>
#include <cstring>

namespace {

char const* const kParameterNames[SPanicCore::kParameterCount] = {
    "OP: All Notes Off",
    "OP: All Sounds Off",
    "OP: Pitchbend Reset",
    "AC: Send Data",
};

int const kRecordBytes[SPanicCore::kParameterCount] = {
    SPanicRecord::kNotesByte,
    SPanicRecord::kSoundsByte,
    SPanicRecord::kPitchByte,
    SPanicRecord::kSendByte,
};

bool IsParameter(int index) { return index >= 0 && index < SPanicCore::kParameterCount; }

bool Forwardable(SMidiEvent const& event) { return event.size >= 1 && event.size <= SMidiEvent::kMaxBytes; }

}  // namespace

SPanicCore::SPanicCore(SIPanicListener* listener) : listener(listener) {}

// ---- Settings (any thread) ----

float SPanicCore::Parameter(int index) const
{
    if (!IsParameter(index)) return 0.0f;
    return record.Byte(kRecordBytes[index]) ? 1.0f : 0.0f;
}

char const* SPanicCore::ParameterName(int index) { return IsParameter(index) ? kParameterNames[index] : nullptr; }

char const* SPanicCore::ParameterDisplay(int index) const
{
    if (!IsParameter(index)) return nullptr;
    return Parameter(index) > 0.5f ? "On" : "Off";
}

bool SPanicCore::SetParameter(int index, float value, int32_t frame)
{
    // The negated test also refuses NaN.
    if (!IsParameter(index) || !(value >= 0.0f && value <= 1.0f)) return false;
    bool const on = value > 0.5f;
    // Any non-zero byte is on, whatever a loaded record put there. The
    // exchange only happens on a real change, so two threads switching the
    // send setting on at once fire one burst between them.
    if (!record.ChangeState(kRecordBytes[index], on)) return false;
    if (listener) listener->ParameterChanged(index, on);
    return index == kSendParameter && on && QueueBurst(frame);
}

bool SPanicCore::QueueBurst(int32_t frame)
{
    bool const notes = record.Byte(SPanicRecord::kNotesByte) != 0;
    bool const sounds = record.Byte(SPanicRecord::kSoundsByte) != 0;
    bool const pitch = record.Byte(SPanicRecord::kPitchByte) != 0;
    struct Message {
        bool wanted;
        uint8_t status, data1, data2;
    };
    Message const messages[] = {
        {notes, 0xB0, 0x7B, 0x00},  // All Notes Off
        {sounds, 0xB0, 0x78, 0x00},  // All Sounds Off
        {pitch, 0xE0, 0x00, 0x40},  // pitch bend to the centre
    };
    Message wanted[3];
    int kinds = 0;
    for (Message const& message : messages)
        if (message.wanted) wanted[kinds++] = message;
    // One unit, so that the audio thread takes all of a burst or none of it
    // (a block without room for all of it sends the rest in the next); a
    // full queue keeps the leading events that fit and drops the rest. The
    // events are made in their slots: one copy of a record written byte by
    // byte would be read back whole, which stalls the processor.
    bool const queued = panicQueue.PushMade(kinds * kBurstChannels, [&](int i, SMidiEvent& event) {
        Message const& message = wanted[i / kBurstChannels];
        event.frame = frame;
        event.tag = SMidiEvent::kBurstTag;
        event.size = 3;
        event.bytes[0] = static_cast<uint8_t>(message.status + i % kBurstChannels);
        event.bytes[1] = message.data1;
        event.bytes[2] = message.data2;
    }) > 0;
    // Flagged once published whole (see TakeQueued).
    if (queued) burstPosted.store(true, std::memory_order_release);
    return queued;
}

// ---- Processing (audio thread) ----

void SPanicCore::TakeQueued()
{
    // Cleared before the queue is read, so that a burst flagged from now on
    // keeps the flag for the next block; taken with the flag, so that a burst
    // flagged before is seen whole here. Bounded, so that busy fillers cannot
    // keep the audio thread here; what stays in the queue waits its turn.
    burstPosted.exchange(false, std::memory_order_acquire);
    uint32_t const free = static_cast<uint32_t>(kPendingSize) - (pendingWrite - pendingRead);
    uint32_t const most = free < static_cast<uint32_t>(kPanicQueueSize) ? free : kPanicQueueSize;
    for (uint32_t taken = 0; taken < most && panicQueue.Pop(pending[pendingWrite & kPendingMask]); ++taken)
        ++pendingWrite;
}

int SPanicCore::ProcessBlock(SMidiEvent const* input, int inputCount, SMidiEvent* output, int outputCapacity,
                             int32_t blockFrames, SBurstPlacement placement, int besides)
{
    lastCarried = 0;
    if (IsSuspended()) return 0;
    if (!input) inputCount = 0;
    int const room = !output || outputCapacity < 0 ? 0
        : outputCapacity < kMaxBlockEvents         ? outputCapacity
                                                   : kMaxBlockEvents;
    // Most blocks with events have no burst to send: they only forward. A
    // burst still being posted is flagged once it is whole, for the next block.
    if (pendingWrite == pendingRead && !burstPosted.load(std::memory_order_acquire)) {
        int written = 0;
        for (int in = 0; in < inputCount && written < room; ++in)
            if (Forwardable(input[in])) output[written++] = input[in];
        return written;
    }
    // The host's events come first in the count: the burst never pushes one
    // out. What the block has no room for stays pending, in order.
    int hostCount = 0;
    for (int in = 0; in < inputCount && hostCount < room; ++in)
        hostCount += Forwardable(input[in]);
    int const share = kMaxBlockEvents - (besides > 0 ? besides : 0);
    int budget = (share < room ? share : room) - hostCount;
    // A block without frames has no frame to put a burst at (BURST_AT_FRAME):
    // it waits for one that has.
    if (budget < 0 || (placement == BURST_AT_FRAME && blockFrames <= 0)) budget = 0;

    // What earlier blocks had no room for leaves first, at the block's start.
    int const carried = static_cast<int>(pendingWrite - pendingRead);
    TakeQueued();
    int written = 0;
    int const carriedOut = carried < budget ? carried : budget;
    for (; written < carriedOut; ++written) {
        output[written] = pending[pendingRead++ & kPendingMask];
        output[written].frame = 0;
    }
    lastCarried = carriedOut;
    // A burst made since goes out only behind every carried event.
    int const fresh = static_cast<int>(pendingWrite - pendingRead);
    int const freshOut = carriedOut < carried ? 0 : fresh < budget - carriedOut ? fresh : budget - carriedOut;

    if (placement == BURST_AFTER_INPUT) {
        // The burst takes the frame of the latest event forwarded (0 when
        // none), so that a list going forward in time still does after it.
        int32_t latest = 0;
        for (int in = 0, forwarded = 0; in < inputCount && forwarded < hostCount; ++in) {
            if (!Forwardable(input[in])) continue;
            if (input[in].frame > latest) latest = input[in].frame;
            output[written++] = input[in];
            ++forwarded;
        }
        for (int i = 0; i < freshOut; ++i, ++written) {
            output[written] = pending[pendingRead++ & kPendingMask];
            output[written].frame = latest;
        }
    } else {
        // At its frame, held within the block and never before an earlier
        // burst event, after the input of the same frame.
        int32_t const last = blockFrames > 0 ? blockFrames - 1 : 0;
        int32_t floor = 0;
        int burst = 0;
        int in = 0;
        int forwarded = 0;
        while (forwarded < hostCount || burst < freshOut) {
            if (burst < freshOut) {
                SMidiEvent const& next = pending[pendingRead & kPendingMask];
                int32_t frame = next.frame > last ? last : next.frame;
                if (frame < floor) frame = floor;
                if (forwarded >= hostCount || frame < input[in].frame) {
                    output[written] = next;
                    output[written++].frame = floor = frame;
                    ++pendingRead;
                    ++burst;
                    continue;
                }
            }
            if (Forwardable(input[in])) {
                output[written++] = input[in];
                ++forwarded;
            }
            ++in;
        }
    }
    if (pendingWrite != pendingRead || panicQueue.Ready()) burstPosted.store(true, std::memory_order_relaxed);
    return written;
}

// ---- The record (state thread) ----

int SPanicCore::SaveRecord(void* data, size_t size) const
{
    if (!data || size < static_cast<size_t>(SPanicRecord::kSize)) return 0;
    std::memcpy(data, record.Data(), SPanicRecord::kSize);
    return SPanicRecord::kSize;
}

SRecordLoadResult SPanicCore::LoadRecord(void const* data, int32_t byteSize)
{
    SRecordLoadResult const result = record.Load(data, byteSize);
    if (result != RECORD_TOO_SHORT && listener) listener->RecordChanged();
    return result;
}

void SPanicCore::NewerVersionWarning(char* text, size_t size, char const* what)
{
    if (!text || size == 0) return;
    // The version is printed by hand so that a host's numeric locale cannot
    // turn "1.01" into "1,01".
    std::snprintf(text, size,
                  "Failed to load %s\n(Reason: Saved with newer version\nThis version = %d.%02d\n"
                  "Some settings will be lost !)",
                  what, SProduct::kVendorVersion / 100, SProduct::kVendorVersion % 100);
}

void SPanicCore::SetName(char const* name)
{
    record.SetName(name);
    if (listener) listener->RecordChanged();
}
