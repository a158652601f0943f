// The burst as the VST 2 library hands it over, loaded the way a host loads
// it: the list it sends never goes back in time except where the host's own
// events did, and what does not fit of a burst leaves first in the next
// block, never pushing a host event out.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vqtest::BytesOf;
using vqtest::Midi;
using vqtest::MidiBytes;

constexpr int kFrames = 1024;

class BurstDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(instance.Valid());
        instance.SetSampleRate(48000.0f);
        instance.SetBlockSize(kFrames);
        instance.Resume();
    }

    // One processReplacing block; what the plug-in sent in it.
    std::vector<vqhost::ReceivedEvent> Block()
    {
        instance.GetHost().SetBlock(++block);
        vqtest::StereoBuffers buffers(kFrames);
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, kFrames);
        return instance.GetHost().ReceivedMidiInBlock(block);
    }

    // A press as the editor makes one.
    void Press()
    {
        instance.SetParameter(3, 0.0f);
        instance.SetParameter(3, 1.0f);
        instance.SetParameter(3, 0.0f);
    }

    static std::vector<VstMidiEvent> Controllers(std::vector<int32_t> const& frames)
    {
        std::vector<VstMidiEvent> events;
        for (size_t i = 0; i < frames.size(); ++i)
            events.push_back(Midi(0xB0, 0x01, static_cast<uint8_t>(i % 128), frames[i]));
        return events;
    }

    static bool IsBurst(VstMidiEvent const& event)
    {
        auto const status = static_cast<uint8_t>(event.midiData[0]);
        return (status & 0xF0) == 0xE0 || ((status & 0xF0) == 0xB0 && event.midiData[1] != 0x01);
    }

    vqhost::Instance instance{vqtest::Plugin()};
    int block = 0;
};

// Each case: the host's events of one block (their frames) with a press
// waiting; the burst takes the frame of the latest host event (0 when none).
TEST_F(BurstDelivery, TheListNeverGoesBackInTimeExceptWhereTheHostsOwnEventsDid)
{
    struct Case {
        char const* name;
        std::vector<int32_t> frames;
        int32_t burstFrame;
    };
    std::vector<int32_t> many;
    for (int i = 0; i < 250; ++i)
        many.push_back(i * 4);
    Case const cases[] = {
        {"no events", {}, 0},
        {"events at 0", {0, 0, 0}, 0},
        {"late events", {100, 800, 1000}, 1000},
        {"unsorted host input", {800, 10, 300}, 800},
        {"250 events", many, 996},
    };
    auto const burst = vqtest::ExpectedBurst(true, false, true);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const input = Controllers(c.frames);
        if (!input.empty()) instance.ProcessEvents(input);
        Press();
        auto const sent = Block();
        ASSERT_GE(sent.size(), input.size());
        // The host's events first, as they came.
        for (size_t i = 0; i < input.size(); ++i) {
            EXPECT_EQ(BytesOf(sent[i].event), BytesOf(input[i])) << i;
            EXPECT_EQ(sent[i].event.deltaFrames, input[i].deltaFrames) << i;
        }
        // Then the burst, never earlier than anything before it.
        int32_t latest = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            int32_t const frame = sent[i].event.deltaFrames;
            if (i >= input.size()) {
                EXPECT_TRUE(IsBurst(sent[i].event)) << i;
                EXPECT_EQ(BytesOf(sent[i].event), burst[i - input.size()]) << i;
                EXPECT_EQ(frame, c.burstFrame) << i;
                EXPECT_GE(frame, latest) << "event " << i << " goes back in time";
            }
            if (frame > latest) latest = frame;
        }
        // Whatever did not fit is not the subject here; let it go.
        while (!Block().empty()) {}
    }
}

// A burst behind 250 host events, and a second press while its rest is
// still leaving behind more host events: every host event goes out in its
// block, both bursts whole and in order, the carried part at the start of
// each block (frame 0) and the list in time order throughout.
TEST_F(BurstDelivery, BurstsThatDoNotFitLeaveWholeAndInOrderOverTheNextBlocks)
{
    instance.SetParameter(1, 1.0f);  // all three kinds: 48 events a burst
    auto const one = vqtest::ExpectedBurst(true, true, true);
    std::vector<MidiBytes> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());

    std::vector<int32_t> frames;
    for (int i = 0; i < 250; ++i)
        frames.push_back(100 + i);
    struct Step {
        bool hostEvents;
        bool press;
        size_t burstEvents;  // burst events in the block
        size_t leading;  // of them before the host events
    };
    Step const steps[] = {
        {true, true, 6, 0},  // 250 + 6 of the first burst
        {true, true, 6, 6},  // 6 more of it, at the start; the second waits behind
        {false, false, 84, 84},  // the first's last 36, then the whole second
        {false, false, 0, 0},
    };
    std::vector<MidiBytes> bursts;
    for (Step const& step : steps) {
        SCOPED_TRACE("block " + std::to_string(block + 1));
        auto const input = step.hostEvents ? Controllers(frames) : std::vector<VstMidiEvent>();
        if (!input.empty()) instance.ProcessEvents(input);
        if (step.press) Press();
        auto const sent = Block();
        ASSERT_EQ(sent.size(), input.size() + step.burstEvents);
        for (size_t i = 0; i < input.size(); ++i)
            EXPECT_EQ(BytesOf(sent[step.leading + i].event), BytesOf(input[i])) << "every host event, in order";
        int32_t previous = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_GE(sent[i].event.deltaFrames, previous) << i;
            previous = sent[i].event.deltaFrames;
            bool const burst = i < step.leading || i >= step.leading + input.size();
            if (!burst) continue;
            EXPECT_TRUE(IsBurst(sent[i].event)) << i;
            EXPECT_EQ(sent[i].event.deltaFrames, i < step.leading ? 0 : 349) << i;
            bursts.push_back(BytesOf(sent[i].event));
        }
    }
    EXPECT_EQ(bursts, expected);
}

}  // namespace
