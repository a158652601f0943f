/*
 * Converts short MIDI messages between hex text, byte arrays and VST events. The length that
 * MidiMessageLength derives from the status byte serves both directions: printing uses it to
 * decide how many bytes to show, and parsing compares it with the number of bytes read. Parsing
 * fills a local message, checks it as a whole and copies it out last, so the caller's message is
 * unchanged on failure.
 */
#include "host/MidiMessage.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace vqhost {

int MidiMessageLength(uint8_t status)
{
    if (status < 0x80) {
        return 3;
    }
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) {
        return 3;  // note off/on, poly pressure, controller, pitch bend
    }
    // The test above has taken 80 to BF and E0 to EF, so what passes here is C0 to DF.
    if (status < 0xE0) {
        return 2;  // program change, channel pressure
    }
    switch (status) {
    case 0xF0:
    case 0xF7:
        return 0;  // system exclusive
    case 0xF1:
    case 0xF3:
        return 2;  // time code quarter frame, song select
    case 0xF2:
        return 3;  // song position
    default:
        return 1;  // tune request, real-time messages
    }
}

// The caller must supply as many readable bytes as the status calls for, up to three.
std::string FormatMidiBytes(uint8_t const* bytes)
{
    int length = MidiMessageLength(bytes[0]);
    // The length is 0 for F0 and F7, so without this the text would be empty; F0 prints as "F0".
    if (length == 0) {
        length = 1;
    }
    std::string text;
    for (int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i > 0) {
            text += ' ';
        }
        text += hex;
    }
    return text;
}

std::string FormatMidiEvent(VstMidiEvent const& event)
{
    uint8_t bytes[3];
    // Copying into unsigned bytes keeps a status such as 90 at 144. Read as a signed char it would
    // be negative and fail the range tests.
    std::memcpy(bytes, event.midiData, sizeof bytes);
    return FormatMidiBytes(bytes);
}

namespace {

bool ParseHexByte(std::string const& word, uint8_t& byte)
{
    if (word.empty() || word.size() > 2) {
        return false;
    }
    unsigned value = 0;
    for (char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) {
            return false;
        }
        // "3C" gives 3, then 3 * 16 + 12 = 60. Two digits at most keep the value within a byte.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

bool CheckMessage(std::string const& text, MidiMessage const& message, std::string& error)
{
    uint8_t const status = message.bytes[0];
    int const length = MidiMessageLength(status);
    if (status < 0x80 || length == 0) {
        error = "\"" + text + "\" does not start with a status byte (80 to FF, not F0 or F7)";
        return false;
    }
    // Data bytes are checked before the count, so "C0 90 10" is reported for its 90 and not for
    // having three bytes.
    for (int i = 1; i < message.size; ++i) {
        if (message.bytes[static_cast<size_t>(i)] >= 0x80) {
            error = "\"" + text + "\" has a data byte of 80 or above";
            return false;
        }
    }
    if (message.size != length) {
        error = "\"" + text + "\" has " + std::to_string(message.size) + " bytes; its status needs " +
            std::to_string(length);
        return false;
    }
    return true;
}

}  // namespace

bool ParseMidiBytes(std::string const& text, MidiMessage& message, std::string& error)
{
    std::istringstream words(text);
    std::string word;
    MidiMessage parsed;
    while (words >> word) {
        // This must come before the store below, because bytes has room for three and a fourth
        // word would land past its end.
        if (parsed.size == 3) {
            error = "\"" + text + "\" has more than 3 bytes";
            return false;
        }
        if (!ParseHexByte(word, parsed.bytes[static_cast<size_t>(parsed.size)])) {
            error = "\"" + word + "\" in \"" + text + "\" is not a hex byte";
            return false;
        }
        ++parsed.size;
    }
    if (parsed.size == 0) {
        error = "empty MIDI message";
        return false;
    }
    if (!CheckMessage(text, parsed, error)) {
        return false;
    }
    message = parsed;
    return true;
}

VstMidiEvent MakeMidiEvent(int32_t delta, MidiMessage const& message)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    // byteSize counts what follows type and byteSize.
    event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));
    event.deltaFrames = delta;
    // All three bytes are copied whatever size says; ParseMidiBytes leaves the ones it did not
    // read at zero.
    for (size_t i = 0; i < message.bytes.size(); ++i) {
        event.midiData[i] = static_cast<char>(message.bytes[i]);
    }
    return event;
}

VstMidiEvent MakeMidiEvent(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2)
{
    MidiMessage message;
    message.bytes = {status, data1, data2};
    message.size = MidiMessageLength(status);
    return MakeMidiEvent(delta, message);
}

}  // namespace vqhost
