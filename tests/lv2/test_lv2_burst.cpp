// The LV2 plug-in loaded through lilv: every burst event reaches the output
// sequence, in time order, whatever the block's input and however little
// room the host's output buffer has.
#include "host/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vqhost::Lv2Event;
using vqhost::Lv2Instance;

constexpr uint32_t kFrames = 1024;
constexpr int kSend = 3;
constexpr char const* kPressUri = "https://velvetquench.io/plugins/velvetquench#Press";

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Burst(bool notes, bool sounds, bool pitch)
{
    std::vector<Bytes> burst;
    for (int c = 0; c < 16 && notes; ++c)
        burst.push_back({uint8_t(0xB0 + c), 0x7B, 0x00});
    for (int c = 0; c < 16 && sounds; ++c)
        burst.push_back({uint8_t(0xB0 + c), 0x78, 0x00});
    for (int c = 0; c < 16 && pitch; ++c)
        burst.push_back({uint8_t(0xE0 + c), 0x00, 0x40});
    return burst;
}

bool IsBurst(Bytes const& b) { return (b[0] & 0xF0) == 0xE0 || ((b[0] & 0xF0) == 0xB0 && b[1] != 0x01); }

class Lv2Burst : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = Lv2Instance::Open(VQ_LV2_BUNDLE_DIR, 48000.0, error);
        ASSERT_TRUE(plugin) << error;
        midiType = plugin->Map(LV2_MIDI__MidiEvent);
        objectType = plugin->Map(LV2_ATOM__Object);
        plugin->Activate();
    }

    Lv2Event Controller(int64_t frame, uint8_t value) const { return {frame, midiType, {0xB0, 0x01, value}}; }

    Lv2Event Press(int64_t frame)
    {
        LV2_Atom_Object_Body body{0, plugin->Map(kPressUri)};
        auto const* bytes = reinterpret_cast<uint8_t const*>(&body);
        return {frame, objectType, std::vector<uint8_t>(bytes, bytes + sizeof body)};
    }

    std::vector<Lv2Event> Block(std::vector<Lv2Event> const& input = {}, uint32_t frames = kFrames)
    {
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(frames + 1, 0.25f);
            out[c].assign(frames + 1, 0.0f);
        }
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        std::vector<Lv2Event> const sent = plugin->Run(input, ins, outs, frames);
        int64_t previous = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].type, midiType) << i;
            EXPECT_GE(sent[i].frame, previous) << "event " << i << " goes back in time";
            EXPECT_LT(sent[i].frame, frames > 0 ? frames : 1) << i;
            previous = sent[i].frame;
        }
        return sent;
    }

    // The room of an output buffer for events MIDI events.
    static uint32_t RoomFor(uint32_t events)
    {
        return static_cast<uint32_t>(sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body) +
                                     events * (sizeof(LV2_Atom_Event) + 8));
    }

    std::unique_ptr<Lv2Instance> plugin;
    uint32_t midiType = 0;
    uint32_t objectType = 0;
};

// Each case: the host's MIDI of one block (controller 1 at the frames
// given) with a press after the first pressAfter of them.
TEST_F(Lv2Burst, TheSequenceGoesForwardInTimeWhateverTheInput)
{
    struct Case {
        char const* name;
        std::vector<int64_t> frames;
        size_t pressAfter;
        int64_t pressFrame;
        int64_t burstFrame;
        size_t burstNow;
    };
    std::vector<int64_t> many;
    for (int64_t i = 0; i < 250; ++i)
        many.push_back(i * 4);
    Case const cases[] = {
        {"no events", {}, 0, 0, 0, 32},
        {"events at 0", {0, 0, 0}, 3, 0, 0, 32},
        {"late events", {100, 800, 1000}, 3, 1000, 1000, 32},
        {"a press among late events", {100, 800, 1000}, 1, 500, 500, 32},
        {"unsorted host input", {800, 10, 300}, 3, 200, 800, 32},  // held at the latest frame seen
        {"250 events", many, 0, 0, 0, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Lv2Event> input;
        for (size_t i = 0; i <= c.frames.size(); ++i) {
            if (i == c.pressAfter) input.push_back(Press(c.pressFrame));
            if (i < c.frames.size()) input.push_back(Controller(c.frames[i], static_cast<uint8_t>(i % 128)));
        }
        std::vector<Lv2Event> const sent = Block(input);
        size_t forwarded = 0;
        size_t burst = 0;
        for (Lv2Event const& event : sent) {
            if (!IsBurst(event.body)) {
                ++forwarded;
                continue;
            }
            EXPECT_EQ(event.frame, c.burstFrame);
            ++burst;
        }
        EXPECT_EQ(forwarded, c.frames.size()) << "every host event goes out";
        EXPECT_EQ(burst, c.burstNow);
        std::vector<Lv2Event> const rest = Block();
        EXPECT_EQ(rest.size(), 32 - c.burstNow) << "the rest in the next block";
    }
}

// An output buffer with room for 10 events: the burst leaves 10 a block, in
// order; a second change of the send control while the first burst is still
// leaving goes out whole behind it.
TEST_F(Lv2Burst, ASmallOutputBufferTakesTheBurstOverSeveralBlocks)
{
    plugin->SetOutputRoom(RoomFor(10));
    Block();
    plugin->SetControl(kSend, 1.0f);
    std::vector<Bytes> got;
    std::vector<size_t> sizes;
    for (int block = 0; block < 8; ++block) {
        if (block == 1) plugin->SetControl(kSend, 0.0f);
        if (block == 2) plugin->SetControl(kSend, 1.0f);
        std::vector<Lv2Event> const sent = Block();
        sizes.push_back(sent.size());
        for (Lv2Event const& event : sent)
            got.push_back(event.body);
    }
    std::vector<Bytes> expected = Burst(true, false, true);
    std::vector<Bytes> const second = Burst(true, false, true);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 10, 10, 10, 10, 4, 0}));
}

// A restore never presses: a host that hands the restored control values
// over a block late (as one that queues them to its audio thread does) makes
// the send control go from off to the record's on, which is that value
// arriving. A real change from off to on afterwards fires as ever, and so
// does one long after a restore whose value never came.
TEST_F(Lv2Burst, RestoredValuesArrivingLateFireNothing)
{
    std::vector<Lv2Instance::Property> saved;
    plugin->SetControl(kSend, 1.0f);
    Block();
    ASSERT_EQ(plugin->Save(saved), LV2_STATE_SUCCESS);
    struct Case {
        char const* name;
        int blocksBeforeTheValue;
        size_t eventsAtTheValue;
    };
    Case const cases[] = {
        {"one block late", 1, 0},
        {"three blocks late", 3, 0},
        {"never (the user turns it on a second later)", 50, 32},  // 50 x 1024 frames at 48 kHz
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<Lv2Instance> other = Lv2Instance::Open(VQ_LV2_BUNDLE_DIR, 48000.0, error);
        ASSERT_TRUE(other) << error;
        std::swap(plugin, other);
        plugin->Activate();
        plugin->SetControl(kSend, 0.0f);
        EXPECT_TRUE(Block().empty());
        ASSERT_EQ(plugin->Restore(saved), LV2_STATE_SUCCESS);
        for (int i = 0; i < c.blocksBeforeTheValue; ++i)
            EXPECT_TRUE(Block().empty()) << "the control still holds its old value";
        plugin->SetControl(kSend, 1.0f);
        EXPECT_EQ(Block().size(), c.eventsAtTheValue);
        plugin->SetControl(kSend, 0.0f);
        EXPECT_TRUE(Block().empty());
        plugin->SetControl(kSend, 1.0f);
        EXPECT_EQ(Block().size(), 32u) << "a real change from off to on";
        plugin->Deactivate();
    }
}

// A block without frames has no frame for a burst: a press there, or the
// send control switched on there, leaves with the next block that has frames.
TEST_F(Lv2Burst, ABlockWithoutFramesHoldsTheBurstForTheNext)
{
    Block();
    EXPECT_TRUE(Block({Press(0)}, 0).empty());
    std::vector<Lv2Event> sent = Block();
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent.front().frame, 0);
    plugin->SetControl(kSend, 1.0f);
    std::vector<Lv2Event> const zero = Block({Controller(0, 5)}, 0);
    ASSERT_EQ(zero.size(), 1u) << "the host's MIDI still passes";
    EXPECT_FALSE(IsBurst(zero[0].body));
    EXPECT_EQ(Block().size(), 32u);
}

}  // namespace
