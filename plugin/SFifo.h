// A bounded first-in-first-out queue stored in place. One thread fills and
// empties it; a full queue drops new items without a report.
#pragma once

template <typename T, int N>
class SFifo {
public:
    static_assert(N > 0, "a queue needs room for one item");

    // Returns false when the queue was full and the item was dropped.
    bool Push(T const& item)
    {
        if (count >= capacity) return false;
        ++count;
        *writePosition = item;
        writePosition = Next(writePosition);
        return true;
    }

    // Returns false when the queue is empty.
    bool Pop(T& item)
    {
        if (count <= 0) return false;
        --count;
        T* taken = readPosition;
        readPosition = Next(readPosition);
        item = *taken;
        return true;
    }

    // The item index places behind the oldest one (0: what Pop would take
    // next), or null past the last item.
    T const* Peek(int index) const
    {
        if (index < 0 || index >= count) return nullptr;
        int slot = static_cast<int>(readPosition - items) + index;
        return &items[slot % N];
    }

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    bool Empty() const { return count == 0; }

private:
    T* Next(T* slot) { return slot + 1 == items + N ? items : slot + 1; }

    T* writePosition = items;
    T* readPosition = items;
    int capacity = N;
    int count = 0;
    T items[N];
};
