// A bounded queue for several filling threads and one emptying thread,
// without locks: fillers claim slots by advancing an atomic position and
// publish them through the slots' sequence numbers; the emptier never waits.
// A full queue drops new items, as SFifo does.
//
// A group of items pushed together is claimed as one run of slots and
// published last slot first: the emptier takes slots in order and stops at
// the first unpublished one, so it sees either none of the group or all of it.
#pragma once

#include <atomic>
#include <cstdint>

template <typename T, int N>
class SConcurrentFifo {
    static_assert(N > 0 && (N & (N - 1)) == 0, "capacity must be a power of two");

public:
    SConcurrentFifo()
    {
        for (uint32_t i = 0; i < static_cast<uint32_t>(N); ++i)
            slots[i].sequence.store(i, std::memory_order_relaxed);
    }

    SConcurrentFifo(SConcurrentFifo const&) = delete;
    SConcurrentFifo& operator=(SConcurrentFifo const&) = delete;

    // Any thread. Returns false when the queue was full and the item dropped.
    bool Push(T const& item) { return PushGroup(&item, 1) == 1; }

    // Any thread. Pushes the first count items as one unit; when fewer slots
    // are free, the leading items that fit go in and the rest are dropped.
    // Returns how many went in.
    int PushGroup(T const* items, int count)
    {
        return PushMade(count, [items](int i, T& slot) { slot = items[i]; });
    }

    // Any thread. As PushGroup, but make(i, slot) writes item i straight
    // into its slot (no copy of the group on the way); it is called only for
    // the items that found room.
    template <typename Make>
    int PushMade(int count, Make make)
    {
        if (count <= 0) return 0;
        uint32_t position = writePosition.load(std::memory_order_relaxed);
        uint32_t claimed = 0;
        for (;;) {
            claimed = FreeRun(position, static_cast<uint32_t>(count));
            if (claimed == 0) {
                // Either full, or another filler took the first slot: only a moved position tells.
                uint32_t const now = writePosition.load(std::memory_order_relaxed);
                if (now == position) return 0;
                position = now;
                continue;
            }
            if (writePosition.compare_exchange_weak(position, position + claimed, std::memory_order_relaxed)) break;
        }
        for (uint32_t i = 0; i < claimed; ++i)
            make(static_cast<int>(i), slots[(position + i) & kMask].item);
        for (uint32_t i = claimed; i-- > 0;)
            slots[(position + i) & kMask].sequence.store(position + i + 1, std::memory_order_release);
        return static_cast<int>(claimed);
    }

    // The one emptying thread. Returns false when nothing is ready; an item
    // whose filler is still copying it shows up at the next call.
    bool Pop(T& item)
    {
        Slot& slot = slots[readPosition & kMask];
        uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
        if (sequence != readPosition + 1) return false;
        item = slot.item;
        slot.sequence.store(readPosition + static_cast<uint32_t>(N), std::memory_order_release);
        ++readPosition;
        return true;
    }

    // The one emptying thread: whether Pop would take an item now.
    bool Ready() const
    {
        return slots[readPosition & kMask].sequence.load(std::memory_order_acquire) == readPosition + 1;
    }

    static constexpr int Capacity() { return N; }

private:
    static constexpr uint32_t kMask = static_cast<uint32_t>(N) - 1;

    // How many slots from position on are free for this lap, at most wanted.
    // The emptier frees slots in order, so the free ones form one run.
    uint32_t FreeRun(uint32_t position, uint32_t wanted) const
    {
        uint32_t run = 0;
        while (run < wanted && run < static_cast<uint32_t>(N) &&
               slots[(position + run) & kMask].sequence.load(std::memory_order_acquire) == position + run)
            ++run;
        return run;
    }

    struct Slot {
        std::atomic<uint32_t> sequence;
        T item;
    };

    alignas(64) std::atomic<uint32_t> writePosition{0};
    alignas(64) uint32_t readPosition = 0;  // emptying thread only
    alignas(64) Slot slots[N];
};
