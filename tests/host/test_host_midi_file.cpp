// Standard MIDI File reading and writing of the host tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/MidiFile.h"

using vqhost::BlockMidiEvent;
using vqhost::MidiFile;
using vqhost::MidiMessage;
using vqhost::SampleMidiEvent;

namespace {

// Checks MidiFile in both directions: events encoded and parsed back, in memory or through a file,
// and byte sequences built by hand that are either placed on samples or refused. Message and Hex
// convert between byte lists and MidiMessage, so that expected messages can be written and
// compared as text; Message does not check that the list fits the message. Positions are compared
// as absolute samples from ToSamples, or as a block and an offset from ToBlocks, both of which
// need the sample rate.
MidiMessage Message(std::vector<uint8_t> const& bytes)
{
    MidiMessage message;
    for (size_t i = 0; i < bytes.size(); ++i)
        message.bytes[i] = bytes[i];
    message.size = static_cast<int>(bytes.size());
    return message;
}

// Reads just the first size bytes, so two equal texts mean equal length and equal content.
std::string Hex(MidiMessage const& message)
{
    std::string text;
    for (int i = 0; i < message.size; ++i) {
        // Room for a space, two digits and the terminating zero; the first byte goes without the
        // space.
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", message.bytes[static_cast<size_t>(i)]);
        text += byte;
    }
    return text;
}

// Already in order, as the round trip compares entry by entry. The two events at 17 show whether
// ties keep their order, and 1000003 is far enough out for a rounding error in the tick length to
// show.
std::vector<SampleMidiEvent> SampleEvents()
{
    return {
        {0, Message({0x90, 0x3C, 0x64})}, {17, Message({0xB0, 0x7B, 0x00})},      {17, Message({0xE0, 0x00, 0x40})},
        {256, Message({0xC0, 0x05})},     {1000003, Message({0x80, 0x3C, 0x00})},
    };
}

}  // namespace

// For the usual rates the written file keeps every event on its sample.
TEST(MidiFileRoundTrip, KeepsSamplePositionsAndOrder)
{
    // The rate is used for writing and for reading; the samples come back unchanged only if the
    // ticks are fine enough at that rate.
    for (double rate : {44100.0, 48000.0, 96000.0, 22050.0, 11025.0, 192000.0}) {
        SCOPED_TRACE(rate);
        std::vector<SampleMidiEvent> const written = SampleEvents();
        MidiFile file;
        std::string error;
        ASSERT_TRUE(MidiFile::Parse(MidiFile::Encode(written, rate), file, error)) << error;
        EXPECT_EQ(file.Format(), 0);
        EXPECT_EQ(file.TrackCount(), 1);
        std::vector<SampleMidiEvent> const read = file.ToSamples(rate);
        // A different count ends the test here, before the loop indexes written by the size of
        // read.
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].sample, written[i].sample) << i;
            EXPECT_EQ(Hex(read[i].message), Hex(written[i].message)) << i;
        }
    }
}

// Real-time messages go out as escapes, which a reader skips.
TEST(MidiFileRoundTrip, SystemMessagesDoNotBreakTheFile)
{
    std::vector<SampleMidiEvent> const events = {{5, Message({0xF8})}, {9, Message({0xC0, 0x01})}};
    MidiFile file;
    std::string error;
    ASSERT_TRUE(MidiFile::Parse(MidiFile::Encode(events, 48000.0), file, error)) << error;
    ASSERT_EQ(file.ToSamples(48000.0).size(), 1u);
    // The time before the skipped escape still counts. If it were dropped with the message, this
    // event would land on 9 - 5 = 4.
    EXPECT_EQ(file.ToSamples(48000.0)[0].sample, 9);
}

TEST(MidiFileRoundTrip, SortsUnorderedEventsAndWritesThroughAFile)
{
    // The later event is given first, so the expected order below comes from sorting.
    std::vector<SampleMidiEvent> events = {{512, Message({0x90, 0x40, 0x10})}, {3, Message({0x90, 0x41, 0x11})}};
    std::string const path = testing::TempDir() + "vqhost-roundtrip.mid";
    std::string error;
    ASSERT_TRUE(MidiFile::Write(path, events, 44100.0, error)) << error;
    MidiFile file;
    ASSERT_TRUE(MidiFile::Read(path, file, error)) << error;
    std::vector<BlockMidiEvent> const blocks = file.ToBlocks(44100.0, 256);
    ASSERT_EQ(blocks.size(), 2u);
    // With 256 samples a block, 3 lies in block 0 at offset 3, and 512 = 2 * 256 opens block 2 at
    // offset 0.
    EXPECT_EQ(blocks[0].block, 0);
    EXPECT_EQ(blocks[0].delta, 3);
    EXPECT_EQ(blocks[1].block, 2);
    EXPECT_EQ(blocks[1].delta, 0);
    std::remove(path.c_str());
}

// fixtures/two-tracks-tempo.mid, made by make_fixtures.py: format 1, a tempo
// track (120 bpm, 60 bpm from 1 s) and a note track with running status,
// system exclusive and meta events, and an unknown chunk between the tracks.
TEST(MidiFileRead, FormatOneWithRunningStatusAndTempoChange)
{
    MidiFile file;
    std::string error;
    ASSERT_TRUE(MidiFile::Read(VQ_FIXTURES_DIR "/two-tracks-tempo.mid", file, error)) << error;
    EXPECT_EQ(file.Format(), 1);
    EXPECT_EQ(file.TrackCount(), 2);
    ASSERT_EQ(file.Tempos().size(), 2u);

    struct Expected {
        int64_t sample;
        char const* bytes;
    };
    // At 120 bpm a quarter lasts 22050 samples, from the change at 44100 on it lasts 44100. The
    // event a quarter after the change therefore lies at 88200; with the old tempo it would be at
    // 66150. The two events at 22050 come from one instant and keep this order.
    Expected const expected[] = {
        {0, "90 3C 64"},  {22050, "90 3C 00"}, {22050, "C0 05"},
        {44100, "C0 07"}, {88200, "B0 7B 00"}, {110250, "B0 78 00"},
    };
    std::vector<SampleMidiEvent> const events = file.ToSamples(44100.0);
    // Checked first, since the loop reads expected by the size of events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].sample, expected[i].sample) << i;
        EXPECT_EQ(Hex(events[i].message), expected[i].bytes) << i;
    }
    std::vector<BlockMidiEvent> const blocks = file.ToBlocks(44100.0, 256);
    EXPECT_EQ(blocks[1].block, 86);  // 22050 = 86 * 256 + 34
    EXPECT_EQ(blocks[1].delta, 34);
}

// One track of the given events (delta, bytes) after a tempo of 0xFFFFFF
// microseconds a quarter, at one tick a quarter: every tick is 16.8 seconds.
std::vector<uint8_t> SlowFile(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> const& events)
{
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    for (auto const& [delta, bytes] : events) {
        std::vector<uint8_t> quantity;
        // Builds the variable-length quantity from its low end, seven bits at a time, putting each
        // byte in front. The byte made first ends up last and is the one without the high bit: 257
        // gives 01, then 82, so 82 01. The test for the end comes after the insertion, so a delta
        // of 0 still yields one byte.
        for (uint32_t rest = delta;; rest >>= 7) {
            quantity.insert(quantity.begin(), static_cast<uint8_t>((rest & 0x7F) | (quantity.empty() ? 0 : 0x80)));
            if (rest < 0x80) break;
        }
        track.insert(track.end(), quantity.begin(), quantity.end());
        track.insert(track.end(), bytes.begin(), bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Format 0, one track and a division of 1, followed by the start of the track chunk. Its
    // length comes next as four bytes, high byte first, which is why the track has to be finished
    // by now.
    std::vector<uint8_t> data = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(static_cast<uint8_t>(track.size() >> shift));
    data.insert(data.end(), track.begin(), track.end());
    return data;
}

TEST(MidiFileRead, EventsFarInTheFutureKeepTheirPlace)
{
    // Past what an int counts in blocks: still after every run, never wrapped
    // back into one; past what 64 bits count in samples: at the last sample.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events = {{257, {0x90, 0x3C, 0x64}}};
    // A delta holds at most 0x0FFFFFFF ticks, so the distance is made of many, each carried by an
    // empty text event. 2200 of them at 16777215 microseconds a tick come to about 9.9e18
    // microseconds, past the 64-bit limit of about 9.2e18; 2000 would stay below it.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> later(2200, {0x0FFFFFFF, {0xFF, 0x01, 0x00}});
    // Needs its own status byte, because the meta events before it end the running status.
    later.push_back({0, {0x80, 0x3C, 0x00}});
    for (auto const& event : later)
        events.push_back(event);
    MidiFile file;
    std::string error;
    ASSERT_TRUE(MidiFile::Parse(SlowFile(events), file, error)) << error;
    // At a million samples a second and one sample a block, a block number is a time in
    // microseconds.
    std::vector<BlockMidiEvent> const blocks = file.ToBlocks(1000000.0, 1);
    ASSERT_EQ(blocks.size(), 2u);
    // 4311744255, above what 32 bits hold. Cut to 32 bits it would be 16776959, an earlier block
    // that looks valid.
    EXPECT_EQ(blocks[0].block, int64_t{257} * 16777215);
    EXPECT_EQ(blocks[1].block, INT64_MAX);
}

TEST(MidiFileRead, RejectsBrokenFiles)
{
    // The cases below patch single bytes of this header: 9 is the low byte of the format, 11 that
    // of the track count, and 12 and 13 are the division.
    std::vector<uint8_t> const header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    // Works on a copy of the header. The length goes into one byte, so a body has to stay under
    // 256 bytes.
    auto withTrack = [&header](std::vector<uint8_t> const& body) {
        std::vector<uint8_t> data = header;
        data.insert(data.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(body.size())});
        data.insert(data.end(), body.begin(), body.end());
        return data;
    };
    std::vector<uint8_t> format2 = withTrack({0x00, 0xFF, 0x2F, 0x00});
    format2[9] = 2;
    std::vector<uint8_t> truncatedChunk = withTrack({0x00, 0x90, 0x3C, 0x64});
    // The chunk still announces four bytes while three are left.
    truncatedChunk.pop_back();
    std::vector<uint8_t> missingTrack = withTrack({0x00, 0xFF, 0x2F, 0x00});
    missingTrack[11] = 2;
    std::vector<uint8_t> noDivision = withTrack({0x00, 0xFF, 0x2F, 0x00});
    noDivision[13] = 0;
    std::vector<uint8_t> timecodeWithoutTicks = withTrack({0x00, 0xFF, 0x2F, 0x00});
    timecodeWithoutTicks[12] = 0xE7;  // -25 frames a second
    timecodeWithoutTicks[13] = 0;

    struct Case {
        char const* name;
        std::vector<uint8_t> data;
        char const* message;
    };
    // Each entry breaks one rule, and the message tells which check refused it. In the endless
    // delta, four bytes in a row ask for another, while a quantity has four bytes at most.
    Case const cases[] = {
        {"empty", {}, "no MThd header"},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd header"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "truncated header"},
        {"format 2", format2, "format 2 is not supported"},
        {"truncated chunk", truncatedChunk, "truncated chunk"},
        {"track missing", missingTrack, "announces 2 tracks, the file has 1"},
        {"division 0", noDivision, "time division 0"},
        {"timecode without ticks", timecodeWithoutTicks, "timecode division with 0 ticks per frame"},
        {"running status unset", withTrack({0x00, 0x3C, 0x64}), "running status not set"},
        // A meta event between two messages ends the running status.
        {"running status after meta", withTrack({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x64}),
         "running status not set"},
        // So does a system exclusive message, in either of its forms.
        {"running status after system exclusive",
         withTrack({0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x3E, 0x64}), "running status not set"},
        {"running status after an escape",
         withTrack({0x00, 0x90, 0x3C, 0x64, 0x00, 0xF7, 0x01, 0xF8, 0x00, 0x3E, 0x64}), "running status not set"},
        {"message cut short", withTrack({0x00, 0x90, 0x3C}), "missing data byte"},
        {"status in data", withTrack({0x00, 0x90, 0x3C, 0x90}), "bad or missing data byte"},
        {"endless delta", withTrack({0x80, 0x80, 0x80, 0x80, 0x00}), "truncated event"},
        {"system message", withTrack({0x00, 0xF8}), "system message in a track"},
        {"meta cut short", withTrack({0x00, 0xFF, 0x01, 0x05, 'a'}), "truncated meta event"},
    };
    for (Case const& c : cases) {
        MidiFile file;
        std::string error;
        // The name is printed on failure, since the loop gives no other hint of the case.
        EXPECT_FALSE(MidiFile::Parse(c.data, file, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// Timecode divisions: frames a second (the high byte, negated) times ticks a
// frame; -29 stands for 29.97 (30000 / 1001) frames a second.
TEST(MidiFileRead, TimecodeDivisionGivesSamplePositions)
{
    struct Case {
        uint8_t framesByte;
        uint32_t frames;  // where the event lies, in frames
        int64_t sample;  // at 48000 Hz
    };
    // 240 frames at 24 a second are 10 s, or 480000 samples; the other whole rates are given 10 s
    // as well. The 29.97 case runs for 30000 frames so that its time is a whole number of seconds,
    // 1001 * 48000 = 48048000 samples.
    Case const cases[] = {
        {0xE8, 24 * 10, 480000},  // -24
        {0xE7, 25 * 10, 480000},  // -25
        {0xE3, 30000, 48048000},  // -29: 30000 frames are 1001 s, not 1034.5 s
        {0xE2, 30 * 10, 480000},  // -30
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.framesByte));
        // At most 30000 * 40 = 1200000 ticks, which fits the three bytes of a 21-bit quantity.
        uint32_t const ticks = c.frames * 40;  // 40 ticks a frame
        std::vector<uint8_t> track;
        // Writes the delta from its high end and leaves out leading zero groups. The test looks at
        // the bits above as well, so a zero group in the middle is kept. 9600 ticks give 75 in the
        // second group, written as CB, and then 00.
        for (int shift = 21; shift > 0; shift -= 7)
            if ((ticks >> shift) != 0) track.push_back(static_cast<uint8_t>(((ticks >> shift) & 0x7F) | 0x80));
        track.push_back(static_cast<uint8_t>(ticks & 0x7F));
        track.insert(track.end(), {0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
        // The first division byte is the negated frame rate and the second the 40 ticks a frame;
        // the track length again fits one byte.
        std::vector<uint8_t> data = {
            'M', 'T',          'h', 'd', 0,   0,   0,   6, 0, 0, 0,
            1,   c.framesByte, 40,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
        data.insert(data.end(), track.begin(), track.end());
        MidiFile file;
        std::string error;
        ASSERT_TRUE(MidiFile::Parse(data, file, error)) << error;
        std::vector<SampleMidiEvent> const events = file.ToSamples(48000.0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].sample, c.sample);
    }
}

TEST(MidiFileRead, MissingFileNamesThePath)
{
    MidiFile file;
    std::string error;
    EXPECT_FALSE(MidiFile::Read("/nonexistent/dir/file.mid", file, error));
    // The whole text is compared here, so the path has to appear just as it was passed in.
    EXPECT_EQ(error, "cannot open /nonexistent/dir/file.mid");
}
