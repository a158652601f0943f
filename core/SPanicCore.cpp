#include "core/SPanicCore.h"

#include "core/SProduct.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

char const* const kParameterNames[SPanicCore::kParameterCount] = {
    "OP: All Notes Off", "OP: All Sounds Off", "OP: Pitchbend Reset", "AC: Send Data",
    "OP: Pedals Off",    "OP: Note-Offs",      "OP: Controllers",     "OP: Expand Panics",
};

int const kRecordBytes[SPanicCore::kParameterCount] = {
    SPanicRecord::kNotesByte,  SPanicRecord::kSoundsByte,   SPanicRecord::kPitchByte,       SPanicRecord::kSendByte,
    SPanicRecord::kPedalsByte, SPanicRecord::kNoteOffsByte, SPanicRecord::kControllersByte, SPanicRecord::kExpandByte,
};

// What Pedals Off releases, in the order it goes: sustain, sostenuto, soft.
uint8_t const kPedals[3] = {0x40, 0x42, 0x45};

// A pending entry of no size stands for owed events; its first byte says
// whether reaching it makes the notes sounding owed, or only lets out what
// an expanded host panic had no room for.
constexpr uint8_t kSoundingEntry = 0;
constexpr uint8_t kDrainEntry = 1;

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
    auto const on = [this](int byte) { return record.Byte(byte) != 0; };
    struct Part {
        bool wanted;
        int count;  // 16: once on each channel; 1: a note-off entry
        uint8_t size, status, data1, data2;
    };
    Part const parts[] = {
        {on(SPanicRecord::kPedalsByte), kBurstChannels, 3, 0xB0, kPedals[0], 0x00},
        {on(SPanicRecord::kPedalsByte), kBurstChannels, 3, 0xB0, kPedals[1], 0x00},
        {on(SPanicRecord::kPedalsByte), kBurstChannels, 3, 0xB0, kPedals[2], 0x00},
        {on(SPanicRecord::kNoteOffsByte), 1, 0, kSoundingEntry, 0x00, 0x00},
        {on(SPanicRecord::kNotesByte), kBurstChannels, 3, 0xB0, 0x7B, 0x00},  // All Notes Off
        {on(SPanicRecord::kSoundsByte), kBurstChannels, 3, 0xB0, 0x78, 0x00},  // All Sounds Off
        {on(SPanicRecord::kPitchByte), kBurstChannels, 3, 0xE0, 0x00, 0x40},  // pitch bend to the centre
        {on(SPanicRecord::kControllersByte), kBurstChannels, 3, 0xB0, 0x01, 0x00},  // modulation wheel
        {on(SPanicRecord::kControllersByte), kBurstChannels, 2, 0xD0, 0x00, 0x00},  // channel pressure
    };
    Part wanted[sizeof parts / sizeof parts[0]];
    int kinds = 0;
    int total = 0;
    for (Part const& part : parts)
        if (part.wanted) {
            wanted[kinds++] = part;
            total += part.count;
        }
    // One unit, so that the audio thread takes all of a burst or none of it
    // (a block without room for all of it sends the rest in the next); a
    // full queue keeps the leading events that fit and drops the rest. The
    // events are made in their slots: one copy of a record written byte by
    // byte would be read back whole, which stalls the processor.
    // Called for i = 0, 1, 2... in turn: the part and the place in it follow along.
    int kind = 0;
    int start = 0;
    bool const queued = panicQueue.PushMade(total, [&](int i, SMidiEvent& event) {
        if (i - start >= wanted[kind].count) start += wanted[kind++].count;
        i -= start;
        Part const& part = wanted[kind];
        event.frame = frame;
        event.tag = SMidiEvent::kBurstTag;
        event.size = part.size;
        event.bytes[0] = static_cast<uint8_t>(part.size ? part.status + i : part.status);
        event.bytes[1] = part.data1;
        event.bytes[2] = part.data2;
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

int SPanicCore::DrainOwed(SMidiEvent* output, int room, int32_t frame)
{
    int written = 0;
    for (; owedPedals && written < room; owedPedals &= owedPedals - 1) {
        int const bit = __builtin_ctzll(owedPedals);
        SMidiEvent& event = output[written++];
        event.frame = frame;
        event.tag = SMidiEvent::kBurstTag;
        event.size = 3;
        event.bytes[0] = static_cast<uint8_t>(0xB0 + bit / 3);
        event.bytes[1] = kPedals[bit % 3];
        event.bytes[2] = 0;
    }
    return written + owed.Drain(output + written, room - written, frame, SMidiEvent::kBurstTag);
}

int SPanicCore::EmitBurst(SMidiEvent* output, int room, uint32_t end, int32_t frame, bool group)
{
    int written = 0;
    int32_t const made = pendingRead != end ? pending[pendingRead & kPendingMask].frame : 0;
    while (written < room && pendingRead != end) {
        // A run of made events, up to the ring's end, copied in one loop.
        uint32_t const at = pendingRead & kPendingMask;
        uint32_t most = end - pendingRead;
        if (most > kPendingSize - at) most = kPendingSize - at;
        if (most > static_cast<uint32_t>(room - written)) most = static_cast<uint32_t>(room - written);
        SMidiEvent const* const from = pending + at;
        SMidiEvent* const to = output + written;
        uint32_t copied = 0;
        for (; copied < most && from[copied].size != 0 && (!group || from[copied].frame == made); ++copied) {
            to[copied] = from[copied];
            to[copied].frame = frame;
        }
        written += static_cast<int>(copied);
        pendingRead += copied;
        if (copied > 0) continue;
        SMidiEvent const& head = pending[pendingRead & kPendingMask];
        if (group && head.frame != made) break;
        if (!entryOpen) {
            if (head.bytes[0] == kSoundingEntry) sounding.MoveAllTo(owed);
            entryOpen = true;
        }
        written += DrainOwed(output + written, room - written, frame);
        if (owedPedals || !owed.Empty()) break;
        entryOpen = false;
        if (head.bytes[0] == kDrainEntry) drainQueued = false;
        ++pendingRead;
    }
    return written;
}

void SPanicCore::QueueDrain(int32_t frame)
{
    if (drainQueued || pendingWrite - pendingRead >= static_cast<uint32_t>(kPendingSize)) return;
    SMidiEvent& entry = pending[pendingWrite++ & kPendingMask];
    entry = SMidiEvent{frame, SMidiEvent::kBurstTag, 0, {kDrainEntry, 0, 0}};
    drainQueued = true;
}

int SPanicCore::Expand(int channel, int32_t frame, SMidiEvent* output, int room)
{
    if (record.Byte(SPanicRecord::kPedalsByte)) owedPedals |= uint64_t{7} << (3 * channel);
    sounding.MoveChannelTo(owed, channel);
    // Owed events of a burst still leaving go here too: they are due anyway.
    int const written = DrainOwed(output, room, frame);
    if (owedPedals || !owed.Empty()) QueueDrain(frame);
    return written;
}

namespace {

bool IsHostPanic(SMidiEvent const& event)
{
    return event.size == 3 && (event.bytes[0] & 0xF0) == 0xB0 && (event.bytes[1] == 0x7B || event.bytes[1] == 0x78);
}

}  // namespace

int SPanicCore::ProcessBlock(SMidiEvent const* input, int inputCount, SMidiEvent* output, int outputCapacity,
                             int32_t blockFrames, SBurstPlacement placement, int besides, SNoteEvent const* notes,
                             int noteCount)
{
    lastCarried = 0;
    lastMovedInput = false;
    if (IsSuspended()) return 0;
    if (!input) inputCount = 0;
    int const room = !output || outputCapacity < 0 ? 0
        : outputCapacity < kMaxBlockEvents         ? outputCapacity
                                                   : kMaxBlockEvents;
    // Most blocks with events have no burst to send, nothing owed, no host
    // panic to expand and no notes of the adapter's own among them: they only
    // forward, and track the notes they forward. A burst still being posted is
    // flagged once it is whole, for the next block.
    if (pendingWrite == pendingRead && !burstPosted.load(std::memory_order_acquire) && !owedPedals && owed.Empty() &&
        !record.Byte(SPanicRecord::kExpandByte) && (!notes || noteCount <= 0)) {
        int written = 0;
        int in = 0;
        for (; in < inputCount && written < room; ++in)
            if (Forwardable(input[in])) output[written++] = input[in];
        sounding.FollowAll(input, in);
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
    bool const expand = record.Byte(SPanicRecord::kExpandByte) != 0;

    // What earlier blocks had no room for leaves first, at the block's start.
    uint32_t const carriedEnd = pendingWrite;
    TakeQueued();
    if (owedPedals || !owed.Empty()) QueueDrain(0);
    int written = EmitBurst(output, budget, carriedEnd, 0, false);
    lastCarried = written;
    lastMovedInput = written > 0;
    budget -= written;
    // A burst made since goes out only behind every carried event.
    if (pendingRead != carriedEnd) budget = 0;
    // The notes forwarded are tracked in runs, apart from the copy, which
    // stays as short as it was: up to an event before a burst or an
    // expanded host panic is placed, and to the last one forwarded at the end.
    // The adapter's own notes go in among them where they leave: before the
    // input event after them, and before a burst of their frame or later.
    int tracked = 0;
    int nextNote = 0;
    if (!notes) noteCount = 0;
    auto const track = [&](int upTo, int32_t frame) {
        for (; nextNote < noteCount && notes[nextNote].before <= upTo && notes[nextNote].frame <= frame; ++nextNote) {
            int const at = notes[nextNote].before;
            if (at > tracked) {
                sounding.FollowAll(input + tracked, at - tracked);
                tracked = at;
            }
            sounding.FollowNote(notes[nextNote]);
        }
        if (upTo <= tracked) return;
        sounding.FollowAll(input + tracked, upTo - tracked);
        tracked = upTo;
    };
    int32_t const kAnyFrame = INT32_MAX;
    // A forwarded event, after what an expanded host panic sends before it.
    auto const forward = [&](int in) {
        SMidiEvent const& event = input[in];
        if (expand && IsHostPanic(event)) {
            track(in, event.frame);
            int const made = Expand(event.bytes[0] & 0x0F, event.frame, output + written, budget);
            written += made;
            budget -= made;
            if (made > 0) lastMovedInput = true;
        }
        output[written++] = event;
    };

    if (placement == BURST_AFTER_INPUT) {
        // The burst takes the frame of the latest event forwarded (0 when
        // none), so that a list going forward in time still does after it.
        int32_t latest = 0;
        int in = 0;
        for (int forwarded = 0; in < inputCount && forwarded < hostCount; ++in) {
            if (!Forwardable(input[in])) continue;
            if (input[in].frame > latest) latest = input[in].frame;
            forward(in);
            ++forwarded;
        }
        track(in, kAnyFrame);
        written += EmitBurst(output + written, budget, pendingWrite, latest, false);
    } else {
        // At its frame, held within the block and never before an earlier
        // burst event, after the input of the same frame. An entry is read
        // only once it is its turn, so that note-offs cover the notes
        // forwarded before them.
        int32_t const last = blockFrames > 0 ? blockFrames - 1 : 0;
        int32_t floor = 0;
        int in = 0;
        int forwarded = 0;
        for (;;) {
            bool const burstLeft = budget > 0 && pendingRead != pendingWrite;
            if (forwarded >= hostCount && !burstLeft) break;
            if (burstLeft) {
                int32_t frame = pending[pendingRead & kPendingMask].frame;
                if (frame > last) frame = last;
                if (frame < floor) frame = floor;
                if (forwarded >= hostCount || frame < input[in].frame) {
                    // The events made with one frame go together.
                    track(in, frame);
                    int const made = EmitBurst(output + written, budget, pendingWrite, frame, true);
                    written += made;
                    budget -= made;
                    if (made > 0 && forwarded < hostCount) lastMovedInput = true;
                    floor = frame;
                    continue;
                }
            }
            if (Forwardable(input[in])) {
                forward(in);
                ++forwarded;
            }
            ++in;
        }
        track(in, kAnyFrame);
    }
    for (; nextNote < noteCount; ++nextNote)
        sounding.FollowNote(notes[nextNote]);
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
