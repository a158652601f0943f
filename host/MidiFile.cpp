/*
 * Turns Standard MIDI File bytes into events in tick order, converts their ticks to sample
 * positions or blocks, and encodes sample-timed messages back into a file. Reading goes from the
 * header through the chunks in turn, collecting events and tempo changes track by track; a final
 * sort puts both lists in tick order, which the conversion to samples relies on. Writing picks a
 * time base first and then builds the track ahead of the header. Failures come back as false with
 * a text in the error argument, and a failed parse can leave the file object partly filled.
 */
#include "host/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>

namespace vqhost {
namespace {

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute
// The largest division with bit 15 clear; a set bit would turn the header word into a timecode
// division.
constexpr int kMaxDivision = 0x7FFF;

// Reads big-endian numbers and variable-length quantities inside one range.
class ByteCursor {
public:
    ByteCursor(std::vector<uint8_t> const& data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}
    bool AtEnd() const { return pos_ >= end_; }
    size_t Position() const { return pos_; }
    bool Byte(uint8_t& value)
    {
        if (pos_ >= end_) return false;
        value = data_[pos_++];
        return true;
    }
    bool Skip(uint32_t count)
    {
        // pos_ never passes end_, so this unsigned subtraction cannot wrap, whatever count the
        // file gives. A refused skip leaves the position where it was.
        if (end_ - pos_ < count) return false;
        pos_ += count;
        return true;
    }
    bool Number(int bytes, uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            uint8_t byte = 0;
            if (!Byte(byte)) return false;
            // The first byte read ends up highest: 01 E0 gives 0x01E0, which is 480.
            value = (value << 8) | byte;
        }
        return true;
    }
    // At most four bytes, as the file format allows.
    bool Quantity(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = 0;
            if (!Byte(byte)) return false;
            // Each byte adds seven bits, and a clear top bit marks the last one: 81 48 gives (1 <<
            // 7) | 0x48 = 200.
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0) return true;
        }
        // The fourth byte still had its continuation bit set, so the quantity is malformed even if
        // more bytes follow.
        return false;
    }

private:
    std::vector<uint8_t> const& data_;
    size_t pos_;
    size_t end_;
};

void PutNumber(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    // Highest byte first, the order Number reads: 500000 in three bytes becomes 07 A1 20.
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutQuantity(std::vector<uint8_t>& out, uint32_t value)
{
    // Five groups of seven bits are needed to hold all 32 bits, as four hold only 28.
    uint8_t groups[5];
    int count = 0;
    // The body runs once even for 0, which has to be written as a single 00 byte.
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // The groups were collected lowest first and go out highest first, with the continuation bit
    // on all but the last: 200 is split into 48 and 01 and written as 81 48.
    while (count > 1) {
        out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    }
    out.push_back(groups[0]);
}

}  // namespace

// Fills one MidiFile from the bytes of a file.
class MidiFileParser {
public:
    MidiFileParser(std::vector<uint8_t> const& data, MidiFile& file, std::string& error)
        : data_(data), file_(file), error_(error)
    {
    }
    bool Parse();

private:
    bool ReadHeader(ByteCursor& cursor, uint32_t& announcedTracks);
    bool ReadTrack(ByteCursor& cursor, int track);
    bool ReadMeta(ByteCursor& cursor, int64_t tick, bool& endOfTrack);
    bool ReadChannelMessage(ByteCursor& cursor, uint8_t first, uint8_t& status, int64_t tick, int track);
    bool Fail(std::string const& message, size_t position)
    {
        error_ = message + " at byte " + std::to_string(position);
        return false;
    }

    // All three are the caller's objects, held by reference, so they must outlive the parser.
    std::vector<uint8_t> const& data_;
    MidiFile& file_;
    std::string& error_;
};

bool MidiFileParser::Parse()
{
    // Clears what an earlier parse left in the same object, since the readers below only append to
    // its lists.
    file_ = MidiFile();
    ByteCursor cursor(data_, 0, data_.size());
    uint32_t announcedTracks = 0;
    if (!ReadHeader(cursor, announcedTracks)) {
        return false;
    }
    int tracks = 0;
    // A chunk header takes eight bytes, so the two Number calls below cannot run short. A tail of
    // one to seven bytes after the last chunk is ignored.
    while (data_.size() - cursor.Position() >= 8) {
        size_t const chunkStart = cursor.Position();
        uint32_t id = 0;
        uint32_t length = 0;
        cursor.Number(4, id);
        cursor.Number(4, length);
        if (data_.size() - cursor.Position() < length) {
            return Fail("truncated chunk", chunkStart);
        }
        // The track gets its own cursor that ends with the chunk, so a damaged event cannot read
        // on into the next chunk.
        ByteCursor chunk(data_, cursor.Position(), cursor.Position() + length);
        // Only MTrk chunks take a track number, so a skipped chunk leaves no gap in the numbering
        // from 0.
        if (id == 0x4D54726B /* MTrk */ && !ReadTrack(chunk, tracks++)) {
            return false;
        }
        // Moves by the announced length, not by how far the track reader came: bytes behind an
        // end-of-track event are passed over too.
        cursor.Skip(length);  // unknown chunks are skipped, as the format asks
    }
    // Fewer tracks than announced is an error; more are accepted, and trackCount_ then holds the
    // number found.
    if (static_cast<uint32_t>(tracks) < announcedTracks) {
        error_ = "the header announces " + std::to_string(announcedTracks) + " tracks, the file has " +
            std::to_string(tracks);
        return false;
    }
    file_.trackCount_ = tracks;
    file_.SortEvents();
    return true;
}

bool MidiFileParser::ReadHeader(ByteCursor& cursor, uint32_t& announcedTracks)
{
    uint32_t id = 0;
    uint32_t length = 0;
    if (!cursor.Number(4, id) || id != 0x4D546864 /* MThd */ || !cursor.Number(4, length) || length < 6) {
        return Fail("not a Standard MIDI File (no MThd header)", 0);
    }
    uint32_t format = 0;
    uint32_t division = 0;
    // A header longer than six bytes is accepted and its extra bytes are skipped.
    if (!cursor.Number(2, format) || !cursor.Number(2, announcedTracks) || !cursor.Number(2, division) ||
        !cursor.Skip(length - 6)) {
        return Fail("truncated header", cursor.Position());
    }
    if (format > 1) {
        // The reported positions are the fields' own offsets: the format follows the 4-byte id and
        // 4-byte length at 8, and the division follows two more 2-byte fields at 12.
        return Fail("format " + std::to_string(format) + " is not supported (only 0 and 1)", 8);
    }
    // Either would divide by zero when ticks are turned into samples.
    if (division == 0) {
        return Fail("time division 0", 12);
    }
    if ((division & 0x8000) != 0 && (division & 0xFF) == 0) {
        return Fail("timecode division with 0 ticks per frame", 12);
    }
    file_.format_ = static_cast<int>(format);
    file_.division_ = static_cast<int>(division);
    return true;
}

bool MidiFileParser::ReadTrack(ByteCursor& cursor, int track)
{
    int64_t tick = 0;
    uint8_t status = 0;  // running status; 0: none
    bool endOfTrack = false;
    // A track may also end with its chunk; a missing end-of-track event is not an error.
    while (!cursor.AtEnd() && !endOfTrack) {
        uint32_t delta = 0;
        uint8_t first = 0;
        if (!cursor.Quantity(delta) || !cursor.Byte(first)) {
            return Fail("truncated event in track " + std::to_string(track), cursor.Position());
        }
        // Deltas add up to a tick counted from the start of the track. Each track starts again at
        // 0, so the tracks' ticks compare directly when they are merged.
        tick += delta;
        bool ok = true;
        if (first == kMeta) {
            ok = ReadMeta(cursor, tick, endOfTrack);
            // Meta and system exclusive events cancel running status, so a data byte straight
            // after one is refused instead of taking an old status.
            status = 0;
        } else if (first == 0xF0 || first == 0xF7) {
            uint32_t length = 0;
            ok = cursor.Quantity(length) && cursor.Skip(length);
            status = 0;
            if (!ok) Fail("truncated system exclusive event", cursor.Position());
        } else if (first > 0xF0) {
            // The cursor is already past the offending byte, hence the step back by one.
            ok = Fail("system message in a track", cursor.Position() - 1);
        } else {
            ok = ReadChannelMessage(cursor, first, status, tick, track);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool MidiFileParser::ReadMeta(ByteCursor& cursor, int64_t tick, bool& endOfTrack)
{
    uint8_t type = 0;
    uint32_t length = 0;
    size_t const start = cursor.Position();
    if (!cursor.Byte(type) || !cursor.Quantity(length)) {
        return Fail("truncated meta event", start);
    }
    // A tempo event of any other length falls through and is skipped like the meta events that are
    // not used here.
    if (type == kMetaTempo && length == 3) {
        uint32_t tempo = 0;
        if (!cursor.Number(3, tempo)) {
            return Fail("truncated tempo event", start);
        }
        file_.tempos_.push_back({tick, tempo});
        return true;
    }
    if (!cursor.Skip(length)) {
        return Fail("truncated meta event", start);
    }
    endOfTrack = type == kMetaEndOfTrack;
    return true;
}

bool MidiFileParser::ReadChannelMessage(ByteCursor& cursor, uint8_t first, uint8_t& status, int64_t tick, int track)
{
    MidiFile::Event event;
    event.tick = tick;
    event.track = track;
    int have = 0;
    if ((first & 0x80) != 0) {
        // Remembered for the following events, which may leave out the status byte.
        status = first;
    } else if (status == 0) {
        return Fail("data byte without a status (running status not set)", cursor.Position() - 1);
    } else {
        // Under running status the byte already read is the first data byte. After 90 3C 64, an
        // event holding just 40 64 becomes 90 40 64, and the loop below reads only its last byte.
        event.message.bytes[1] = first;
        have = 1;
    }
    event.message.bytes[0] = status;
    event.message.size = MidiMessageLength(status);
    for (int i = 1 + have; i < event.message.size; ++i) {
        uint8_t byte = 0;
        // A byte of 0x80 or more is a status byte, so the message was cut short.
        if (!cursor.Byte(byte) || byte >= 0x80) {
            return Fail("bad or missing data byte", cursor.Position());
        }
        event.message.bytes[static_cast<size_t>(i)] = byte;
    }
    file_.events_.push_back(event);
    return true;
}

bool MidiFile::Parse(std::vector<uint8_t> const& data, MidiFile& file, std::string& error)
{
    return MidiFileParser(data, file, error).Parse();
}

bool MidiFile::Read(std::string const& path, MidiFile& file, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Parse(data, file, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void MidiFile::SortEvents()
{
    // Events were appended track by track in file order. The stable sort keeps that order within
    // one tick and track, so a note-off written before a note-on at the same tick stays before it.
    std::stable_sort(events_.begin(), events_.end(), [](Event const& a, Event const& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](TempoChange const& a, TempoChange const& b) { return a.tick < b.tick; });
}

namespace {

// Sample positions past what 64 bits hold stay at the largest one, after every run.
int64_t SamplePosition(long double samples)
{
    constexpr long double kLast = static_cast<long double>(INT64_MAX);
    // Tested before rounding because llround has no defined result for a value outside its range.
    return samples >= kLast ? INT64_MAX : std::llround(samples);
}

}  // namespace

int64_t MidiFile::TickToSample(int64_t tick, double rate) const
{
    if ((division_ & 0x8000) != 0) {
        // SMPTE: frames per second (29 stands for 29.97) times ticks per frame.
        int const fps = -static_cast<int8_t>(division_ >> 8);
        long double const frameRate = fps == 29 ? 30000.0L / 1001.0L : fps;
        return SamplePosition(tick * static_cast<long double>(rate) / (frameRate * (division_ & 0xFF)));
    }
    // The sum is ticks times tempo and is divided by the division only once, at the end. With
    // division 480 and a change to 1000000 at tick 480, tick 960 sums to 720000000, which is 1.5
    // seconds or sample 72000 at 48000.
    long double microseconds = 0;
    int64_t lastTick = 0;
    uint32_t tempo = kDefaultTempo;
    for (TempoChange const& change : tempos_) {
        // A change at the wanted tick itself would cover no ticks, so it can be left out.
        if (change.tick >= tick) break;
        microseconds += static_cast<long double>(change.tick - lastTick) * tempo;
        lastTick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    microseconds += static_cast<long double>(tick - lastTick) * tempo;
    return SamplePosition(microseconds * rate / (division_ * 1000000.0L));
}

std::vector<SampleMidiEvent> MidiFile::ToSamples(double rate) const
{
    std::vector<SampleMidiEvent> samples;
    samples.reserve(events_.size());
    if ((division_ & 0x8000) != 0) {
        for (Event const& event : events_)
            samples.push_back({TickToSample(event.tick, rate), event.message});
        return samples;
    }
    // Events and tempo changes are both in tick order: one sweep over the two.
    long double microseconds = 0;
    int64_t lastTick = 0;
    uint32_t tempo = kDefaultTempo;
    size_t nextTempo = 0;
    for (Event const& event : events_) {
        // Gives the same positions as TickToSample without walking the tempo map from its start
        // for every event, so the two formulas must stay in step. nextTempo never moves back,
        // which is right only while the events are sorted by tick.
        while (nextTempo < tempos_.size() && tempos_[nextTempo].tick < event.tick) {
            microseconds += static_cast<long double>(tempos_[nextTempo].tick - lastTick) * tempo;
            lastTick = tempos_[nextTempo].tick;
            tempo = tempos_[nextTempo].microsecondsPerQuarter;
            ++nextTempo;
        }
        long double const at = microseconds + static_cast<long double>(event.tick - lastTick) * tempo;
        samples.push_back({SamplePosition(at * rate / (division_ * 1000000.0L)), event.message});
    }
    return samples;
}

std::vector<BlockMidiEvent> MidiFile::ToBlocks(double rate, int frames) const
{
    std::vector<BlockMidiEvent> blocks;
    for (SampleMidiEvent const& event : ToSamples(rate)) {
        BlockMidiEvent block;
        // frames must be positive. Sample 1000 in blocks of 256 lands in block 3 at delta 232.
        block.block = event.sample / frames;
        block.delta = static_cast<int32_t>(event.sample % frames);
        block.message = event.message;
        blocks.push_back(block);
    }
    return blocks;
}

namespace {

struct Timebase {
    int division = 960;
    uint32_t tempo = kDefaultTempo;
    bool exact = false;  // one tick is one sample
};

// Prefers a plain tempo with one tick per sample, then any exact pair.
Timebase ChooseTimebase(double rate)
{
    Timebase base;
    int64_t const wholeRate = std::llround(rate);
    // A fractional rate cannot match whole ticks, so it gets the default base and rounded times.
    if (wholeRate <= 0 || static_cast<double>(wholeRate) != rate) {
        return base;
    }
    // The division is rate times tempo over a million, and the first tempo giving a whole one that
    // fits wins: 48000 takes 24000 at 500000, while 96000 would need 48000 there and takes 24000
    // at 250000.
    for (uint32_t tempo : {500000u, 1000000u, 250000u, 125000u, 62500u}) {
        if ((wholeRate * tempo) % 1000000 == 0 && wholeRate * tempo / 1000000 <= kMaxDivision) {
            return {static_cast<int>(wholeRate * tempo / 1000000), tempo, true};
        }
    }
    // Reduces rate over a million to lowest terms. A rate of 50005 has the common factor 5, giving
    // 10001 ticks per quarter at tempo 200000.
    int64_t const common = std::gcd(wholeRate, int64_t{1000000});
    if (wholeRate / common <= kMaxDivision) {
        return {static_cast<int>(wholeRate / common), static_cast<uint32_t>(1000000 / common), true};
    }
    return base;
}

uint32_t SampleToTick(int64_t sample, double rate, Timebase const& base)
{
    if (base.exact) {
        return static_cast<uint32_t>(sample);
    }
    // The default base runs at 960 * 1000000 / 500000 = 1920 ticks a second, so sample 1000 at
    // rate 44101 becomes tick 44.
    long double const ticksPerSecond = base.division * 1000000.0L / base.tempo;
    return static_cast<uint32_t>(std::llround(sample * ticksPerSecond / rate));
}

}  // namespace

std::vector<uint8_t> MidiFile::Encode(std::vector<SampleMidiEvent> const& events, double rate)
{
    Timebase const base = ChooseTimebase(rate);
    std::vector<SampleMidiEvent> sorted(events);
    // Deltas cannot be negative, so the events must ascend; the stable sort keeps messages at the
    // same sample in the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](SampleMidiEvent const& a, SampleMidiEvent const& b) { return a.sample < b.sample; });
    std::vector<uint8_t> track = {0x00, kMeta, kMetaTempo, 0x03};
    PutNumber(track, base.tempo, 3);
    uint32_t lastTick = 0;
    for (SampleMidiEvent const& event : sorted) {
        if (event.message.size <= 0) continue;
        uint32_t const tick = SampleToTick(std::max<int64_t>(event.sample, 0), rate, base);
        // The delta is taken between rounded absolute ticks, so rounding errors do not add up
        // along the track. Events without bytes were skipped before lastTick could move.
        PutQuantity(track, tick - lastTick);
        lastTick = tick;
        if (event.message.bytes[0] > 0xF0) {
            // System common and real-time messages only fit as an F7 escape.
            track.push_back(0xF7);
            // The escape carries its own length: a lone F8 is written as F7 01 F8.
            PutQuantity(track, static_cast<uint32_t>(event.message.size));
        }
        track.insert(track.end(), event.message.bytes.begin(), event.message.bytes.begin() + event.message.size);
    }
    track.insert(track.end(), {0x00, kMeta, kMetaEndOfTrack, 0x00});

    // The fixed part gives a header length of 6, format 0 and one track; the division follows as
    // the last header field.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    PutNumber(out, static_cast<uint32_t>(base.division), 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutNumber(out, static_cast<uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

bool MidiFile::Write(std::string const& path, std::vector<SampleMidiEvent> const& events, double rate,
                     std::string& error)
{
    std::vector<uint8_t> const bytes = Encode(events, rate);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // One test covers opening, writing and closing, because a stream that failed stays failed.
    // Closing first brings out errors that show up only when buffered bytes are flushed.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vqhost
