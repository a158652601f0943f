// The panic itself, in no plug-in format's types: the four settings and the
// record they live in, the send decision, the burst and the queue it waits
// in, and the rules of the MIDI path. One object per plug-in instance; a
// format adapter translates its host's calls to these and nothing else.
//
// Settings (index, name, record byte, value of a fresh record):
//   0 "OP: All Notes Off"    48 on
//   1 "OP: All Sounds Off"   51 off
//   2 "OP: Pitchbend Reset"  49 on
//   3 "AC: Send Data"        50 off
//   4 "OP: Pedals Off"       52 off
//   5 "OP: Note-Offs"        53 off
//   6 "OP: Controllers"      54 off
//   7 "OP: Expand Panics"    55 off
// A change of the send setting from off to on fires one burst, each part
// only when its option is on, each message on channels 0 to 15 in turn:
// pedals off (B0+ch 40 00, B0+ch 42 00, B0+ch 45 00); a note-off (80+ch kk
// 00) for every note forwarded and not released when the burst reaches its
// place in the output (a key struck twice unreleased gets two), after which
// no note is tracked; All Notes Off (B0+ch 7B 00); All Sounds Off (B0+ch 78
// 00); pitch bend centre (E0+ch 00 40); controllers (B0+ch 01 00, then
// channel pressure D0+ch 00). Expand Panics: an All Notes Off or All Sound
// Off from the host is forwarded after its channel's pedals off (with that
// option) and the note-offs of its channel's tracked notes, at its frame.
#pragma once

#include "core/SConcurrentFifo.h"
#include "core/SIPanicListener.h"
#include "core/SMidiEvent.h"
#include "core/SNoteTracker.h"
#include "core/SPanicRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Where a block's burst goes among the block's forwarded events.
enum SBurstPlacement {
    // After every forwarded event, at the frame of the latest of them (0 when
    // none): the order of a list a host takes as it comes, which goes no
    // further back in time than the host's own events do.
    BURST_AFTER_INPUT,
    // At the frame it was made with, after the forwarded events of the same
    // frame: the order of a time-sorted list. Frames past the block's end
    // become its last frame; a burst never goes before an earlier one.
    BURST_AT_FRAME,
};

class SPanicCore {
public:
    static constexpr int kParameterCount = 8;
    static constexpr int kSendParameter = 3;
    static constexpr int kPedalsParameter = 4;
    static constexpr int kNoteOffsParameter = 5;
    static constexpr int kControllersParameter = 6;
    static constexpr int kExpandParameter = 7;
    static constexpr int kBurstChannels = 16;
    // The first three options' messages at most (All Notes Off, All Sounds Off, pitch bend).
    static constexpr int kMaxBurst = 3 * kBurstChannels;
    // Every option's messages but the note-offs, whose number has no fixed bound.
    static constexpr int kMaxFixedBurst = (3 + 3 + 2) * kBurstChannels;
    // At most this many events leave ProcessBlock in one block, and a burst
    // takes no more of a block than the host's events leave of this many;
    // adapters that gather a block's input themselves keep at most as many.
    static constexpr int kMaxBlockEvents = 256;
    static constexpr int kPanicQueueSize = 256;
    // Burst events taken from the queue and waiting for room in a block.
    static constexpr int kPendingSize = 4096;

    // Construction thread. listener may be null; it is told of changes on the
    // thread that makes them (see SIPanicListener).
    explicit SPanicCore(SIPanicListener* listener = nullptr);
    SPanicCore(SPanicCore const&) = delete;
    SPanicCore& operator=(SPanicCore const&) = delete;

    // Construction thread, before any other call.
    void SetListener(SIPanicListener* newListener) { listener = newListener; }

    // ---- Settings: any thread, the audio thread included; real-time safe ----

    // Values below 0, above 1 (and NaN) and indices outside 0 to 7 are
    // ignored; above 0.5 is on. A real change is stored and told to the
    // listener; a change of the send setting from off to on also queues the
    // burst, its events stamped with frame. Two threads switching it on at
    // once fire one burst between them. Returns true when this call queued a
    // burst (at least one of its events found room).
    bool SetParameter(int index, float value, int32_t frame = 0);
    // 1.0 when on, 0.0 when off or outside 0 to 7.
    float Parameter(int index) const;
    bool IsOn(int index) const { return Parameter(index) != 0.0f; }
    // The setting's name, or null outside 0 to 7.
    static char const* ParameterName(int index);
    // "On" or "Off", or null outside 0 to 7.
    char const* ParameterDisplay(int index) const;

    // ---- Processing ----

    // Audio thread, once per block; real-time safe. Writes to output the
    // forwardable input events (size 1 to 3, order and frames kept, tag
    // carried) and the burst events waiting, and returns how many it wrote.
    // At most min(outputCapacity, kMaxBlockEvents) events are written; the
    // input beyond that is dropped. The burst takes what room the input
    // leaves, and of kMaxBlockEvents no more than what the input and besides
    // (events the adapter forwards itself beside these, e.g. notes) leave:
    // the rest of it waits, in order, and leaves first in the next block(s),
    // at frame 0, before that block's input (LastCarried() tells how many
    // did); a burst made meanwhile waits behind it. Those of this block are
    // placed as placement says (blockFrames is the block's length, used by
    // BURST_AT_FRAME, where a block without frames sends no burst event and
    // keeps them for the next block that has frames). While suspended it writes nothing, returns 0 and keeps
    // every burst for the first block after Resume. The input list is the
    // caller's and is only read. The notes forwarded are tracked (see the
    // note-offs above), the adapter's own as notes tells. Panic
    // events made here (the note-offs of an expanded host panic) take the
    // burst's room in the block; what has no room waits as the burst does.
    // A format whose setting changes arrive inside
    // the block's own event list calls SetParameter(index, value, frame) for
    // them first, then this.
    // notes (noteCount of them, in order) are the notes among besides, for the
    // tracker: each goes before the input event of index before, and before
    // a burst placed at its frame or later.
    int ProcessBlock(SMidiEvent const* input, int inputCount, SMidiEvent* output, int outputCapacity,
                     int32_t blockFrames, SBurstPlacement placement, int besides = 0, SNoteEvent const* notes = nullptr,
                     int noteCount = 0);
    // Audio thread: how many events at the start of the last ProcessBlock's
    // output were burst events carried over from earlier blocks.
    int LastCarried() const { return lastCarried; }
    // Audio thread: whether the last ProcessBlock put an event it made
    // (carried burst events, what an expanded host panic sends, a burst at
    // its frame) ahead of a forwarded input event, so that the input events
    // no longer all stand at their own index.
    bool LastMovedInput() const { return lastMovedInput; }

    // Audio thread: whether a burst, or the rest of one, waits for the next
    // block. A block with no input events may skip ProcessBlock when none
    // does. One flag, read before every block's copy: it may still be set for
    // a burst a block took while it was being posted (that block's
    // ProcessBlock then finds none).
    bool BurstWaiting() const { return burstPosted.load(std::memory_order_acquire); }

    // Host's control thread (activate/deactivate, start/stop processing).
    // A fresh core is suspended. The settings and the record are not reset.
    void Suspend() { suspended.store(true, std::memory_order_release); }
    void Resume() { suspended.store(false, std::memory_order_release); }
    // Any thread.
    bool IsSuspended() const { return suspended.load(std::memory_order_acquire); }

    // ---- The record: host's state thread ----

    // The 128 bytes in place; a host may read them there. Not copied, so a
    // concurrent SetParameter may show through.
    unsigned char const* RecordData() const { return record.Data(); }
    // Copies the record into data; returns SPanicRecord::kSize, or 0 (nothing
    // written) when size is smaller.
    int SaveRecord(void* data, size_t size) const;
    // Loads a saved block (see SRecordLoadResult) and tells the listener when
    // anything was loaded. The send setting loaded as on fires nothing; only a
    // later change from off to on does.
    SRecordLoadResult LoadRecord(void const* data, int32_t byteSize);
    // The text the user is shown for RECORD_FROM_NEWER_VERSION; what is
    // "bank" or "program" (or the format's word). Always terminated.
    static void NewerVersionWarning(char* text, size_t size, char const* what);

    // The program name: at most 47 characters.
    char const* Name() const { return record.Name(); }
    // Cuts name to 47 characters (the caller's text is left alone) and tells
    // the listener.
    void SetName(char const* name);

    // Direct access for an adapter's own record layer (the VST 2 chunk).
    SPanicRecord& Record() { return record; }
    SPanicRecord const& Record() const { return record; }

private:
    static constexpr uint32_t kPendingMask = static_cast<uint32_t>(kPendingSize) - 1;
    static_assert((kPendingSize & (kPendingSize - 1)) == 0, "the pending ring's size must be a power of two");
    static_assert(kMaxFixedBurst + 1 <= kPanicQueueSize, "a whole burst fits the queue");

    bool QueueBurst(int32_t frame);
    // Audio thread: moves what the queue holds behind the pending events.
    void TakeQueued();
    // Audio thread: writes the burst events of the pending entries before
    // end, at most room, all at frame (with group, only those made with the
    // first one's frame); a note-off entry is opened and read through here.
    // Returns how many it wrote.
    int EmitBurst(SMidiEvent* output, int room, uint32_t end, int32_t frame, bool group);
    // Audio thread: writes what is owed (pedals, then note-offs) at frame,
    // at most room; returns how many.
    int DrainOwed(SMidiEvent* output, int room, int32_t frame);
    // Audio thread: an expanded host panic on channel at frame; writes what
    // room allows at output[written] and on, returns how many.
    int Expand(int channel, int32_t frame, SMidiEvent* output, int room);
    // Audio thread: makes sure a drain entry waits for what is owed.
    void QueueDrain(int32_t frame);

    SIPanicListener* listener;
    SPanicRecord record;
    std::atomic<bool> suspended{true};
    // Set by QueueBurst once a burst is in the queue, cleared by TakeQueued,
    // set again by a block that leaves burst events waiting.
    std::atomic<bool> burstPosted{false};
    SConcurrentFifo<SMidiEvent, kPanicQueueSize> panicQueue;
    // Audio thread only: burst events out of the queue that have not left
    // yet, as a ring (positions run freely), so that a burst of any length
    // up to its size leaves whole over as many blocks as it takes.
    uint32_t pendingRead = 0;
    uint32_t pendingWrite = 0;
    int lastCarried = 0;
    bool lastMovedInput = false;
    SMidiEvent pending[kPendingSize];
    // Audio thread only: the notes forwarded and not released, and the
    // note-offs and pedals off owed by a burst or an expanded host panic
    // and not out yet. A note-off entry in the ring moves the tracked notes
    // to the owed ones when reached (so that they are the notes sounding
    // at its place) and stays at the front until everything owed is out.
    SNoteTracker sounding;
    SNoteTracker owed;
    uint64_t owedPedals = 0;  // bit 3 * channel + n: pedal n of that channel
    bool entryOpen = false;
    bool drainQueued = false;
};
