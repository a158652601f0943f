// A bounded queue for several filling threads and one emptying thread,
// without locks: fillers claim a slot by advancing an atomic position and
// publish it through the slot's sequence number; the emptier never waits.
// A full queue drops new items, as SFifo does.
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
    bool Push(T const& item)
    {
        uint32_t position = writePosition.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots[position & kMask];
            uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
            int32_t lag = static_cast<int32_t>(sequence - position);
            if (lag < 0) return false;  // the slot still holds an item from one lap ago: full
            if (lag > 0) {
                position = writePosition.load(std::memory_order_relaxed);
                continue;  // another filler took this slot first
            }
            if (writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
        }
        Slot& slot = slots[position & kMask];
        slot.item = item;
        slot.sequence.store(position + 1, std::memory_order_release);
        return true;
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

    static constexpr int Capacity() { return N; }

private:
    static constexpr uint32_t kMask = static_cast<uint32_t>(N) - 1;

    struct Slot {
        std::atomic<uint32_t> sequence;
        T item;
    };

    alignas(64) std::atomic<uint32_t> writePosition{0};
    alignas(64) uint32_t readPosition = 0;  // emptying thread only
    alignas(64) Slot slots[N];
};
