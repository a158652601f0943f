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
    // One unit, so that a block never carries half a burst; a full queue
    // keeps the leading events that fit and drops the rest silently. The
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
    // Flagged once published whole (see TakeBurst).
    if (queued) burstPosted.store(true, std::memory_order_release);
    return queued;
}

// ---- Processing (audio thread) ----

int SPanicCore::TakeBurst(SMidiEvent* into, int room)
{
    // Cleared before the queue is read, so that a burst flagged from now on
    // keeps the flag for the next block; taken with the flag, so that a burst
    // flagged before is seen whole here.
    burstPosted.exchange(false, std::memory_order_acquire);
    int count = 0;
    while (count < room && panicQueue.Pop(into[count]))
        ++count;
    if (count < room) return count;  // the queue had no more (ending earlier would lose a burst come meanwhile)
    // The block is full: what is left is dropped, so that no burst waits half
    // behind; bounded, so that busy fillers cannot keep the audio thread here.
    SMidiEvent dropped;
    for (int i = count; i < kPanicQueueSize && panicQueue.Pop(dropped); ++i) {}
    if (panicQueue.Ready()) burstPosted.store(true, std::memory_order_relaxed);  // busy fillers outran the bound
    return count;
}

int SPanicCore::ProcessBlock(SMidiEvent const* input, int inputCount, SMidiEvent* output, int outputCapacity,
                             int32_t blockFrames, SBurstPlacement placement)
{
    if (IsSuspended()) return 0;
    if (!input) inputCount = 0;
    int const room = !output || outputCapacity < 0 ? 0
        : outputCapacity < kMaxBlockEvents         ? outputCapacity
                                                   : kMaxBlockEvents;
    int written = 0;
    if (placement == BURST_AFTER_INPUT) {
        // The burst takes the frame of the latest event forwarded (0 when
        // none), so that a list going forward in time still does after it.
        int32_t latest = 0;
        for (int in = 0; in < inputCount && written < room; ++in) {
            if (!Forwardable(input[in])) continue;
            if (input[in].frame > latest) latest = input[in].frame;
            output[written++] = input[in];
        }
        int const burstCount = TakeBurst(output + written, room - written);
        for (int i = 0; i < burstCount; ++i)
            output[written + i].frame = latest;
        return written + burstCount;
    }
    int const burstCount = TakeBurst(burstScratch, kPanicQueueSize);
    int32_t const last = blockFrames > 0 ? blockFrames - 1 : 0;
    int32_t floor = 0;
    for (int i = 0; i < burstCount; ++i) {
        int32_t frame = burstScratch[i].frame;
        if (frame > last) frame = last;
        if (frame < floor) frame = floor;
        burstScratch[i].frame = floor = frame;
    }
    int in = 0;
    int burst = 0;
    while (written < room && (in < inputCount || burst < burstCount)) {
        if (burst < burstCount && (in >= inputCount || burstScratch[burst].frame < input[in].frame)) {
            output[written++] = burstScratch[burst++];
            continue;
        }
        if (Forwardable(input[in])) output[written++] = input[in];
        ++in;
    }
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
