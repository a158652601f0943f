// Notes as counts per channel and key: the notes the plug-in forwarded a
// note-on for and no note-off since, and the note-offs a panic still owes.
// A plain value: no allocation, no lock, no system call; one thread (the
// audio thread) owns it. Following a message is the hot path (every
// forwarded event): it touches one count and one mask bit; finding the
// counts again is left to the rare moves and drains.
#pragma once

#include "core/SMidiEvent.h"

#include <cstdint>
#include <cstring>

// A note an adapter forwards itself, beside the MIDI it hands the core (a
// CLAP note event), for the tracker.
struct SNoteEvent {
    int32_t frame;
    int32_t before;  // how many of the block's input events come before it
    int8_t channel;  // 0 to 15; -1 on a release: every channel
    int8_t key;  // 0 to 127; -1 on a release: every key
    bool on;
    bool one;  // a release of one count (one voice); else of every count that matches
};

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
        std::memset(firstKey, 0, sizeof firstKey);
        channelMask = 0;
    }

    // Audio thread: the forwarded events, in turn. Note-on with velocity 0
    // is a note-off; a note-off for a key not counted changes nothing;
    // events of other sizes are no notes. The mask stays in a register meanwhile.
    void FollowAll(SMidiEvent const* events, int number)
    {
        uint32_t mask = channelMask;
        for (int i = 0; i < number; ++i) {
            SMidiEvent const& event = events[i];
            uint8_t const status = event.bytes[0];
            if ((status & 0xE0) != 0x80 || event.size != 3) continue;
            int const channel = status & 0x0F;
            uint8_t& count = counts[channel][event.bytes[1] & 0x7F];
            if ((status & 0x10) && event.bytes[2] != 0) {
                count = static_cast<uint8_t>(count + (count != kMostPerKey));
                mask |= 1u << channel;
            } else {
                count = static_cast<uint8_t>(count - (count != 0));
            }
        }
        channelMask = static_cast<uint16_t>(mask);
    }

    // Audio thread: a note forwarded beside the MIDI.
    void FollowNote(SNoteEvent const& note)
    {
        if (note.on) {
            if (note.channel < 0 || note.channel > 15 || note.key < 0) return;
            uint8_t& count = counts[note.channel][note.key];
            count = static_cast<uint8_t>(count + (count != kMostPerKey));
            channelMask = static_cast<uint16_t>(channelMask | (1u << note.channel));
            return;
        }
        if (note.channel > 15) return;
        for (int channel = note.channel < 0 ? 0 : note.channel; channel <= (note.channel < 0 ? 15 : note.channel);
             ++channel)
            for (int key = note.key < 0 ? 0 : note.key; key <= (note.key < 0 ? kKeys - 1 : note.key); ++key) {
                uint8_t& count = counts[channel][key];
                count = note.one ? static_cast<uint8_t>(count - (count != 0)) : 0;
            }
    }

    // How many times a key is counted.
    int Count(int channel, int key) const { return counts[channel][key]; }
    // No count anywhere. A channel whose notes were all released by the
    // host's note-offs may still look counted until the next move or drain.
    bool Empty() const { return channelMask == 0; }

    // Moves the counts of one channel (or all) onto other's, emptying them here.
    void MoveChannelTo(SNoteTracker& other, int channel)
    {
        uint16_t const bit = static_cast<uint16_t>(1u << channel);
        if (!(channelMask & bit)) return;
        channelMask = static_cast<uint16_t>(channelMask & ~bit);
        uint8_t* const row = counts[channel];
        uint8_t* const to = other.counts[channel];
        int first = kKeys;
        for (int word = 0; word < kKeys; word += 8) {
            uint64_t eight;
            std::memcpy(&eight, row + word, sizeof eight);
            if (!eight) continue;
            for (int key = word; key < word + 8; ++key) {
                if (!row[key]) continue;
                if (first == kKeys) first = key;
                int const sum = to[key] + row[key];
                to[key] = static_cast<uint8_t>(sum > kMostPerKey ? kMostPerKey : sum);
            }
            std::memset(row + word, 0, 8);
        }
        if (first == kKeys) return;
        if (!(other.channelMask & bit) || first < other.firstKey[channel])
            other.firstKey[channel] = static_cast<uint8_t>(first);
        other.channelMask = static_cast<uint16_t>(other.channelMask | bit);
    }
    void MoveAllTo(SNoteTracker& other)
    {
        for (uint32_t mask = channelMask; mask; mask &= mask - 1)
            MoveChannelTo(other, __builtin_ctz(mask));
    }

    // Writes a note-off (8n kk 00) at frame for each count, lowest channel
    // and key first, at most room of them, and takes them off; returns how
    // many it wrote.
    int Drain(SMidiEvent* output, int room, int32_t frame, uint32_t tag)
    {
        int written = 0;
        while (channelMask && written < room) {
            int const channel = __builtin_ctz(channelMask);
            uint8_t* const row = counts[channel];
            uint8_t const status = static_cast<uint8_t>(0x80 + channel);
            int key = firstKey[channel];
            while (written < room && (key = NextCounted(row, key)) < kKeys) {
                int const left = room - written;
                int const take = row[key] < left ? row[key] : left;
                for (int i = 0; i < take; ++i) {
                    SMidiEvent& event = output[written++];
                    event.frame = frame;
                    event.tag = tag;
                    event.size = 3;
                    event.bytes[0] = status;
                    event.bytes[1] = static_cast<uint8_t>(key);
                    event.bytes[2] = 0;
                }
                row[key] = static_cast<uint8_t>(row[key] - take);
            }
            if (key >= kKeys) {
                channelMask = static_cast<uint16_t>(channelMask & ~(1u << channel));
                key = 0;
            }
            firstKey[channel] = static_cast<uint8_t>(key);
        }
        return written;
    }

private:
    // The first key from key on with a count, or kKeys; eight at a time
    // where it can.
    static int NextCounted(uint8_t const* row, int key)
    {
        while (key < kKeys) {
            if ((key & 7) == 0) {
                uint64_t eight;
                std::memcpy(&eight, row + key, sizeof eight);
                if (!eight) {
                    key += 8;
                    continue;
                }
            }
            if (row[key]) return key;
            ++key;
        }
        return kKeys;
    }

    uint8_t counts[kChannels][kKeys];
    // No key below this one is counted on its channel (a hint, kept low).
    uint8_t firstKey[kChannels];
    uint16_t channelMask;  // the channels that may have a count
};
