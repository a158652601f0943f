// The thorough panic in the core: the notes it tracks from what it forwards,
// what a burst holds for every combination of the options, bursts longer
// than a block, and host panics expanded on their way through.
#include "core/SPanicCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Goes through Make, so a test's input obeys the same rules as an adapter's. Frame and tag default
// to 0; tests that must tell host events from added ones pass their own tag.
SMidiEvent Event(Bytes const& bytes, int32_t frame = 0, uint32_t tag = 0)
{
    SMidiEvent event{};
    EXPECT_TRUE(SMidiEvent::Make(bytes.data(), bytes.size(), frame, event, tag));
    return event;
}

std::string Hex(SMidiEvent const& event)
{
    std::string text;
    // Room for the longest piece, a space and two digits, plus the terminator.
    char part[4];
    for (int i = 0; i < event.size; ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", event.bytes[i]);
        text += part;
    }
    return text;
}

// Turns events into text for comparison, which gives readable failures but leaves out frame and
// tag; tests that care about those check them separately.
std::vector<std::string> Hexes(std::vector<SMidiEvent> const& events)
{
    std::vector<std::string> texts;
    for (SMidiEvent const& event : events)
        texts.push_back(Hex(event));
    return texts;
}

// The expected text of one message on all 16 channels in rising order: 0xB0, 0x40, 0 gives B0 40
// 00 up to BF 40 00. With size 2 the third byte is 0 and is not printed. The event is filled
// directly, so these expectations do not depend on Make.
std::vector<std::string> OnEveryChannel(int status, int data1, int data2, int size = 3)
{
    std::vector<std::string> texts;
    for (int channel = 0; channel < 16; ++channel) {
        SMidiEvent event{0,
                         0,
                         static_cast<uint8_t>(size),
                         {static_cast<uint8_t>(status + channel), static_cast<uint8_t>(data1),
                          static_cast<uint8_t>(size == 3 ? data2 : 0)}};
        texts.push_back(Hex(event));
    }
    return texts;
}

void Append(std::vector<std::string>& to, std::vector<std::string> const& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Options by index, 0 to 7; send is left to Fire.
struct Options {
    bool notes, sounds, pitch, pedals, noteOffs, controllers, expand;
};

struct Core : SPanicCore {
    // Sets every option explicitly, so no test depends on the defaults. A bool arrives as 1.0 or
    // 0.0, clearly on either side of the threshold. Send is not touched, so building a core queues
    // nothing.
    explicit Core(Options const& options)
    {
        Resume();
        SetParameter(0, options.notes);
        SetParameter(1, options.sounds);
        SetParameter(2, options.pitch);
        SetParameter(kPedalsParameter, options.pedals);
        SetParameter(kNoteOffsParameter, options.noteOffs);
        SetParameter(kControllersParameter, options.controllers);
        SetParameter(kExpandParameter, options.expand);
    }
    // The result of the press is not checked here, because several tests press on purpose when the
    // burst has nothing to hold, such as note-offs with no note tracked.
    void Fire(int32_t frame = 0)
    {
        SetParameter(kSendParameter, 0.0f);
        SetParameter(kSendParameter, 1.0f, frame);
    }
    // One block; checks the block's own rules (room, time order).
    std::vector<SMidiEvent> Block(std::vector<SMidiEvent> const& input, SBurstPlacement placement = BURST_AT_FRAME,
                                  int capacity = kMaxBlockEvents, int32_t frames = 256)
    {
        std::vector<SMidiEvent> output(static_cast<size_t>(capacity));
        int const written =
            ProcessBlock(input.data(), static_cast<int>(input.size()), output.data(), capacity, frames, placement);
        // The core may write up to the capacity or its own limit of 256, whichever is smaller; a
        // capacity of 1000 still allows 256.
        EXPECT_LE(written, capacity < kMaxBlockEvents ? capacity : kMaxBlockEvents);
        output.resize(static_cast<size_t>(written));
        // Equal frames are fine, a step back is not. Because this runs in each block, inputs
        // passed here must themselves be in frame order.
        for (size_t i = 1; i < output.size(); ++i)
            EXPECT_LE(output[i - 1].frame, output[i].frame) << "event " << i << " goes back in time";
        return output;
    }
    // Blocks without input until nothing waits; every event in order.
    std::vector<SMidiEvent> Drain(int capacity = kMaxBlockEvents, int* blocks = nullptr)
    {
        std::vector<SMidiEvent> all;
        int count = 0;
        for (; BurstWaiting() && count < 10000; ++count) {
            std::vector<SMidiEvent> const block = Block({}, BURST_AT_FRAME, capacity);
            all.insert(all.end(), block.begin(), block.end());
        }
        if (blocks) *blocks = count;
        return all;
    }
};

// With this set a burst holds nothing but the tracked notes' releases, so draining one reads out
// the tracker.
Options const kNoteOffsOnly{false, false, false, false, true, false, false};
Options const kEverything{true, true, true, true, true, true, true};

// ---- The tracker: input streams -> tracked notes (the burst's note-offs) ----

TEST(ThoroughPanic, TrackedNotesFollowTheForwardedStream)
{
    struct Case {
        char const* what;
        std::vector<Bytes> input;
        std::vector<std::string> noteOffs;
    };
    Case const cases[] = {
        {"one note", {{0x90, 0x3C, 0x64}}, {"80 3C 00"}},
        {"released", {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x40}}, {}},
        {"velocity 0 is a note-off", {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}}, {}},
        {"struck twice, unreleased: two", {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x50}}, {"80 3C 00", "80 3C 00"}},
        {"struck twice, released once", {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x50}, {0x80, 0x3C, 0x00}}, {"80 3C 00"}},
        {"a release of a key never struck changes nothing", {{0x80, 0x3C, 0x00}, {0x90, 0x3E, 0x64}}, {"80 3E 00"}},
        {"channels and keys apart",
         {{0x95, 0x40, 0x64}, {0x90, 0x40, 0x64}, {0x9F, 0x7F, 0x01}, {0x90, 0x00, 0x64}, {0x85, 0x41, 0x00}},
         {"80 00 00", "80 40 00", "85 40 00", "8F 7F 00"}},
        {"other messages are not notes",
         {{0xB0, 0x40, 0x7F}, {0xA0, 0x3C, 0x64}, {0xC0, 0x05}, {0xE0, 0x00, 0x7F}, {0xF8}},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Core core(kNoteOffsOnly);
        std::vector<SMidiEvent> input;
        for (Bytes const& bytes : c.input)
            input.push_back(Event(bytes));
        core.Block(input);
        core.Fire();
        EXPECT_EQ(Hexes(core.Drain()), c.noteOffs);
        // The second press must give nothing: making the note-offs also clears the counts, so the
        // same notes are not released twice.
        core.Fire();
        EXPECT_TRUE(core.Drain().empty()) << "no note stays tracked after a burst";
    }
}

TEST(ThoroughPanic, TheNotesOfEverySixteenChannels)
{
    Core core(kNoteOffsOnly);
    std::vector<SMidiEvent> input;
    std::vector<std::string> expected;
    for (int channel = 0; channel < 16; ++channel) {
        input.push_back(Event({static_cast<uint8_t>(0x90 + channel), 0x30, 0x64}));
        expected.push_back(Hex(Event({static_cast<uint8_t>(0x80 + channel), 0x30, 0x00})));
    }
    core.Block(input);
    core.Fire();
    EXPECT_EQ(Hexes(core.Drain()), expected);
}

// ---- Burst contents for every combination of the options ----

TEST(ThoroughPanic, EveryOptionCombinationSendsItsPartsInOrder)
{
    // Sounding: key 3C struck twice on channel 1, key 24 on channel 10.
    std::vector<Bytes> const sounding = {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x64}, {0x99, 0x24, 0x64}};
    // Six bits for six options, lowest bit first. Expand stays off since it concerns panics
    // arriving from the host, and none arrives here. Combination 0 expects an empty burst;
    // combination 63 expects 48 + 3 + 16 + 16 + 16 + 32 = 131 events.
    for (int combination = 0; combination < 64; ++combination) {
        Options const options{(combination & 1) != 0,
                              (combination & 2) != 0,
                              (combination & 4) != 0,
                              (combination & 8) != 0,
                              (combination & 16) != 0,
                              (combination & 32) != 0,
                              false};
        SCOPED_TRACE("options " + std::to_string(combination));
        std::vector<std::string> expected;
        // The order of these blocks is the order required of the burst: pedals up before the
        // note-offs, so that a held pedal does not keep released notes sounding, and the
        // channel-wide messages after them.
        if (options.pedals) {
            // One controller goes to all 16 channels before the next one starts, which makes 3 x
            // 16 = 48 events.
            Append(expected, OnEveryChannel(0xB0, 0x40, 0));
            Append(expected, OnEveryChannel(0xB0, 0x42, 0));
            Append(expected, OnEveryChannel(0xB0, 0x45, 0));
        }
        // A key struck twice gets two releases in a row.
        if (options.noteOffs) Append(expected, {"80 3C 00", "80 3C 00", "89 24 00"});
        if (options.notes) Append(expected, OnEveryChannel(0xB0, 0x7B, 0));
        if (options.sounds) Append(expected, OnEveryChannel(0xB0, 0x78, 0));
        if (options.pitch) Append(expected, OnEveryChannel(0xE0, 0x00, 0x40));
        if (options.controllers) {
            Append(expected, OnEveryChannel(0xB0, 0x01, 0));
            Append(expected, OnEveryChannel(0xD0, 0x00, 0, 2));
        }
        Core core(options);
        std::vector<SMidiEvent> input;
        for (Bytes const& bytes : sounding)
            input.push_back(Event(bytes, 3));
        // Pressed before the notes have passed through, yet the burst must contain their releases:
        // it looks up the tracked notes when the block reaches its frame, 10, and the notes at
        // frame 3 have been forwarded by then.
        core.Fire(10);
        std::vector<SMidiEvent> const block = core.Block(input);
        // Skips the three input notes, which sit at an earlier frame and so come first.
        std::vector<SMidiEvent> burst(block.begin() + 3, block.end());
        EXPECT_EQ(Hexes(burst), expected);
        for (SMidiEvent const& event : burst) {
            EXPECT_EQ(event.frame, 10);
            EXPECT_EQ(event.tag, SMidiEvent::kBurstTag);
        }
    }
}

// ---- Bursts longer than a block ----

TEST(ThoroughPanic, TwoThousandFortyEightNotesLeaveOverBlocksOfAtMost256)
{
    Core core(kEverything);
    // Every key of every channel, 128 to a block as a host would send them.
    std::vector<std::string> noteOffs;
    for (int channel = 0; channel < 16; ++channel) {
        std::vector<SMidiEvent> input;
        for (int key = 0; key < 128; ++key) {
            input.push_back(Event({static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(key), 0x64}));
            noteOffs.push_back(Hex(Event({static_cast<uint8_t>(0x80 + channel), static_cast<uint8_t>(key), 0})));
        }
        core.Block(input);
    }
    std::vector<std::string> expected;
    Append(expected, OnEveryChannel(0xB0, 0x40, 0));
    Append(expected, OnEveryChannel(0xB0, 0x42, 0));
    Append(expected, OnEveryChannel(0xB0, 0x45, 0));
    Append(expected, noteOffs);
    Append(expected, OnEveryChannel(0xB0, 0x7B, 0));
    Append(expected, OnEveryChannel(0xB0, 0x78, 0));
    Append(expected, OnEveryChannel(0xE0, 0x00, 0x40));
    Append(expected, OnEveryChannel(0xB0, 0x01, 0));
    Append(expected, OnEveryChannel(0xD0, 0x00, 0, 2));
    // The burst holds 2,048 note-offs and 8 x 16 = 128 other messages. That is far more than the
    // queue's 256 places, so it has to be produced piece by piece as blocks make room.
    core.Fire();
    struct Case {
        int capacity;
        int blocks;
    };
    // 2,176 events: nine blocks of 256 at most, or many of a small host list.
    for (Case const c : {Case{SPanicCore::kMaxBlockEvents, 9}, Case{1000, 9}, Case{7, 311}}) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        // The previous round released all notes and left the tracker empty, so the later rounds
        // strike them again, here one note to a block. The first round uses the notes played
        // above.
        if (c.capacity != SPanicCore::kMaxBlockEvents) {
            for (int channel = 0; channel < 16; ++channel)
                for (int key = 0; key < 128; ++key)
                    core.Block({Event({static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(key), 0x64})});
            core.Fire();
        }
        int blocks = 0;
        EXPECT_EQ(Hexes(core.Drain(c.capacity, &blocks)), expected);
        EXPECT_EQ(blocks, c.blocks);
    }
}

// The count per key stops at kMostPerKey and does not wrap round, which would give a few releases
// or none. The 300 strikes have to stay above that limit for the test to reach it.
TEST(ThoroughPanic, AKeyStruckMoreTimesThanCountedGetsTheMostCounted)
{
    Core core(kNoteOffsOnly);
    for (int strike = 0; strike < 300; ++strike)
        core.Block({Event({0x90, 0x3C, 0x64})});
    core.Fire();
    EXPECT_EQ(core.Drain().size(), static_cast<size_t>(SNoteTracker::kMostPerKey));
}

// ---- A panic while keys are still held ----

TEST(ThoroughPanic, APanicWhileKeysAreHeld)
{
    // The keys' own releases after the panic find nothing tracked: the next
    // panic has no note-offs, and a key struck after it has its own.
    Core core(kNoteOffsOnly);
    core.Block({Event({0x90, 0x3C, 0x64}), Event({0x90, 0x40, 0x64})});
    core.Fire();
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(Hexes(core.Drain()), (std::vector<std::string>{"80 3C 00", "80 40 00"}));
    // The releases of 3C and 40 arrive after the panic already released them. They pass through
    // without making the counts negative, and the new strike of 43 is the one note left for the
    // next burst.
    core.Block({Event({0x80, 0x3C, 0x00}), Event({0x90, 0x43, 0x64}), Event({0x80, 0x40, 0x00})});
    core.Fire();
    EXPECT_EQ(Hexes(core.Drain()), (std::vector<std::string>{"80 43 00"}));

    // The note-offs cover the notes forwarded before the burst's place in the
    // block: after every input (a host list in order), or at its frame.
    struct Case {
        char const* what;
        SBurstPlacement placement;
        int32_t burstFrame;
        std::vector<std::string> block;
    };
    // Notes at frames 2 and 9, with the burst placed around them. At frame 5 it knows the first
    // note and releases that one alone; at frame 2 it still comes after the note of the same
    // frame; at frame 1 nothing is tracked yet, so the block holds just the two notes.
    Case const cases[] = {
        {"after the input", BURST_AFTER_INPUT, 5, {"90 3C 64", "90 40 64", "80 3C 00", "80 40 00"}},
        {"at a frame between the notes", BURST_AT_FRAME, 5, {"90 3C 64", "80 3C 00", "90 40 64"}},
        {"at the first note's frame, after it", BURST_AT_FRAME, 2, {"90 3C 64", "80 3C 00", "90 40 64"}},
        {"before both", BURST_AT_FRAME, 1, {"90 3C 64", "90 40 64"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new core for each case, because notes left tracked by one case would add releases to
        // the next.
        Core fresh(kNoteOffsOnly);
        fresh.Fire(c.burstFrame);
        EXPECT_EQ(Hexes(fresh.Block({Event({0x90, 0x3C, 0x64}, 2), Event({0x90, 0x40, 0x64}, 9)}, c.placement)),
                  c.block);
    }
}

// ---- Host panics passing through ----

TEST(ThoroughPanic, HostPanicsWithAndWithoutExpand)
{
    // Three strikes on the first channel, one key of them twice, and one on the second, so the
    // cases can show that an expanded panic releases the notes of its own channel and leaves the
    // other's tracked.
    std::vector<Bytes> const held = {{0x90, 0x3C, 0x64}, {0x91, 0x3E, 0x64}, {0x90, 0x30, 0x64}, {0x90, 0x30, 0x64}};
    struct Case {
        char const* what;
        bool expand, pedals;
        Bytes panic;
        std::vector<std::string> block;  // the host's panic at frame 7, then a note
        std::vector<std::string> laterBurst;  // note-offs left for a later burst
    };
    // Expanding puts releases, and pedals where that option is on, directly before the host's
    // message and on its channel alone. Released notes then leave the tracker: after a panic on
    // the first channel, a later burst still has 81 3E and the newly struck 80 48. Controller 0x79
    // does not trigger this.
    Case const cases[] = {
        {"no expand",
         false,
         true,
         {0xB0, 0x7B, 0x00},
         {"B0 7B 00", "90 48 64"},
         {"80 30 00", "80 30 00", "80 3C 00", "80 48 00", "81 3E 00"}},
        {"all notes off expanded",
         true,
         false,
         {0xB0, 0x7B, 0x00},
         {"80 30 00", "80 30 00", "80 3C 00", "B0 7B 00", "90 48 64"},
         {"80 48 00", "81 3E 00"}},
        {"all sound off expanded, with pedals",
         true,
         true,
         {0xB1, 0x78, 0x00},
         {"B1 40 00", "B1 42 00", "B1 45 00", "81 3E 00", "B1 78 00", "90 48 64"},
         {"80 30 00", "80 30 00", "80 3C 00", "80 48 00"}},
        {"another controller is no panic",
         true,
         true,
         {0xB0, 0x79, 0x00},
         {"B0 79 00", "90 48 64"},
         {"80 30 00", "80 30 00", "80 3C 00", "80 48 00", "81 3E 00"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Core core({false, false, false, c.pedals, true, false, c.expand});
        std::vector<SMidiEvent> input;
        for (Bytes const& bytes : held)
            input.push_back(Event(bytes));
        core.Block(input);
        std::vector<SMidiEvent> const block = core.Block({Event(c.panic, 7, 1), Event({0x90, 0x48, 0x64}, 9, 2)});
        EXPECT_EQ(Hexes(block), c.block);
        for (SMidiEvent const& event : block) {
            bool const host = event.tag != SMidiEvent::kBurstTag;
            // Reads as (host and note-on) ? 9 : 7. The events added by the expansion carry the
            // burst tag and take the frame of the panic they belong to.
            EXPECT_EQ(event.frame, host && event.bytes[0] == 0x90 ? 9 : 7) << Hex(event);
        }
        // The burst's own pedals (48) come before its note-offs.
        core.Fire();
        std::vector<SMidiEvent> later = core.Drain();
        // The 48 are three pedal controllers on 16 channels; removing them leaves the note-offs to
        // compare. The begin() + 48 relies on the burst having put the pedals first.
        if (c.pedals) later.erase(later.begin(), later.begin() + 48);
        EXPECT_EQ(Hexes(later), c.laterBurst);
    }
}

TEST(ThoroughPanic, AnExpandedHostPanicWithoutRoomLetsTheRestOutNext)
{
    // Expand alone is on: the expansion releases tracked notes even with the note-off option off,
    // which governs the core's own burst.
    Core core({false, false, false, false, false, false, true});
    std::vector<SMidiEvent> notes;
    for (int key = 0; key < 128; ++key)
        notes.push_back(Event({0x90, static_cast<uint8_t>(key), 0x64}));
    core.Block(notes);
    // 200 host events, the panic last: room for 56 note-offs before it.
    std::vector<SMidiEvent> input(199, Event({0xA5, 0x10, 0x10}, 3));
    input.push_back(Event({0xB0, 0x7B, 0x00}, 4));
    std::vector<SMidiEvent> const block = core.Block(input);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(Hex(block[199]), "80 00 00");
    EXPECT_EQ(Hex(block[254]), "80 37 00");
    EXPECT_EQ(Hex(block[255]), "B0 7B 00");
    EXPECT_TRUE(core.BurstWaiting());
    // The other 128 - 56 = 72 releases, keys 38 to 7F, wait like a burst's remainder and lead the
    // next block at frame 0, no longer at the panic's frame 4.
    std::vector<SMidiEvent> const rest = core.Drain();
    ASSERT_EQ(rest.size(), 72u);
    EXPECT_EQ(Hex(rest.front()), "80 38 00");
    EXPECT_EQ(Hex(rest.back()), "80 7F 00");
    EXPECT_EQ(rest.front().frame, 0);
}

// ---- The record ----

TEST(ThoroughPanic, TheOptionsLiveInBytes52To55AndOldRecordsLoadThemOff)
{
    SPanicCore core;
    for (int index = SPanicCore::kPedalsParameter; index <= SPanicCore::kExpandParameter; ++index) {
        SCOPED_TRACE(index);
        // The bytes run in parameter order: the pedals parameter is in byte 52 and the expand
        // parameter, three further on, in byte 55.
        int const byte = 52 + index - SPanicCore::kPedalsParameter;
        EXPECT_EQ(core.RecordData()[byte], 0) << "a fresh record has it off";
        EXPECT_EQ(core.Parameter(index), 0.0f);
        core.SetParameter(index, 1.0f);
        EXPECT_EQ(core.RecordData()[byte], 1);
        EXPECT_STREQ(core.ParameterDisplay(index), "On");
    }
    for (int byte = 56; byte < SPanicRecord::kSize; ++byte)
        EXPECT_EQ(core.RecordData()[byte], 0) << byte;
    // A record of a build without the options: zeros after byte 51.
    unsigned char old[SPanicRecord::kSize] = {'o', 'l', 'd'};
    old[SPanicRecord::kNotesByte] = 1;
    old[SPanicRecord::kSoundsByte] = 1;
    EXPECT_EQ(core.LoadRecord(old, sizeof old), RECORD_LOADED);
    // The loop above left all four options on, so reading 0 here proves that the load overwrote
    // them and did not merely leave defaults in place.
    for (int index = SPanicCore::kPedalsParameter; index <= SPanicCore::kExpandParameter; ++index)
        EXPECT_EQ(core.Parameter(index), 0.0f) << index;
    // Shows that the record's own settings did arrive: this option is off in a fresh core and on
    // through the sounds byte.
    EXPECT_EQ(core.Parameter(1), 1.0f);
}

}  // namespace
