// Standard MIDI Files: reading formats 0 and 1 (running status, meta and
// system exclusive events skipped, tempo map honoured) and writing format 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/MidiMessage.h"

namespace vqhost {

class MidiFile {
public:
    struct Event {
        int64_t tick = 0;  // absolute, from the start of the file
        int track = 0;
        MidiMessage message;
    };
    struct TempoChange {
        int64_t tick = 0;
        uint32_t microsecondsPerQuarter = 500000;
    };

    // Parse the bytes of a file. Events of all tracks come out merged in time
    // order (ties: lower track first, then file order).
    static bool Parse(std::vector<uint8_t> const& data, MidiFile& file, std::string& error);
    static bool Read(std::string const& path, MidiFile& file, std::string& error);

    int Format() const { return format_; }
    int TrackCount() const { return trackCount_; }
    int Division() const { return division_; }  // raw header word
    std::vector<Event> const& Events() const { return events_; }
    std::vector<TempoChange> const& Tempos() const { return tempos_; }

    // Sample position of a tick under the tempo map (or the SMPTE division).
    int64_t TickToSample(int64_t tick, double rate) const;
    std::vector<SampleMidiEvent> ToSamples(double rate) const;
    // block = sample / frames, delta = sample % frames.
    std::vector<BlockMidiEvent> ToBlocks(double rate, int frames) const;

    // A format 0 file with one fixed tempo, each event at its sample time.
    // For the usual rates one tick is one sample, so reading it back at the
    // same rate gives the same positions. System messages (F1 to FF) are
    // written as F7 escapes, which Parse skips like system exclusive.
    static std::vector<uint8_t> Encode(std::vector<SampleMidiEvent> const& events, double rate);
    static bool Write(std::string const& path, std::vector<SampleMidiEvent> const& events, double rate,
                      std::string& error);

private:
    friend class MidiFileParser;
    void SortEvents();

    int format_ = 0;
    int trackCount_ = 0;
    int division_ = 480;
    std::vector<Event> events_;
    std::vector<TempoChange> tempos_;
};

}  // namespace vqhost
