// The LV2 plug-in loaded through lilv as a host loads it: the burst, the
// MIDI path's rules, audio in place, the press message, state, bad input.
#include "host/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqhost::Lv2Event;
using vqhost::Lv2Instance;

constexpr uint32_t kFrames = 256;
constexpr int kSend = 3;
constexpr char const* kPressUri = "https://velvetquench.io/plugins/velvetquench#Press";
constexpr char const* kRecordUri = "https://velvetquench.io/plugins/velvetquench#record";

struct Midi {
    int64_t frame;
    std::vector<uint8_t> bytes;
    bool operator==(Midi const& other) const { return frame == other.frame && bytes == other.bytes; }
};

std::ostream& operator<<(std::ostream& out, Midi const& m)
{
    out << m.frame << ":";
    for (uint8_t b : m.bytes)
        out << " " << std::hex << int(b) << std::dec;
    return out;
}

// What a burst holds: the enabled kinds in order, each on channels 0 to 15.
std::vector<Midi> Burst(int64_t frame, bool notes, bool sounds, bool pitch)
{
    std::vector<Midi> burst;
    for (int c = 0; c < 16 && notes; ++c)
        burst.push_back({frame, {uint8_t(0xB0 + c), 0x7B, 0x00}});
    for (int c = 0; c < 16 && sounds; ++c)
        burst.push_back({frame, {uint8_t(0xB0 + c), 0x78, 0x00}});
    for (int c = 0; c < 16 && pitch; ++c)
        burst.push_back({frame, {uint8_t(0xE0 + c), 0x00, 0x40}});
    return burst;
}

class Lv2Plugin : public ::testing::Test {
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

    Lv2Event MidiEvent(int64_t frame, std::vector<uint8_t> bytes) const { return {frame, midiType, std::move(bytes)}; }

    Lv2Event Press(int64_t frame)
    {
        LV2_Atom_Object_Body body{0, plugin->Map(kPressUri)};
        auto const* bytes = reinterpret_cast<uint8_t const*>(&body);
        return {frame, objectType, std::vector<uint8_t>(bytes, bytes + sizeof body)};
    }

    // One block with a test signal on separate buffers; the audio must come through unchanged.
    std::vector<Midi> Block(std::vector<Lv2Event> const& input = {})
    {
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            out[c].assign(kFrames, -7.0f);
            for (uint32_t i = 0; i < kFrames; ++i)
                in[c][i] = float(i) / kFrames - 0.5f * c;
        }
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        std::vector<Lv2Event> const sent = plugin->Run(input, ins, outs, kFrames);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(in[c], out[c]) << "channel " << c;
        return ToMidi(sent);
    }

    std::vector<Midi> ToMidi(std::vector<Lv2Event> const& events) const
    {
        std::vector<Midi> midi;
        for (Lv2Event const& e : events) {
            EXPECT_EQ(e.type, midiType);
            midi.push_back({e.frame, e.body});
        }
        return midi;
    }

    std::unique_ptr<Lv2Instance> plugin;
    uint32_t midiType = 0;
    uint32_t objectType = 0;
};

TEST_F(Lv2Plugin, SendControlGoingOnFiresOneBurstAfterTheEventsOfFrameZero)
{
    EXPECT_TRUE(Block().empty());
    plugin->SetControl(kSend, 1.0f);
    std::vector<Midi> expected = {{0, {0x90, 0x3C, 0x64}}};
    for (Midi const& m : Burst(0, true, false, true))
        expected.push_back(m);
    expected.push_back({17, {0x80, 0x3C, 0x00}});
    EXPECT_EQ(Block({MidiEvent(0, {0x90, 0x3C, 0x64}), MidiEvent(17, {0x80, 0x3C, 0x00})}), expected);
    // Staying on fires nothing; off and on again fires again, with all options.
    EXPECT_TRUE(Block().empty());
    plugin->SetControl(kSend, 0.0f);
    EXPECT_TRUE(Block().empty());
    plugin->SetControl(1, 1.0f);
    plugin->SetControl(kSend, 1.0f);
    EXPECT_EQ(Block(), Burst(0, true, true, true));
}

TEST_F(Lv2Plugin, OptionsChooseTheBurstsKinds)
{
    struct Case {
        float notes, sounds, pitch;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}, Case{0, 1, 1}}) {
        plugin->SetControl(0, c.notes);
        plugin->SetControl(1, c.sounds);
        plugin->SetControl(2, c.pitch);
        plugin->SetControl(kSend, 0.0f);
        Block();
        plugin->SetControl(kSend, 1.0f);
        EXPECT_EQ(Block(), Burst(0, c.notes > 0.5f, c.sounds > 0.5f, c.pitch > 0.5f)) << c.notes << c.sounds << c.pitch;
    }
}

TEST_F(Lv2Plugin, ASendControlAlreadyOnAtTheStartIsNoChange)
{
    plugin->SetControl(kSend, 1.0f);
    EXPECT_TRUE(Block().empty());
}

TEST_F(Lv2Plugin, MidiPassesWithFramesAndOrderSystemExclusiveAndMalformedAreDropped)
{
    std::vector<Lv2Event> input = {
        MidiEvent(0, {0xC0, 0x05}), MidiEvent(3, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),  // system exclusive
        MidiEvent(3, {0xF7, 0x01}), MidiEvent(5, {0x90, 0x3C, 0x64, 0x00, 0x00}),  // too long for a short message
        MidiEvent(6, {}),  // empty
        MidiEvent(7, {0x3C, 0x64}),  // no status byte
        MidiEvent(8, {0xFE}),       MidiEvent(200, {0xB3, 0x07, 0x64}),
        {9, 12345, {1, 2, 3, 4}},  // a type nobody mapped
    };
    std::vector<Midi> const expected = {{0, {0xC0, 0x05}}, {8, {0xFE}}, {200, {0xB3, 0x07, 0x64}}};
    EXPECT_EQ(Block(input), expected);
}

TEST_F(Lv2Plugin, AtMost256EventsLeaveABlock)
{
    std::vector<Lv2Event> input;
    for (int i = 0; i < 300; ++i)
        input.push_back(MidiEvent(i / 2, {0x90, uint8_t(i % 128), 0x40}));
    std::vector<Midi> const out = Block(input);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.back(), (Midi{127, {0x90, 127, 0x40}}));
    // The next block carries nothing over.
    EXPECT_TRUE(Block().empty());
}

TEST_F(Lv2Plugin, AudioPassesThroughInPlace)
{
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        left[i] = float(i) * 0.25f;
        right[i] = -float(i);
    }
    std::vector<float> const wantLeft = left, wantRight = right;
    float* buffers[2] = {left.data(), right.data()};
    plugin->Run({}, buffers, buffers, kFrames);
    EXPECT_EQ(left, wantLeft);
    EXPECT_EQ(right, wantRight);
}

TEST_F(Lv2Plugin, EveryPressFiresOneBurstAtItsFrameHoweverClose)
{
    std::vector<Midi> expected;
    for (int64_t frame : {10, 11, 200})
        for (Midi const& m : Burst(frame, true, false, true))
            expected.push_back(m);
    // Three presses in one block: 96 events, within the 256.
    std::vector<Midi> const out = Block({Press(10), Press(11), Press(200)});
    EXPECT_EQ(out, expected);
    // A press in each of two blocks in a row, and one while the control holds send on.
    EXPECT_EQ(Block({Press(0)}).size(), 32u);
    EXPECT_EQ(Block({Press(0)}).size(), 32u);
    plugin->SetControl(kSend, 1.0f);
    EXPECT_EQ(Block({Press(5)}).size(), 64u);  // the control's burst at 0, the press's at 5
    EXPECT_EQ(Block({Press(5)}).size(), 32u);
    plugin->SetControl(kSend, 0.0f);
    EXPECT_TRUE(Block().empty());
}

TEST_F(Lv2Plugin, StateIsTheRecordAndRoundTripsIntoAFreshInstance)
{
    plugin->SetControl(1, 1.0f);
    plugin->SetControl(2, 0.0f);
    Block();
    std::vector<Lv2Instance::Property> saved;
    ASSERT_EQ(plugin->Save(saved), LV2_STATE_SUCCESS);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].key, plugin->Map(kRecordUri));
    EXPECT_EQ(saved[0].type, plugin->Map(LV2_ATOM__Chunk));
    ASSERT_EQ(saved[0].value.size(), 128u);
    EXPECT_STREQ(reinterpret_cast<char const*>(saved[0].value.data()), "(default)");
    EXPECT_EQ(saved[0].value[48], 1);  // notes
    EXPECT_EQ(saved[0].value[49], 0);  // pitch bend
    EXPECT_EQ(saved[0].value[51], 1);  // sounds

    std::string error;
    std::unique_ptr<Lv2Instance> fresh = Lv2Instance::Open(VQ_LV2_BUNDLE_DIR, 48000.0, error);
    ASSERT_TRUE(fresh) << error;
    // The property is found by URI, whatever number the new host gave it.
    saved[0].key = fresh->Map(kRecordUri);
    saved[0].type = fresh->Map(LV2_ATOM__Chunk);
    ASSERT_EQ(fresh->Restore(saved), LV2_STATE_SUCCESS);
    fresh->Activate();
    plugin.swap(fresh);
    midiType = plugin->Map(LV2_MIDI__MidiEvent);
    objectType = plugin->Map(LV2_ATOM__Object);
    // The controls still hold their defaults: the restored record stands until one changes.
    Block();
    EXPECT_EQ(Block({Press(0)}), Burst(0, true, true, false));
    std::vector<Lv2Instance::Property> again;
    ASSERT_EQ(plugin->Save(again), LV2_STATE_SUCCESS);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].value, saved[0].value);
}

TEST_F(Lv2Plugin, BadStateIsRefusedAndChangesNothing)
{
    std::vector<Lv2Instance::Property> before;
    ASSERT_EQ(plugin->Save(before), LV2_STATE_SUCCESS);
    uint32_t const key = plugin->Map(kRecordUri);
    uint32_t const chunk = plugin->Map(LV2_ATOM__Chunk);
    std::vector<uint8_t> changed(128, 0);
    changed[51] = 1;
    struct Case {
        char const* what;
        std::vector<Lv2Instance::Property> state;
        LV2_State_Status status;
    };
    Case const cases[] = {
        {"nothing", {}, LV2_STATE_ERR_NO_PROPERTY},
        {"wrong type", {{key, plugin->Map(LV2_ATOM__String), 0, changed}}, LV2_STATE_ERR_BAD_TYPE},
        {"127 bytes",
         {{key, chunk, 0, std::vector<uint8_t>(changed.begin(), changed.end() - 1)}},
         LV2_STATE_ERR_UNKNOWN},
        {"empty (the host has no bytes)", {{key, chunk, 0, {}}}, LV2_STATE_ERR_NO_PROPERTY},
        {"another key", {{plugin->Map("urn:other"), chunk, 0, changed}}, LV2_STATE_ERR_NO_PROPERTY},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(plugin->Restore(c.state), c.status) << c.what;
        std::vector<Lv2Instance::Property> after;
        ASSERT_EQ(plugin->Save(after), LV2_STATE_SUCCESS);
        EXPECT_EQ(after[0].value, before[0].value) << c.what;
    }
    // A longer record comes from a newer version: its first 128 bytes count.
    std::vector<uint8_t> longer = changed;
    longer.resize(200, 0x55);
    EXPECT_EQ(plugin->Restore({{key, chunk, 0, longer}}), LV2_STATE_SUCCESS);
    std::vector<Lv2Instance::Property> after;
    ASSERT_EQ(plugin->Save(after), LV2_STATE_SUCCESS);
    EXPECT_EQ(after[0].value[51], 1);
}

TEST_F(Lv2Plugin, BrokenEventInputsDoNotCrashAndAudioStillPasses)
{
    std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.5f);
    std::vector<float> outLeft(kFrames), outRight(kFrames);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    alignas(8) uint8_t raw[256] = {};
    auto* atom = reinterpret_cast<LV2_Atom*>(raw);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(raw);
    auto* event = reinterpret_cast<LV2_Atom_Event*>(&sequence->body + 1);
    uint32_t const sequenceType = plugin->Map(LV2_ATOM__Sequence);

    struct Case {
        char const* what;
        void (*prepare)(LV2_Atom*, LV2_Atom_Sequence*, LV2_Atom_Event*, uint32_t, uint32_t);
        bool connected;
    };
    Case const cases[] = {
        {"not connected", [](LV2_Atom*, LV2_Atom_Sequence*, LV2_Atom_Event*, uint32_t, uint32_t) {}, false},
        {"an Int, not a sequence",
         [](LV2_Atom* a, LV2_Atom_Sequence*, LV2_Atom_Event*, uint32_t, uint32_t) {
             a->type = 99;
             a->size = 4;
         },
         true},
        {"a sequence shorter than its header",
         [](LV2_Atom* a, LV2_Atom_Sequence*, LV2_Atom_Event*, uint32_t seq, uint32_t) {
             a->type = seq;
             a->size = 4;
         },
         true},
        {"an event larger than the sequence",
         [](LV2_Atom*, LV2_Atom_Sequence* s, LV2_Atom_Event* e, uint32_t seq, uint32_t midi) {
             s->atom.type = seq;
             s->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
             e->time.frames = 0;
             e->body.type = midi;
             e->body.size = 0x7FFFFFF0;
         },
         true},
        {"a truncated press",
         [](LV2_Atom*, LV2_Atom_Sequence* s, LV2_Atom_Event* e, uint32_t seq, uint32_t) {
             s->atom.type = seq;
             s->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
             e->time.frames = 0;
             e->body.type = 1;  // whatever the object type's number is, 4 bytes cannot hold a body
             e->body.size = 4;
         },
         true},
        {"frames outside the block",
         [](LV2_Atom*, LV2_Atom_Sequence* s, LV2_Atom_Event* e, uint32_t seq, uint32_t midi) {
             s->atom.type = seq;
             s->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
             e->time.frames = -5000000000LL;
             e->body.type = midi;
             e->body.size = 3;
             auto* b = reinterpret_cast<uint8_t*>(e + 1);
             b[0] = 0x90;
             b[1] = 0x40;
             b[2] = 0x40;
         },
         true},
    };
    for (Case const& c : cases) {
        std::memset(raw, 0, sizeof raw);
        c.prepare(atom, sequence, event, sequenceType, midiType);
        std::vector<Lv2Event> const sent = plugin->RunRaw(c.connected ? raw : nullptr, in, out, kFrames);
        EXPECT_EQ(outLeft, left) << c.what;
        EXPECT_EQ(outRight, right) << c.what;
        for (Lv2Event const& e : sent) {
            EXPECT_GE(e.frame, 0) << c.what;
            EXPECT_LT(e.frame, int64_t(kFrames)) << c.what;
        }
        EXPECT_LE(sent.size(), 1u) << c.what;
    }
}

}  // namespace
