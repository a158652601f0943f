// One short MIDI message at a frame of an audio block, in no plug-in
// format's own type: what every format adapter hands the panic core and gets
// back from it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SMidiEvent {
    // Tag of the events the core makes itself (the burst).
    static constexpr uint32_t kBurstTag = 0xFFFFFFFFu;
    static constexpr int kMaxBytes = 3;

    int32_t frame;  // offset from the block's first frame
    uint32_t tag;  // the adapter's own (e.g. where the event came from); the core carries it unchanged
    uint8_t size;  // bytes used, 1 to 3
    uint8_t bytes[kMaxBytes];  // unused bytes are 0

    // Any thread; real-time safe. Fills event from a message of length bytes
    // and says whether it may be forwarded: system exclusive (0xF0, 0xF7),
    // empty messages, messages longer than three bytes and messages that do
    // not start with a status byte are refused, and event is left as it was.
    static bool Make(uint8_t const* data, size_t length, int32_t frame, SMidiEvent& event, uint32_t tag = 0)
    {
        if (!data || length == 0 || length > static_cast<size_t>(kMaxBytes)) return false;
        if (data[0] < 0x80 || data[0] == 0xF0 || data[0] == 0xF7) return false;
        event.frame = frame;
        event.tag = tag;
        event.size = static_cast<uint8_t>(length);
        for (int i = 0; i < kMaxBytes; ++i)
            event.bytes[i] = static_cast<size_t>(i) < length ? data[i] : 0;
        return true;
    }
};
