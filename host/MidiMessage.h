// Short MIDI messages as the host tool writes, reads and prints them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vst/VstTypes.h"

namespace vqhost {

// One channel or system message of 1 to 3 bytes (never system exclusive).
struct MidiMessage {
    std::array<uint8_t, 3> bytes{};
    int size = 0;
};

// A message at a frame offset inside a block.
struct BlockMidiEvent {
    int64_t block = 0;  // far beyond any run for an event late in a long file
    int32_t delta = 0;
    MidiMessage message;
};

// A message at an absolute sample position.
struct SampleMidiEvent {
    int64_t sample = 0;
    MidiMessage message;
};

// Bytes of the message a status byte starts: 3 for notes, controllers, pitch
// bend, 2 for program change and channel pressure, and so on; 0 for system
// exclusive (F0, F7), 3 for a byte below 0x80 (no status: show all).
int MidiMessageLength(uint8_t status);

// "90 3C 64": upper-case hex, as many bytes as the status byte's message has.
std::string FormatMidiBytes(uint8_t const* bytes);
std::string FormatMidiEvent(VstMidiEvent const& event);

// Parses "90 3C 64" (1 to 3 hex bytes separated by spaces). The first byte
// must be a status byte other than F0/F7 and the count must match its
// message length. Returns false with a message in error.
bool ParseMidiBytes(std::string const& text, MidiMessage& message, std::string& error);

// A type-1 event with the message, everything else zero.
VstMidiEvent MakeMidiEvent(int32_t delta, MidiMessage const& message);
VstMidiEvent MakeMidiEvent(int32_t delta, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);

}  // namespace vqhost
