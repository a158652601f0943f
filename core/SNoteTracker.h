// Notes as counts per channel and key: the notes the plug-in forwarded a
// note-on for and no note-off since, and the note-offs a panic still owes.
// A plain value: no allocation, no lock, no system call; one thread (the
// audio thread) owns it.
#pragma once

#include <cstdint>
#include <cstring>

class SNoteTracker {
public:
    static constexpr int kChannels = 16;
    static constexpr int kKeys = 128;
    // A key struck this many times unreleased stays at this count.
    static constexpr int kMostPerKey = 255;

    SNoteTracker() { Clear(); }

    void Clear()
    {
        std::memset(counts, 0, sizeof counts);
        std::memset(totals, 0, sizeof totals);
        std::memset(firstKey, 0, sizeof firstKey);
        channelMask = 0;
    }

    // Audio thread: a forwarded message of size bytes. Note-on with velocity
    // 0 is a note-off; a note-off for a key not counted changes nothing.
    void Follow(uint8_t const* bytes, int size)
    {
        if (size < 3) return;
        uint8_t const kind = bytes[0] & 0xF0;
        if (kind == 0x90 && bytes[2] != 0)
            Add(bytes[0] & 0x0F, bytes[1] & 0x7F, 1);
        else if (kind == 0x80 || kind == 0x90)
            Release(bytes[0] & 0x0F, bytes[1] & 0x7F);
    }

    // How many times a key is counted.
    int Count(int channel, int key) const { return counts[channel][key]; }
    int ChannelTotal(int channel) const { return totals[channel]; }
    bool Empty() const { return channelMask == 0; }

    // Moves the counts of one channel (or all) onto other's, emptying them here.
    void MoveChannelTo(SNoteTracker& other, int channel)
    {
        if (totals[channel] == 0) return;
        if (other.totals[channel] == 0) {
            std::memcpy(other.counts[channel], counts[channel], kKeys);
            other.totals[channel] = totals[channel];
            other.firstKey[channel] = firstKey[channel];
            other.channelMask |= static_cast<uint16_t>(1u << channel);
        } else {
            for (int key = firstKey[channel]; key < kKeys; ++key)
                if (counts[channel][key]) other.Add(channel, key, counts[channel][key]);
        }
        std::memset(counts[channel], 0, kKeys);
        totals[channel] = 0;
        firstKey[channel] = 0;
        channelMask = static_cast<uint16_t>(channelMask & ~(1u << channel));
    }
    void MoveAllTo(SNoteTracker& other)
    {
        for (uint32_t mask = channelMask; mask; mask &= mask - 1)
            MoveChannelTo(other, __builtin_ctz(mask));
    }

    // The lowest channel and, in it, the lowest key counted; false when empty.
    bool Front(int& channel, int& key)
    {
        if (!channelMask) return false;
        channel = __builtin_ctz(channelMask);
        int at = firstKey[channel];
        while (counts[channel][at] == 0)
            ++at;
        firstKey[channel] = static_cast<uint8_t>(at);
        key = at;
        return true;
    }
    // Takes one count off what Front found.
    void TakeFront(int channel, int key) { Release(channel, key); }

private:
    void Add(int channel, int key, int count)
    {
        int const before = counts[channel][key];
        int const after = before + count > kMostPerKey ? kMostPerKey : before + count;
        if (after == before) return;
        counts[channel][key] = static_cast<uint8_t>(after);
        if (totals[channel] == 0 || key < firstKey[channel]) firstKey[channel] = static_cast<uint8_t>(key);
        totals[channel] = static_cast<uint16_t>(totals[channel] + (after - before));
        channelMask |= static_cast<uint16_t>(1u << channel);
    }
    void Release(int channel, int key)
    {
        if (counts[channel][key] == 0) return;
        --counts[channel][key];
        if (--totals[channel] == 0) channelMask = static_cast<uint16_t>(channelMask & ~(1u << channel));
    }

    uint8_t counts[kChannels][kKeys];
    uint16_t totals[kChannels];
    // No key below this one is counted on its channel (a hint, kept low).
    uint8_t firstKey[kChannels];
    uint16_t channelMask;  // the channels with any count
};
