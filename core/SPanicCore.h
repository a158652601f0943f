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
// A change of the send setting from off to on fires one burst: All Notes Off
// (B0+ch 7B 00), then All Sounds Off (B0+ch 78 00), then pitch bend centre
// (E0+ch 00 40), each on channels 0 to 15 and each only when its option is
// on: 0, 16, 32 or 48 events, queued as one unit.
#pragma once

#include "core/SConcurrentFifo.h"
#include "core/SIPanicListener.h"
#include "core/SMidiEvent.h"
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
    static constexpr int kParameterCount = 4;
    static constexpr int kSendParameter = 3;
    static constexpr int kBurstChannels = 16;
    static constexpr int kMaxBurst = 3 * kBurstChannels;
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

    // Values below 0, above 1 (and NaN) and indices outside 0 to 3 are
    // ignored; above 0.5 is on. A real change is stored and told to the
    // listener; a change of the send setting from off to on also queues the
    // burst, its events stamped with frame. Two threads switching it on at
    // once fire one burst between them. Returns true when this call queued a
    // burst (at least one of its events found room).
    bool SetParameter(int index, float value, int32_t frame = 0);
    // 1.0 when on, 0.0 when off or outside 0 to 3.
    float Parameter(int index) const;
    bool IsOn(int index) const { return Parameter(index) != 0.0f; }
    // The setting's name, or null outside 0 to 3.
    static char const* ParameterName(int index);
    // "On" or "Off", or null outside 0 to 3.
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
    // caller's and is only read. A format whose setting changes arrive inside
    // the block's own event list calls SetParameter(index, value, frame) for
    // them first, then this.
    int ProcessBlock(SMidiEvent const* input, int inputCount, SMidiEvent* output, int outputCapacity,
                     int32_t blockFrames, SBurstPlacement placement, int besides = 0);
    // Audio thread: how many events at the start of the last ProcessBlock's
    // output were burst events carried over from earlier blocks.
    int LastCarried() const { return lastCarried; }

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

    bool QueueBurst(int32_t frame);
    // Audio thread: moves what the queue holds behind the pending events.
    void TakeQueued();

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
    SMidiEvent pending[kPendingSize];
};
