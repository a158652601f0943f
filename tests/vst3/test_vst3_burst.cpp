// velvetquench.vst3 hosted as a VST 3 host does: every burst event reaches
// the host whole and in offset order, whatever else the block carries and
// however few events the host's output list takes. The host library's
// output list records an offset before the previous one as a fault, which
// Started::Block reports.
#include "Vst3Session.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_VST3_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using Midi = std::vector<uint8_t>;

v3_event NoteOn(int32_t offset, int16_t channel, int16_t pitch)
{
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.sample_offset = offset;
    event.type = V3_EVENT_NOTE_ON;
    event.note_on = {channel, pitch, 0.0f, 0.5f, 0, -1};
    return event;
}

// The defaults: All Notes Off, then pitch bend centre, on 16 channels.
std::vector<Midi> OneBurst()
{
    std::vector<Midi> burst;
    for (int c = 0; c < 16; ++c)
        burst.push_back({static_cast<uint8_t>(0xB0 | c), 0x7B, 0x00});
    for (int c = 0; c < 16; ++c)
        burst.push_back({static_cast<uint8_t>(0xE0 | c), 0x00, 0x40});
    return burst;
}

bool IsBurst(Midi const& m) { return m.size() == 3 && ((m[0] & 0xF0) == 0xB0 || (m[0] & 0xF0) == 0xE0); }

// One block: what left, split into the burst's events and the host's notes.
struct Block {
    std::vector<Midi> burst;
    std::vector<int32_t> burstOffsets;
    size_t notes = 0;
    std::vector<int32_t> offsets;
};

Block Pass(Started& s, EventList& events, ParamChanges& params)
{
    Block block;
    std::vector<Midi> const midi = s.Block(events, params);
    EXPECT_EQ(midi.size(), s.output.Events().size());
    EXPECT_LE(midi.size(), 256u) << "at most 256 events a block";
    for (size_t i = 0; i < midi.size() && i < s.output.Events().size(); ++i) {
        int32_t const offset = s.output.Events()[i].sample_offset;
        block.offsets.push_back(offset);
        if (IsBurst(midi[i])) {
            block.burst.push_back(midi[i]);
            block.burstOffsets.push_back(offset);
        } else {
            ++block.notes;
        }
    }
    return block;
}

// Each case: the host's notes of one block and the send parameter switched
// on at an offset. The offsets that leave never decrease (the host's own
// unsorted input is held at the latest offset seen), every note leaves, the
// burst takes what room the notes leave of 256 and the rest leads the next
// block at offset 0.
TEST(Vst3Burst, TheListGoesForwardInTimeAndABurstThatDoesNotFitLeavesInTheNextBlock)
{
    struct Case {
        char const* name;
        std::vector<int32_t> offsets;
        int32_t press;
        int32_t burstOffset;
        size_t burstNow;  // of 32
    };
    std::vector<int32_t> many;
    for (int32_t i = 0; i < 250; ++i)
        many.push_back(i * 4);
    Case const cases[] = {
        {"no events", {}, 0, 0, 32},
        {"events at 0", {0, 0, 0}, 0, 0, 32},
        {"late events", {100, 800, 1000}, 0, 0, 32},
        {"late events and a late press", {100, 800, 1000}, 900, 900, 32},
        {"unsorted host input", {800, 10, 300}, 500, 500, 32},
        {"250 events", many, 0, 0, 6},
        {"250 events and a press after them", many, 1010, 1010, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(1024);
        EventList events;
        ParamChanges params;
        for (size_t i = 0; i < c.offsets.size(); ++i)
            events.Add(NoteOn(c.offsets[i], static_cast<int16_t>(i % 16), static_cast<int16_t>(i % 128)));
        params.Add(3, c.press, 1.0);
        Block const now = Pass(s, events, params);
        for (size_t i = 1; i < now.offsets.size(); ++i)
            EXPECT_LE(now.offsets[i - 1], now.offsets[i]) << i;
        EXPECT_EQ(now.notes, c.offsets.size()) << "every host event goes out";
        EXPECT_EQ(now.burst.size(), c.burstNow);
        for (int32_t offset : now.burstOffsets)
            EXPECT_EQ(offset, c.burstOffset);

        EventList none;
        ParamChanges nothing;
        Block const next = Pass(s, none, nothing);
        EXPECT_EQ(next.burst.size(), 32 - c.burstNow) << "the rest in the next block";
        for (int32_t offset : next.offsets)
            EXPECT_EQ(offset, 0);
        std::vector<Midi> whole = now.burst;
        whole.insert(whole.end(), next.burst.begin(), next.burst.end());
        EXPECT_EQ(whole, OneBurst()) << "whole and in order";
        EXPECT_TRUE(Pass(s, none, nothing).offsets.empty());
    }
}

// A second press while the rest of the first burst still waits: both leave
// whole, the first before the second, and no note of the host's is pushed
// out to make room.
TEST(Vst3Burst, ASecondPressWhileABurstIsCarriedFollowsItWhole)
{
    Started s(1024);
    ParamChanges params;
    EventList events;
    for (int i = 0; i < 250; ++i)
        events.Add(NoteOn(i * 4, 0, static_cast<int16_t>(i % 128)));
    params.Add(3, 0, 1.0);
    std::vector<Midi> bursts;
    std::vector<size_t> notes;
    std::vector<size_t> burstCounts;
    auto run = [&] {
        Block const b = Pass(s, events, params);
        bursts.insert(bursts.end(), b.burst.begin(), b.burst.end());
        notes.push_back(b.notes);
        burstCounts.push_back(b.burst.size());
        for (size_t i = 1; i < b.offsets.size(); ++i)
            EXPECT_LE(b.offsets[i - 1], b.offsets[i]);
    };
    run();  // 250 notes and 6 of the first burst
    params.Clear();
    params.Add(3, 0, 0.0);
    params.Add(3, 1, 1.0);
    run();  // 250 notes and 6 more of the first
    events.Reset(1024);
    params.Clear();
    run();  // the first's last 20, then the second whole
    EXPECT_EQ(notes, (std::vector<size_t>{250, 250, 0}));
    EXPECT_EQ(burstCounts, (std::vector<size_t>{6, 6, 52}));
    std::vector<Midi> expected = OneBurst();
    std::vector<Midi> const second = OneBurst();
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(bursts, expected) << "both bursts whole and in order";
}

// A host whose output list takes only so many events a block: what it
// refuses of a burst leads the next blocks, in order, the host's own notes
// of those blocks still go out, and each block keeps within what the host
// takes. A second press meanwhile follows the first whole.
TEST(Vst3Burst, WhatACappedHostListRefusesOfABurstLeavesInTheNextBlocks)
{
    for (size_t cap : {size_t{1}, size_t{10}, size_t{40}}) {
        SCOPED_TRACE("capacity " + std::to_string(cap));
        Started s(256);
        s.output.SetCapacity(cap);
        std::vector<Midi> bursts;
        size_t notes = 0;
        size_t notesSent = 0;
        for (int block = 0; block < 80; ++block) {
            EventList events;
            ParamChanges params;
            // A note a block (two in the first, around the press), once the
            // host's list has room for them beside the burst.
            size_t const blockNotes = cap > 1 ? (block == 0 ? 2 : 1) : 0;
            for (size_t i = 0; i < blockNotes; ++i)
                events.Add(NoteOn(static_cast<int32_t>(20 * i + 5), 0, 60));
            notesSent += blockNotes;
            if (block == 0) params.Add(3, 10, 1.0);
            if (block == 1) params.Add(3, 3, 0.0), params.Add(3, 4, 1.0);
            Block const b = Pass(s, events, params);
            EXPECT_LE(b.offsets.size(), cap) << block;
            for (size_t i = 1; i < b.offsets.size(); ++i)
                EXPECT_LE(b.offsets[i - 1], b.offsets[i]) << block;
            bursts.insert(bursts.end(), b.burst.begin(), b.burst.end());
            notes += b.notes;
            if (block > 0 && cap > 1) {
                EXPECT_EQ(b.notes, blockNotes) << "the host's notes keep their place " << block;
            }
        }
        std::vector<Midi> expected = OneBurst();
        std::vector<Midi> const second = OneBurst();
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(bursts, expected) << "both bursts whole and in order";
        if (cap > 1) {
            EXPECT_GE(notes + 1, notesSent) << "at most the one note the first block's cut met";
        }
    }
}

v3_event NoteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.sample_offset = offset;
    event.type = V3_EVENT_NOTE_OFF;
    event.note_off = {channel, pitch, velocity, -1, 0.0f};
    return event;
}

// The note tracker sees the notes as the VST 3 adapter forwards them: note-on
// events (one under half a velocity step still sounds, as velocity 1), note-off
// events, and note-ons of velocity 0, which are note-offs; with Note-Offs on
// (All Notes Off, All Sounds Off and pitch bend off) the burst is a note-off for each note still
// down, a key struck twice getting two, and nothing once all are released.
TEST(Vst3Burst, TheNoteOffsAreThoseOfTheNotesForwardedAndStillDown)
{
    struct Case {
        char const* what;
        std::vector<v3_event> events;
        std::vector<Midi> forwarded;
        std::vector<Midi> burst;
    };
    Case const cases[] = {
        {"notes down on two channels, one struck twice",
         {NoteOn(1, 0, 60), NoteOn(2, 3, 64), NoteOn(3, 0, 60)},
         {{0x90, 60, 64}, {0x93, 64, 64}, {0x90, 60, 64}},
         {{0x80, 60, 0}, {0x80, 60, 0}, {0x83, 64, 0}}},
        {"a note-off event releases its key",
         {NoteOn(1, 0, 60), NoteOn(2, 0, 62), NoteOff(3, 0, 60, 0.5f)},
         {{0x90, 60, 64}, {0x90, 62, 64}, {0x80, 60, 64}},
         {{0x80, 62, 0}}},
        {"a note-on of velocity 0 is a note-off",
         {NoteOn(1, 5, 70), NoteOn(2, 5, 71),
          [] {
              v3_event e = NoteOn(3, 5, 70);
              e.note_on.velocity = 0.0f;
              return e;
          }()},
         {{0x95, 70, 64}, {0x95, 71, 64}, {0x85, 70, 0}},
         {{0x85, 71, 0}}},
        {"a velocity under half a step still sounds",
         {[] {
             v3_event e = NoteOn(1, 2, 50);
             e.note_on.velocity = 0.001f;
             return e;
         }()},
         {{0x92, 50, 1}},
         {{0x82, 50, 0}}},
        {"every note released: no note-off",
         {NoteOn(1, 0, 60), NoteOff(2, 0, 60, 0.0f)},
         {{0x90, 60, 64}, {0x80, 60, 0}},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Started s;
        EventList events;
        ParamChanges params;
        params.Add(0, 0, 0.0);  // All Notes Off off
        params.Add(2, 0, 0.0);  // pitch bend off
        params.Add(5, 0, 1.0);  // Note-Offs on
        for (v3_event const& e : c.events)
            events.Add(e);
        EXPECT_EQ(s.Block(events, params), c.forwarded);
        EventList none;
        ParamChanges press;
        press.Add(3, 7, 1.0);
        EXPECT_EQ(s.Block(none, press), c.burst);
        for (v3_event const& e : s.output.Events())
            EXPECT_EQ(e.sample_offset, 7);
        ParamChanges again;
        again.Add(3, 0, 0.0);
        again.Add(3, 1, 1.0);
        EXPECT_TRUE(s.Block(none, again).empty()) << "the notes are clear after a burst";
    }
}

// Every option on, 200 notes sounding and a host list that takes 40 events
// a block: the thorough burst (pedals, 200 note-offs, the channel messages,
// controllers: 504 events) leaves whole and in order over the blocks.
TEST(Vst3Burst, TheThoroughBurstLeavesWholeThroughACappedHostList)
{
    Started s;
    EventList events;
    ParamChanges params;
    for (v3_param_id id : {1u, 4u, 5u, 6u})
        params.Add(id, 0, 1.0);
    for (int i = 0; i < 200; ++i)
        events.Add(NoteOn(0, static_cast<int16_t>(i / 100), static_cast<int16_t>(i % 100)));
    EXPECT_EQ(s.Block(events, params).size(), 200u);
    s.output.SetCapacity(40);
    std::vector<Midi> expected;
    auto everyChannel = [&](uint8_t status, uint8_t data1, bool two = false) {
        for (int c = 0; c < 16; ++c)
            expected.push_back(two ? Midi{static_cast<uint8_t>(status | c), data1}
                                   : Midi{static_cast<uint8_t>(status | c), data1, 0});
    };
    for (uint8_t pedal : {0x40, 0x42, 0x45})
        everyChannel(0xB0, pedal);
    for (int i = 0; i < 200; ++i)
        expected.push_back({static_cast<uint8_t>(0x80 | (i / 100)), static_cast<uint8_t>(i % 100), 0});
    everyChannel(0xB0, 0x7B);
    everyChannel(0xB0, 0x78);
    for (int c = 0; c < 16; ++c)
        expected.push_back({static_cast<uint8_t>(0xE0 | c), 0x00, 0x40});
    everyChannel(0xB0, 0x01);
    everyChannel(0xD0, 0x00, true);
    std::vector<Midi> got;
    ParamChanges press;
    press.Add(3, 0, 1.0);
    EventList none;
    for (int block = 0; block < 20; ++block) {
        std::vector<Midi> const out = s.Block(none, block == 0 ? press : params);
        EXPECT_LE(out.size(), 40u);
        got.insert(got.end(), out.begin(), out.end());
        params.Clear();
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vqtest
