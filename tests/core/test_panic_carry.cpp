// The core's carry-over by itself: burst events a block has no room for wait
// for the next blocks in order, apart from the panic queue, so that presses
// keep finding room in the queue while earlier bursts are still leaving.
#include "core/SPanicCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A running core with every option on: a burst is 48 events.
struct RunningCore : SPanicCore {
    RunningCore()
    {
        Resume();
        SetParameter(1, 1.0f);
    }
    bool Fire()
    {
        SetParameter(kSendParameter, 0.0f);
        return SetParameter(kSendParameter, 1.0f);
    }
};

std::vector<uint8_t> FirstBytes(std::vector<SMidiEvent> const& events)
{
    std::vector<uint8_t> bytes;
    for (SMidiEvent const& event : events)
        bytes.push_back(event.bytes[0]);
    return bytes;
}

// Ten bursts, five of them pressed while the first five are still leaving
// two events a block: more than the queue holds at once, and every event
// leaves once, in press order, at frame 0.
TEST(PanicCoreCarry, BurstsLongerThanTheQueueLeaveWholeOverManyBlocks)
{
    RunningCore core;
    std::vector<uint8_t> expected;
    for (int burst = 0; burst < 10; ++burst)
        for (int i = 0; i < SPanicCore::kMaxBurst; ++i)
            expected.push_back(static_cast<uint8_t>((i < 32 ? 0xB0 : 0xE0) + i % 16));
    for (int burst = 0; burst < 5; ++burst)
        ASSERT_TRUE(core.Fire());  // 240 of the queue's 256
    std::vector<SMidiEvent> got;
    SMidiEvent output[2];
    int blocks = 0;
    for (; core.BurstWaiting() && blocks < 1000; ++blocks) {
        if (blocks == 1) {
            for (int burst = 0; burst < 5; ++burst)
                ASSERT_TRUE(core.Fire()) << "the queue was emptied into the carry-over";
        }
        int const written = core.ProcessBlock(nullptr, 0, output, 2, 64, BURST_AT_FRAME);
        ASSERT_LE(written, 2);
        for (int i = 0; i < written; ++i) {
            EXPECT_EQ(output[i].frame, 0);
            got.push_back(output[i]);
        }
    }
    EXPECT_EQ(FirstBytes(got), expected);
    EXPECT_EQ(blocks, 240);
    EXPECT_EQ(core.ProcessBlock(nullptr, 0, output, 2, 64, BURST_AT_FRAME), 0);
}

// What earlier blocks carry leads; a burst made meanwhile waits behind it
// even where the block has room for it at its own frame.
TEST(PanicCoreCarry, ANewBurstWaitsBehindTheCarriedOne)
{
    RunningCore core;
    ASSERT_TRUE(core.Fire());
    std::vector<SMidiEvent> output(SPanicCore::kMaxBlockEvents);
    EXPECT_EQ(core.ProcessBlock(nullptr, 0, output.data(), 40, 64, BURST_AT_FRAME), 40);
    core.SetParameter(SPanicCore::kSendParameter, 0.0f);
    core.SetParameter(SPanicCore::kSendParameter, 1.0f, 30);
    uint8_t const bytes[] = {0x90, 0x40, 0x40};
    SMidiEvent note{};
    ASSERT_TRUE(SMidiEvent::Make(bytes, sizeof bytes, 10, note, 7));
    // Room for the host's note and 8 more: the carried 8 lead, the new burst waits.
    EXPECT_EQ(core.ProcessBlock(&note, 1, output.data(), 9, 64, BURST_AT_FRAME), 9);
    EXPECT_EQ(core.LastCarried(), 8);
    EXPECT_EQ(output[7].bytes[0], 0xEF);
    EXPECT_EQ(output[8].tag, 7u);
    EXPECT_EQ(core.ProcessBlock(nullptr, 0, output.data(), 256, 64, BURST_AT_FRAME), 48);
    EXPECT_EQ(core.LastCarried(), 48) << "a burst that waited a block leads the next at frame 0";
    EXPECT_EQ(output[0].frame, 0);
    EXPECT_EQ(output[0].bytes[0], 0xB0);
}

}  // namespace
