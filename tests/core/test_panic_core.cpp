// The panic core through its own interface, as a format adapter uses it: the
// neutral event rules, the burst's place among a block's events, the send
// decision's answer, what the listener hears and the record's load rules.
// The burst's contents and the VST 2 order are checked through the library's
// entry in the plug-in tests.
#include "core/SPanicCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a note-on on the first channel with velocity 0x40. The tests give inputs different tags
// so that they can tell which ones came out and in what order. The check is an EXPECT because
// gtest's ASSERT macros return nothing and so cannot stand in a function with a return value; if
// Make refused, the caller would get the zeroed event.
SMidiEvent Note(int32_t frame, uint8_t key, uint32_t tag = 0)
{
    uint8_t const bytes[] = {0x90, key, 0x40};
    SMidiEvent event{};
    EXPECT_TRUE(SMidiEvent::Make(bytes, sizeof bytes, frame, event, tag));
    return event;
}

struct Block {
    std::vector<SMidiEvent> events;
    // Counts the events the core added itself, told from the input by their tag alone, so a test
    // must never give kBurstTag to an input event. The comparison adds 1 or 0.
    int bursts() const
    {
        int count = 0;
        for (SMidiEvent const& event : events)
            count += event.tag == SMidiEvent::kBurstTag;
        return count;
    }
};

// Runs one block and returns exactly what the core reported as written. Tests that look at later
// blocks call it again on the same core, since what waits is kept there and not here.
Block ProcessOne(SPanicCore& core, std::vector<SMidiEvent> const& input, int32_t frames, SBurstPlacement placement,
                 int capacity = SPanicCore::kMaxBlockEvents)
{
    // One element more than the core is told about: with capacity 0 the vector still has storage,
    // so data() is a real pointer and the test is about room, not about a missing array.
    std::vector<SMidiEvent> output(static_cast<size_t>(capacity) + 1);
    int const written =
        core.ProcessBlock(input.data(), static_cast<int>(input.size()), output.data(), capacity, frames, placement);
    EXPECT_LE(written, capacity);
    // Cuts off the unused tail, so that events.size() is the written count and the zeroed spare
    // elements are not taken for output.
    output.resize(static_cast<size_t>(written));
    return {output};
}

// A running core with every option on: a burst is 48 events.
struct RunningCore : SPanicCore {
    // A fresh core is suspended and has parameters 0 and 2 on, which makes 32 events. Resume lets
    // blocks produce output, and parameter 1 adds one message on each of 16 channels: 32 + 16 =
    // 48, the number the tests below count with.
    RunningCore()
    {
        Resume();
        SetParameter(1, 1.0f);
    }
    void Fire(int32_t frame = 0)
    {
        // A burst is made on the change from off to on, so send has to go off first; without this
        // a second Fire would change nothing and return false. The ASSERT below ends this helper,
        // not the test that called it.
        SetParameter(kSendParameter, 0.0f);
        ASSERT_TRUE(SetParameter(kSendParameter, 1.0f, frame));
    }
};

TEST(MidiEventMake, ShortMessagesPassAndSystemExclusiveDoesNot)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool forwarded;
    };
    Case const cases[] = {
        {{0x90, 0x3C, 0x64}, true},  // note on
        {{0xC5, 0x07}, true},  // program change, two bytes
        {{0xF8}, true},  // clock, one byte
        {{0xF0, 0x7E, 0xF7}, false},  // a whole system exclusive message in three bytes
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},
        {{0xF7}, false},  // the end of one
        {{0x3C, 0x64}, false},  // no status byte
        {{}, false},
        {{0x90, 0x3C, 0x64, 0x00}, false},  // longer than any short message
    };
    for (Case const& c : cases) {
        // The event starts with values no case would produce, so stale content shows. A two-byte
        // message must leave 0 in the third byte, not the 3 put here, and a refused one must leave
        // frame 7 rather than take 17.
        SMidiEvent event{7, 9, 0, {1, 2, 3}};
        bool const made = SMidiEvent::Make(c.bytes.data(), c.bytes.size(), 17, event, 5);
        // The conditional makes the byte an int, so a failure prints a number and not a character;
        // -1 stands for the empty message, which has no first byte to read.
        EXPECT_EQ(made, c.forwarded) << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0]);
        if (!made) {
            EXPECT_EQ(event.frame, 7) << "a refused message leaves the event alone";
            continue;
        }
        EXPECT_EQ(event.frame, 17);
        EXPECT_EQ(event.tag, 5u);
        ASSERT_EQ(event.size, c.bytes.size());
        // All three bytes are compared whatever the size: for the clock message the event must
        // hold 0xF8, 0, 0.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(event.bytes[i], i < c.bytes.size() ? c.bytes[i] : 0);
    }
}

TEST(PanicCoreBlock, BurstAtItsFrameAmongTheInput)
{
    // In frame order, the burst after the input events of its own frame.
    RunningCore core;
    // The press comes before the block and asks for frame 64, where an input event also sits.
    // Expected order: inputs 0 and 1 at indexes 0 and 1, the burst at 2 to 49, then the inputs of
    // frames 65 and 100 at 50 and 51.
    core.Fire(64);
    Block block =
        ProcessOne(core, {Note(0, 1, 0), Note(64, 2, 1), Note(65, 3, 2), Note(100, 4, 3)}, 128, BURST_AT_FRAME);
    ASSERT_EQ(block.events.size(), 4u + 48u);
    EXPECT_EQ(block.events[0].tag, 0u);
    EXPECT_EQ(block.events[1].tag, 1u);
    for (int i = 2; i < 50; ++i) {
        EXPECT_EQ(block.events[i].tag, SMidiEvent::kBurstTag) << i;
        EXPECT_EQ(block.events[i].frame, 64) << i;
    }
    // The burst goes message by message and, within one message, channel by channel: it opens with
    // a controller on the first channel (0xB0) and closes with pitch bend on the sixteenth (0xE0 +
    // 15 = 0xEF).
    EXPECT_EQ(block.events[2].bytes[0], 0xB0);
    EXPECT_EQ(block.events[49].bytes[0], 0xEF);
    EXPECT_EQ(block.events[50].tag, 2u);
    EXPECT_EQ(block.events[51].tag, 3u);
}

// Two presses before one block, with their frames limited twice: first to the block, 0 to its last
// frame, then to no earlier than the press before. In the second case 500 becomes 127, and 20 is
// raised to 127 as well, because output must not go back in time.
TEST(PanicCoreBlock, BurstFramesStayInsideTheBlockAndInOrder)
{
    struct Case {
        int32_t firstFrame, secondFrame, blockFrames;
        int32_t expectedFirst, expectedSecond;
    };
    Case const cases[] = {
        {10, 20, 128, 10, 20}, {500, 20, 128, 127, 127},  // past the end: the last frame, and no going back
        {30, 5, 128, 30, 30},  // a later burst never goes before an earlier one
        {-4, 3, 128, 0, 3},    {9, 9, 0, 0, 0},  // a block without frames keeps both for the next
    };
    for (Case const& c : cases) {
        RunningCore core;
        core.Fire(c.firstFrame);
        core.Fire(c.secondFrame);
        Block block = ProcessOne(core, {}, c.blockFrames, BURST_AT_FRAME);
        // A block of no frames has no place to put an event, so it returns nothing. Both bursts
        // then lead the following block at frame 0, although they asked for frame 9, since that
        // frame belonged to a block already past.
        if (c.blockFrames == 0) {
            EXPECT_TRUE(block.events.empty());
            block = ProcessOne(core, {}, 64, BURST_AT_FRAME);
        }
        ASSERT_EQ(block.events.size(), 96u);
        // Two bursts of 48 make 96 events, so index 0 belongs to the first press and index 95 to
        // the second.
        EXPECT_EQ(block.events[0].frame, c.expectedFirst) << c.firstFrame << " " << c.secondFrame;
        EXPECT_EQ(block.events[95].frame, c.expectedSecond) << c.firstFrame << " " << c.secondFrame;
    }
}

// This placement ignores the frame given with the press: the burst follows the input and takes its
// highest frame, here 90 from the first event and not 3 from the last. Frame 90 stands even though
// the block has 64 frames, because the input is passed on unclamped.
TEST(PanicCoreBlock, AfterInputTakesTheLatestFrameOfTheInput)
{
    RunningCore core;
    core.Fire(40);
    Block block = ProcessOne(core, {Note(90, 1, 0), Note(3, 2, 1)}, 64, BURST_AFTER_INPUT);
    ASSERT_EQ(block.events.size(), 50u);
    EXPECT_EQ(block.events[0].frame, 90);
    EXPECT_EQ(block.events[1].frame, 3) << "the input as it came, not clamped, not sorted";
    EXPECT_EQ(block.events[2].frame, 90) << "the burst no earlier than any event before it";
    EXPECT_EQ(block.events[49].frame, 90);
    core.Fire(40);
    block = ProcessOne(core, {}, 64, BURST_AFTER_INPUT);
    ASSERT_EQ(block.events.size(), 48u);
    EXPECT_EQ(block.events[0].frame, 0) << "no input: frame 0";
}

// The input is served first, up to the smaller of 256 and the capacity, and the burst gets what is
// left. With 250 inputs, 6 burst events leave now and 42 in the next block. With 300 inputs, 44
// inputs are lost for good, while the whole burst of 48 waits.
TEST(PanicCoreBlock, CapAndCapacityDropTheInputsSurplusAndKeepTheBurstsForTheNextBlock)
{
    struct Case {
        int inputCount, capacity;
        SBurstPlacement placement;
        int expectedInput, expectedBurst;
    };
    Case const cases[] = {
        {250, 256, BURST_AFTER_INPUT, 250, 6},
        {300, 256, BURST_AFTER_INPUT, 256, 0},
        {300, 1000, BURST_AFTER_INPUT, 256, 0},  // a larger array does not lift the cap
        {10, 20, BURST_AFTER_INPUT, 10, 10},
        {250, 256, BURST_AT_FRAME, 250, 6},  // the input is never pushed out by the burst
        {0, 0, BURST_AT_FRAME, 0, 0},
    };
    for (Case const& c : cases) {
        RunningCore core;
        core.Fire(0);
        std::vector<SMidiEvent> input;
        // Tags number the inputs from 0, which lets the loop below prove that the surplus was cut
        // from the end. Keys wrap at 128 because a MIDI data byte holds 7 bits.
        for (int i = 0; i < c.inputCount; ++i)
            input.push_back(Note(1, static_cast<uint8_t>(i % 128), static_cast<uint32_t>(i)));
        Block block = ProcessOne(core, input, 64, c.placement, c.capacity);
        EXPECT_EQ(static_cast<int>(block.events.size()) - block.bursts(), c.expectedInput) << c.inputCount;
        EXPECT_EQ(block.bursts(), c.expectedBurst) << c.inputCount;
        // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for the
        // empty block of the last case.
        for (size_t i = 0; i + 1 < block.events.size(); ++i) {
            // Burst events share one tag and are outside the numbering, so a pair that includes
            // one says nothing about the input's order.
            if (block.events[i].tag == SMidiEvent::kBurstTag || block.events[i + 1].tag == SMidiEvent::kBurstTag)
                continue;
            ASSERT_EQ(block.events[i].tag + 1, block.events[i + 1].tag) << "input order kept";
        }
        // No input and full capacity, so the whole remainder must fit. In the last case, which had
        // no room at all, that is all 48, and LastCarried must report the same number.
        Block const next = ProcessOne(core, {}, 64, c.placement);
        EXPECT_EQ(next.bursts(), 48 - c.expectedBurst) << "the rest of the burst leaves in the next block";
        EXPECT_EQ(core.LastCarried(), 48 - c.expectedBurst);
        for (SMidiEvent const& event : next.events)
            EXPECT_EQ(event.frame, 0) << "carried events lead the block";
    }
}

TEST(PanicCoreBlock, EventsOfNoValidSizeAreDropped)
{
    RunningCore core;
    SMidiEvent empty = Note(0, 1, 0);
    // The size is overwritten by hand because Make yields sizes 1 to 3; this stands for an event
    // an adapter filled in itself. The bad events surround a good one, so the test also shows that
    // dropping one does not end the loop over the input.
    empty.size = 0;
    SMidiEvent tooLong = Note(0, 2, 1);
    tooLong.size = 4;
    Block block = ProcessOne(core, {empty, Note(0, 3, 2), tooLong}, 64, BURST_AFTER_INPUT);
    ASSERT_EQ(block.events.size(), 1u);
    EXPECT_EQ(block.events[0].tag, 2u);
}

TEST(PanicCoreBlock, SuspendedBlocksKeepTheBurstForLater)
{
    SPanicCore core;
    EXPECT_TRUE(core.IsSuspended()) << "a fresh core waits for its host";
    // A press is accepted while suspended, and its burst stays queued until a block runs after
    // Resume.
    EXPECT_TRUE(core.SetParameter(SPanicCore::kSendParameter, 1.0f));
    // Zeroed beforehand, so that a size still 0 after the call proves the suspended core did not
    // touch the array, besides reporting 0 events.
    SMidiEvent output[4] = {};
    SMidiEvent const input = Note(0, 1);
    EXPECT_EQ(core.ProcessBlock(&input, 1, output, 4, 64, BURST_AFTER_INPUT), 0);
    EXPECT_EQ(output[0].size, 0) << "nothing written";
    core.Resume();
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AFTER_INPUT).bursts(), 32);
    core.Suspend();
    EXPECT_EQ(core.Parameter(0), 1.0f) << "suspension resets no setting";
}

// What an adapter's block without input events asks before it calls the
// core: the answer follows the queue through posting, a suspended block, the
// block that takes the burst, and blocks with no or little room (which keep
// it, or its rest).
TEST(PanicCoreBlock, BurstWaitingFollowsTheQueue)
{
    SPanicCore core;
    EXPECT_FALSE(core.BurstWaiting()) << "fresh";
    EXPECT_TRUE(core.SetParameter(SPanicCore::kSendParameter, 1.0f));
    EXPECT_TRUE(core.BurstWaiting()) << "posted while suspended";
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AFTER_INPUT).bursts(), 0);
    EXPECT_TRUE(core.BurstWaiting()) << "a suspended block leaves it";
    core.Resume();
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AFTER_INPUT).bursts(), 32);
    EXPECT_FALSE(core.BurstWaiting()) << "taken";
    EXPECT_FALSE(core.SetParameter(SPanicCore::kSendParameter, 1.0f)) << "no change, no burst";
    EXPECT_FALSE(core.BurstWaiting());
    core.SetParameter(SPanicCore::kSendParameter, 0.0f);
    EXPECT_TRUE(core.SetParameter(SPanicCore::kSendParameter, 1.0f));
    // Capacity 0 takes nothing, capacity 10 takes ten, and the last block takes 32 - 10 = 22. The
    // flag has to stay up between them, or an adapter that skips idle blocks would leave the rest
    // of the burst behind.
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AT_FRAME, 0).bursts(), 0);
    EXPECT_TRUE(core.BurstWaiting()) << "kept by a block with no room";
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AT_FRAME, 10).bursts(), 10);
    EXPECT_TRUE(core.BurstWaiting()) << "the rest of it";
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AT_FRAME).bursts(), 22);
    EXPECT_FALSE(core.BurstWaiting()) << "all gone";
}

// Whatever a block did with the bursts waiting (took them whole, cut them
// at the cap or at the output's capacity, met a full queue), the flag after
// it says whether the next block without input finds burst events: up when
// some wait, down when none do. Adapters skip that block when it is down.
TEST(PanicCoreBlock, BurstWaitingSaysWhetherTheNextBlockFindsBurstEvents)
{
    struct Case {
        char const* what;
        int inputCount, capacity;
        SBurstPlacement placement;
        int presses;
    };
    Case const cases[] = {
        {"taken whole", 0, 256, BURST_AFTER_INPUT, 1},
        {"cut at the cap", 250, 256, BURST_AFTER_INPUT, 1},
        {"cut at the cap, at its frame", 250, 256, BURST_AT_FRAME, 1},
        {"behind a full block of input", 300, 256, BURST_AFTER_INPUT, 1},
        {"two cut at the cap", 200, 256, BURST_AFTER_INPUT, 2},
        {"no room at all", 0, 0, BURST_AFTER_INPUT, 1},
        {"no room at all, at its frame", 0, 0, BURST_AT_FRAME, 1},
        {"cut at the capacity", 10, 20, BURST_AFTER_INPUT, 1},
        {"more than the queue holds", 0, 256, BURST_AFTER_INPUT, 6},
        {"more than the queue holds, at its frame", 0, 256, BURST_AT_FRAME, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RunningCore core;
        for (int press = 0; press < c.presses; ++press)
            core.Fire(0);
        std::vector<SMidiEvent> input;
        for (int i = 0; i < c.inputCount; ++i)
            input.push_back(Note(1, static_cast<uint8_t>(i % 128), static_cast<uint32_t>(i)));
        ProcessOne(core, input, 64, c.placement, c.capacity);
        bool waiting = core.BurstWaiting();
        // The queue holds 256 events and a block can take as many, so eight blocks are ample. The
        // limit is there so that a flag which never goes down fails the test instead of hanging
        // it.
        for (int block = 0; block < 8 && waiting; ++block) {
            int const bursts = ProcessOne(core, {}, 64, c.placement).bursts();
            EXPECT_GT(bursts, 0) << "the flag was up before block " << block << " after";
            waiting = core.BurstWaiting();
        }
        EXPECT_FALSE(waiting) << "still up eight blocks after";
        EXPECT_EQ(ProcessOne(core, {}, 64, c.placement).bursts(), 0) << "the flag was down";
    }
}

// ---- The send decision and the listener ----

struct Recorder : SIPanicListener {
    // Writes each call as a short word with a space after it, so one string comparison checks
    // which calls came, in what order, and that there were no others.
    void ParameterChanged(int index, bool on) override { heard += std::to_string(index) + (on ? "+" : "-") + " "; }
    void RecordChanged() override { heard += "record "; }
    std::string heard;
};

TEST(PanicCoreSettings, SendDecisionAndWhatTheListenerHears)
{
    Recorder recorder;
    // The recorder is declared before the core and so destroyed after it; the core is handed its
    // address and must not outlive it.
    SPanicCore core(&recorder);
    core.Resume();
    struct Step {
        int index;
        float value;
        bool burst;
        char const* heard;
    };
    // The steps run on one core and build on each other, so their order matters. On means above
    // 0.5. Values outside 0 to 1, NaN and unknown indexes are ignored without a call to the
    // listener. A press with all options off is still stored and heard, but returns false since
    // there is nothing to send.
    Step const steps[] = {
        {3, 0.7f, true, "3+ "},  {3, 0.9f, false, ""},  // already on
        {3, 0.5f, false, "3- "},  // 0.5 is off
        {0, 1.5f, false, ""},  // out of range
        {0, -0.1f, false, ""},   {0, std::nanf(""), false, ""}, {8, 1.0f, false, ""},    {-1, 1.0f, false, ""},
        {1, 0.6f, false, "1+ "}, {1, 0.6f, false, ""},          {0, 0.0f, false, "0- "}, {2, 0.0f, false, "2- "},
        {1, 0.0f, false, "1- "}, {3, 1.0f, false, "3+ "},  // every option off: stored, nothing queued
        {2, 1.0f, false, "2+ "}, {3, 0.0f, false, "3- "},       {3, 1.0f, true, "3+ "},
    };
    for (Step const& step : steps) {
        recorder.heard.clear();
        EXPECT_EQ(core.SetParameter(step.index, step.value), step.burst) << step.index << " " << step.value;
        EXPECT_EQ(recorder.heard, step.heard) << step.index << " " << step.value;
    }
    Block block = ProcessOne(core, {}, 64, BURST_AFTER_INPUT);
    // The first burst keeps the contents it had when pressed, 32 events, although the options were
    // changed afterwards; the last press finds only parameter 2 on and adds 16.
    EXPECT_EQ(block.events.size(), 32u + 16u) << "the default burst, then one of pitch bend only";
}

TEST(PanicCoreSettings, FullQueueQueuesNoBurst)
{
    RunningCore core;
    for (int burst = 0; burst < 5; ++burst)
        core.Fire();  // 5 x 48 = 240
    core.SetParameter(SPanicCore::kSendParameter, 0.0f);
    // A press that fits in part is queued in part and still returns true: 240 + 16 fills the
    // queue's 256 and the other 32 events are dropped. The next press finds no room and returns
    // false.
    EXPECT_TRUE(core.SetParameter(SPanicCore::kSendParameter, 1.0f)) << "16 of 48 fit";
    core.SetParameter(SPanicCore::kSendParameter, 0.0f);
    EXPECT_FALSE(core.SetParameter(SPanicCore::kSendParameter, 1.0f)) << "none fits";
    EXPECT_EQ(core.Parameter(SPanicCore::kSendParameter), 1.0f) << "the setting is stored all the same";
    EXPECT_EQ(ProcessOne(core, {}, 64, BURST_AFTER_INPUT).bursts(), 256);
}

// ---- The record ----

std::vector<unsigned char> SavedBlock(char const* name, unsigned char send, size_t size)
{
    std::vector<unsigned char> block(size, 0xEE);
    std::memset(block.data(), 0, SPanicRecord::kSize);
    std::strcpy(reinterpret_cast<char*>(block.data()), name);
    block[SPanicRecord::kNotesByte] = 0;
    block[SPanicRecord::kSoundsByte] = 7;  // any non-zero byte is on
    block[SPanicRecord::kPitchByte] = 1;
    block[SPanicRecord::kSendByte] = send;
    return block;
}

TEST(PanicCoreRecord, LoadRules)
{
    struct Case {
        size_t size;
        SRecordLoadResult result;
    };
    Case const cases[] = {
        {0, RECORD_TOO_SHORT},
        {127, RECORD_TOO_SHORT},
        {128, RECORD_LOADED},
        {129, RECORD_FROM_NEWER_VERSION},
        {200, RECORD_FROM_NEWER_VERSION},
    };
    for (Case const& c : cases) {
        Recorder recorder;
        SPanicCore core(&recorder);
        core.Resume();
        unsigned char before[SPanicRecord::kSize];
        ASSERT_EQ(core.SaveRecord(before, sizeof before), SPanicRecord::kSize);
        // The buffer has at least 128 bytes even where the case claims 0 or 127; the claimed size
        // goes to LoadRecord separately, so the refusal must come from that number.
        auto block = SavedBlock("Saved", 1, c.size < 128 ? 128 : c.size);
        EXPECT_EQ(core.LoadRecord(block.data(), static_cast<int32_t>(c.size)), c.result) << c.size;
        if (c.result == RECORD_TOO_SHORT) {
            EXPECT_EQ(std::memcmp(core.RecordData(), before, sizeof before), 0) << c.size << ": nothing changed";
            EXPECT_EQ(recorder.heard, "");
            continue;
        }
        // The record is kept byte for byte: the sounds byte stays 7 and is not normalised to 1,
        // while Parameter(1) below still reads as 1.0. Bytes past 128 are not part of the
        // comparison.
        EXPECT_EQ(std::memcmp(core.RecordData(), block.data(), SPanicRecord::kSize), 0) << c.size;
        // One call for the whole record and none per parameter, though several settings changed.
        EXPECT_EQ(recorder.heard, "record ");
        EXPECT_STREQ(core.Name(), "Saved");
        EXPECT_EQ(core.Parameter(0), 0.0f);
        EXPECT_EQ(core.Parameter(1), 1.0f);
        EXPECT_EQ(core.Parameter(3), 1.0f);
        EXPECT_TRUE(ProcessOne(core, {}, 64, BURST_AFTER_INPUT).events.empty())
            << "a loaded send setting fires nothing";
        EXPECT_FALSE(core.SetParameter(SPanicCore::kSendParameter, 1.0f)) << "it is on already";
    }
    SPanicCore core;
    EXPECT_EQ(core.LoadRecord(nullptr, 128), RECORD_TOO_SHORT);
}

TEST(PanicCoreRecord, SaveNameAndWarning)
{
    SPanicCore core;
    // One byte more than a record, filled with 0xAA, so the last byte shows whether a save into a
    // larger buffer writes past the record's end.
    unsigned char saved[SPanicRecord::kSize + 1];
    std::memset(saved, 0xAA, sizeof saved);
    EXPECT_EQ(core.SaveRecord(saved, SPanicRecord::kSize - 1), 0);
    EXPECT_EQ(saved[0], 0xAA) << "a short buffer gets nothing";
    EXPECT_EQ(core.SaveRecord(saved, sizeof saved), SPanicRecord::kSize);
    EXPECT_EQ(saved[SPanicRecord::kSize], 0xAA);
    EXPECT_STREQ(reinterpret_cast<char*>(saved), "(default)");
    EXPECT_EQ(saved[48], 1);
    EXPECT_EQ(saved[49], 1);
    for (int i = 50; i < SPanicRecord::kSize; ++i)
        ASSERT_EQ(saved[i], 0) << i;

    std::string const longName(60, 'n');
    core.SetName(longName.c_str());
    // The name keeps 47 characters and its terminator, which fills the 48 bytes before the first
    // option byte.
    EXPECT_EQ(std::string(core.Name()), longName.substr(0, 47));
    // The source lies inside the destination, so the copy has to cope with overlap. Starting at
    // offset 40 of 47 characters leaves 7.
    core.SetName(core.Name() + 40);  // its own text
    EXPECT_STREQ(core.Name(), "nnnnnnn");

    char text[256];
    SPanicCore::NewerVersionWarning(text, sizeof text, "bank");
    EXPECT_STREQ(text,
                 "Failed to load bank\n(Reason: Saved with newer version\nThis version = 1.01\n"
                 "Some settings will be lost !)");
    char small[8];
    SPanicCore::NewerVersionWarning(small, sizeof small, "bank");
    // Eight bytes take seven characters and the terminator: a text too long for the buffer is cut,
    // but still ends properly.
    EXPECT_STREQ(small, "Failed ");
}

TEST(PanicCoreSettings, NamesAndDisplays)
{
    SPanicCore core;
    char const* const names[] = {"OP: All Notes Off", "OP: All Sounds Off", "OP: Pitchbend Reset", "AC: Send Data",
                                 "OP: Pedals Off",    "OP: Note-Offs",      "OP: Controllers",     "OP: Expand Panics"};
    // The fresh settings: parameters 0 and 2 are on, which is why a core with no option touched
    // sends 2 x 16 = 32 events.
    char const* const displays[] = {"On", "Off", "On", "Off", "Off", "Off", "Off", "Off"};
    for (int i = 0; i < SPanicCore::kParameterCount; ++i) {
        EXPECT_STREQ(SPanicCore::ParameterName(i), names[i]);
        EXPECT_STREQ(core.ParameterDisplay(i), displays[i]);
    }
    // Indexes outside 0 to 7 give a null pointer, not an empty text, so a caller has to test for
    // it before using the result as a string.
    EXPECT_EQ(SPanicCore::ParameterName(8), nullptr);
    EXPECT_EQ(core.ParameterDisplay(-1), nullptr);
}

}  // namespace
