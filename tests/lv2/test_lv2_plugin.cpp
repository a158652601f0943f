// The LV2 plug-in loaded through lilv as a host loads it: the burst, the
// MIDI path's rules, audio in place, the press message, state, bad input.
#include "host/lv2/Lv2Host.h"
#include "tests/common/AudioCases.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqhost::Lv2Event;
using vqhost::Lv2Instance;

constexpr uint32_t kFrames = 256;
constexpr int kSend = 3;
// The port indices the bundle declares.
constexpr uint32_t kAudioInPorts[2] = {0, 1};
constexpr uint32_t kAudioOutPorts[2] = {2, 3};
constexpr uint32_t kEventOutPort = 5;
constexpr uint32_t kFirstControlPort = 6;
constexpr uint32_t kPortCount = 10;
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

    // One run with the audio ports connected as given, null included (the
    // host tool would put its own buffer there); the event ports stay as
    // the last block left them.
    void RunAudio(float* const* inputs, float* const* outputs, uint32_t frames)
    {
        for (int c = 0; c < 2; ++c) {
            lilv_instance_connect_port(plugin->Instance(), kAudioInPorts[c], inputs[c]);
            lilv_instance_connect_port(plugin->Instance(), kAudioOutPorts[c], outputs[c]);
        }
        lilv_instance_run(plugin->Instance(), frames);
    }

    // The events of an atom sequence the plug-in wrote, read as a careful
    // host reads them; false when it is no valid sequence within capacity.
    bool ReadSequence(void const* buffer, uint32_t capacity, std::vector<Midi>& midi)
    {
        auto const* sequence = static_cast<LV2_Atom_Sequence const*>(buffer);
        if (sequence->atom.type == 0 && sequence->atom.size == 0) return true;  // the empty atom
        if (sequence->atom.type != plugin->Map(LV2_ATOM__Sequence)) return false;
        if (sequence->atom.size < sizeof(LV2_Atom_Sequence_Body) || sequence->atom.size > capacity) return false;
        auto const* end = reinterpret_cast<uint8_t const*>(&sequence->body) + sequence->atom.size;
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            auto const* body = reinterpret_cast<uint8_t const*>(event + 1);
            if (body > end || event->body.size > static_cast<size_t>(end - body)) return false;
            if (event->body.type != midiType) return false;
            midi.push_back({event->time.frames, std::vector<uint8_t>(body, body + event->body.size)});
        }
        return true;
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

// A port number past the declared ones is no port: connecting it moves no
// control (stored past the port table, it would land on the first control).
TEST_F(Lv2Plugin, ConnectingAPortPastTheDeclaredOnesChangesNothing)
{
    float zero = 0.0f;
    for (uint32_t port : {kPortCount, kPortCount + 1, UINT32_MAX})
        lilv_instance_connect_port(plugin->Instance(), port, &zero);
    Block();
    EXPECT_EQ(Block({Press(0)}), Burst(0, true, false, true));
}

// A control that reads no number (NaN, or connected to null: no buffer to
// read) keeps the value it had while the others move.
TEST_F(Lv2Plugin, AControlThatReadsNoNumberKeepsItsValueWhenAnotherMoves)
{
    struct Case {
        char const* what;
        bool disconnect;
    };
    for (Case c : {Case{"NaN", false}, Case{"connected to null", true}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        plugin = Lv2Instance::Open(VQ_LV2_BUNDLE_DIR, 48000.0, error);
        ASSERT_TRUE(plugin) << error;
        plugin->Activate();
        // Sounds on and notes off, as the host set them; then neither reads a number.
        plugin->SetControl(0, 0.0f);
        plugin->SetControl(1, 1.0f);
        Block();
        for (uint32_t control : {0u, 1u}) {
            if (c.disconnect)
                lilv_instance_connect_port(plugin->Instance(), kFirstControlPort + control, nullptr);
            else
                plugin->SetControl(control, std::nanf(""));
        }
        EXPECT_TRUE(Block().empty());
        plugin->SetControl(2, 0.0f);  // pitch bend off: another control moves
        EXPECT_TRUE(Block().empty());
        EXPECT_EQ(Block({Press(0)}), Burst(0, false, true, false));
    }
}

// The host reports the record's size as a size_t: above 4 GiB it must not
// be cut to its low 32 bits (2^32 + 128 would read as an exact record,
// 2^32 + 127 as a short one).
TEST_F(Lv2Plugin, ARestoredRecordLargerThan4GiBIsFromANewerVersion)
{
    if constexpr (sizeof(size_t) <= 4) GTEST_SKIP() << "sizes above 32 bits exist on 64-bit hosts only";
    auto const* state = static_cast<LV2_State_Interface const*>(
        lilv_instance_get_extension_data(plugin->Instance(), LV2_STATE__interface));
    ASSERT_TRUE(state);
    struct Retrieved {
        uint32_t key, chunk;
        size_t size;
        std::vector<uint8_t> bytes;
    };
    Retrieved retrieved{plugin->Map(kRecordUri), plugin->Map(LV2_ATOM__Chunk), 0, std::vector<uint8_t>(128, 0)};
    retrieved.bytes[51] = 1;  // sounds on: visible in the next burst
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                       uint32_t* flags) -> void const* {
        auto* r = static_cast<Retrieved*>(handle);
        if (key != r->key) return nullptr;
        *size = r->size;
        *type = r->chunk;
        *flags = LV2_STATE_IS_POD;
        return r->bytes.data();  // the plug-in reads its 128 bytes and no more
    };
    uint64_t const wrap = uint64_t{1} << 32;
    for (uint64_t size : {wrap + 128, wrap + 127, wrap, wrap + 200, uint64_t{SIZE_MAX}}) {
        SCOPED_TRACE(std::to_string(size));
        retrieved.size = static_cast<size_t>(size);
        retrieved.bytes[51] = 0;
        retrieved.size = 128;
        ASSERT_EQ(state->restore(lilv_instance_get_handle(plugin->Instance()), retrieve, &retrieved, 0, nullptr),
                  LV2_STATE_SUCCESS);
        retrieved.bytes[51] = 1;
        retrieved.size = static_cast<size_t>(size);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state->restore(lilv_instance_get_handle(plugin->Instance()), retrieve, &retrieved, 0, nullptr),
                  LV2_STATE_SUCCESS);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Saved with newer version"), std::string::npos);
        Block();
        EXPECT_EQ(Block({Press(0)}), Burst(0, false, true, false));
    }
}

// Each event's body must lie inside the sequence the host declared: bytes
// past its end are the host's, whatever they hold.
TEST_F(Lv2Plugin, AnEventWhoseBodyRunsPastTheSequenceIsNotForwarded)
{
    constexpr uint32_t kBody = sizeof(LV2_Atom_Sequence_Body);
    constexpr uint32_t kEvent = sizeof(LV2_Atom_Event);
    struct Case {
        char const* what;
        uint32_t sequenceSize;  // what the host declares
        size_t forwarded;
    };
    Case const cases[] = {
        {"both events whole, the last one unpadded", kBody + kEvent + 8 + kEvent + 3, 2},
        {"the second body one byte short", kBody + kEvent + 8 + kEvent + 2, 1},
        {"the second body missing", kBody + kEvent + 8 + kEvent, 1},
        {"the second header cut", kBody + kEvent + 8 + kEvent - 6, 1},
        {"the first body one byte short", kBody + kEvent + 2, 0},
        {"the first header cut", kBody + kEvent - 6, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Two note-ons written whole in a larger buffer; only the declared size differs.
        std::vector<uint64_t> buffer(64, 0);
        ASSERT_TRUE(vqhost::WriteSequence({MidiEvent(1, {0x90, 0x40, 0x40}), MidiEvent(2, {0x90, 0x41, 0x41})},
                                          plugin->Map(LV2_ATOM__Sequence), buffer.data(), 512));
        reinterpret_cast<LV2_Atom*>(buffer.data())->size = c.sequenceSize;
        std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
        float* audio[2] = {left.data(), right.data()};
        std::vector<Midi> const sent = ToMidi(plugin->RunRaw(buffer.data(), audio, audio, kFrames));
        std::vector<Midi> const whole = {{1, {0x90, 0x40, 0x40}}, {2, {0x90, 0x41, 0x41}}};
        EXPECT_EQ(sent, std::vector<Midi>(whole.begin(), whole.begin() + static_cast<long>(c.forwarded)));
    }
}

// Only an object of the press's type is a press.
TEST_F(Lv2Plugin, OnlyAnObjectOfThePressTypeFires)
{
    uint32_t const press = plugin->Map(kPressUri);
    uint32_t const object = plugin->Map(LV2_ATOM__Object);
    uint32_t const blank = plugin->Map(LV2_ATOM__Blank);
    struct Case {
        char const* what;
        uint32_t atomType, objectType;
        bool fires;
    };
    Case const cases[] = {
        {"a press", object, press, true},
        {"a press as a blank object", blank, press, true},
        {"an object of another type", object, plugin->Map("https://velvetquench.io/plugins/velvetquench#Other"), false},
        {"an object of no type", object, 0, false},
        {"a press's body in a chunk", plugin->Map(LV2_ATOM__Chunk), press, false},
        {"a press's body in a MIDI event", midiType, press, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LV2_Atom_Object_Body body{0, c.objectType};
        auto const* bytes = reinterpret_cast<uint8_t const*>(&body);
        std::vector<Midi> const sent = Block({{7, c.atomType, std::vector<uint8_t>(bytes, bytes + sizeof body)}});
        EXPECT_EQ(sent, c.fires ? Burst(7, true, false, true) : std::vector<Midi>());
    }
}

// An event stamped past the block goes out at the block's last frame, one
// stamped before an earlier one at that one's frame: the output is a valid
// sequence of this block whatever came in.
TEST_F(Lv2Plugin, EventsOutsideTheBlockOrOutOfOrderAreHeldInsideItInOrder)
{
    int64_t const last = kFrames - 1;
    struct Case {
        int64_t in, out;
    };
    Case const cases[] = {
        {-1, 0},           {10, 10},        {5, 10},  // before the one before it
        {last, last},      {kFrames, last}, {1000, last}, {(int64_t{1} << 32) + 3, last},  // not cut to its low 32 bits
        {INT64_MAX, last},
    };
    std::vector<Lv2Event> input;
    std::vector<Midi> expected;
    for (Case const& c : cases) {
        uint8_t const key = static_cast<uint8_t>(input.size());
        input.push_back(MidiEvent(c.in, {0x90, key, 0x40}));
        expected.push_back({c.out, {0x90, key, 0x40}});
    }
    input.push_back(Press(5000));
    for (Midi const& m : Burst(last, true, false, true))
        expected.push_back(m);
    EXPECT_EQ(Block(input), expected);
}

// The host's output buffer holds what its atom's size says and no more: a
// block with more to send than fits writes nothing past it and leaves a
// valid sequence of events that were sent, in time order.
TEST_F(Lv2Plugin, ASmallOutputBufferIsNeverOverrun)
{
    constexpr uint32_t kHeader = sizeof(LV2_Atom_Sequence_Body);
    constexpr uint32_t kEvent = sizeof(LV2_Atom_Event) + 8;
    uint32_t const capacities[] = {0,
                                   4,
                                   kHeader - 1,
                                   kHeader,
                                   kHeader + kEvent - 1,
                                   kHeader + kEvent,
                                   kHeader + 10 * kEvent,
                                   kHeader + 10 * kEvent + 23,
                                   kHeader + 255 * kEvent + 7};
    std::vector<Lv2Event> input;
    std::vector<Midi> possible;
    for (int i = 0; i < 40; ++i) {
        input.push_back(MidiEvent(i, {0x90, uint8_t(i), 0x40}));
        possible.push_back({i, {0x90, uint8_t(i), 0x40}});
        if (i == 20) input.push_back(Press(20));
    }
    for (Midi const& m : Burst(20, true, true, true))
        possible.push_back(m);
    plugin->SetControl(1, 1.0f);
    Block();
    for (uint32_t capacity : capacities)
        for (bool empty : {false, true}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + (empty ? ", nothing to send" : ""));
            // The atom's header, the capacity after it, then bytes that are not the plug-in's.
            std::vector<uint8_t> storage(sizeof(LV2_Atom) + capacity + 64 + 8, 0xA5);
            auto* at = storage.data() + (8 - reinterpret_cast<uintptr_t>(storage.data()) % 8) % 8;
            auto* atom = reinterpret_cast<LV2_Atom*>(at);
            atom->type = plugin->Map(LV2_ATOM__Chunk);
            atom->size = capacity;
            lilv_instance_connect_port(plugin->Instance(), kEventOutPort, at);
            std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
            float* audio[2] = {left.data(), right.data()};
            plugin->Run(empty ? std::vector<Lv2Event>() : input, audio, audio, kFrames);
            for (uint8_t const* b = at + sizeof(LV2_Atom) + capacity; b < at + sizeof(LV2_Atom) + capacity + 64; ++b)
                ASSERT_EQ(*b, 0xA5) << "byte " << (b - at) << " written";
            std::vector<Midi> sent;
            ASSERT_TRUE(ReadSequence(at, capacity, sent));
            EXPECT_LE(sent.size() * kEvent, capacity > kHeader ? capacity - kHeader : 0);
            for (size_t i = 0; i < sent.size(); ++i) {
                // The frame is not checked: what did not fit may leave in a later block.
                auto const same = [&](Midi const& m) { return m.bytes == sent[i].bytes; };
                EXPECT_NE(std::find_if(possible.begin(), possible.end(), same), possible.end()) << sent[i];
                EXPECT_LT(sent[i].frame, int64_t(kFrames)) << sent[i];
                if (i > 0) {
                    EXPECT_GE(sent[i].frame, sent[i - 1].frame) << i;
                }
            }
            EXPECT_EQ(left, std::vector<float>(kFrames, 0.25f));
        }
}

// A full block with presses among its events: at most 256 leave it, in time
// order, whatever the presses add (the sanitizer builds see a write past
// the plug-in's event arrays).
TEST_F(Lv2Plugin, AFullBlockWithPressesStaysWithinTheEventLimit)
{
    for (int pressAt : {0, 100, 255}) {
        SCOPED_TRACE("press at " + std::to_string(pressAt));
        std::vector<Lv2Event> input;
        for (int i = 0; i < 300; ++i) {
            if (i == pressAt) input.push_back(Press(i / 2));
            input.push_back(MidiEvent(i / 2, {0x90, uint8_t(i % 128), 0x40}));
        }
        std::vector<Midi> const out = Block(input);
        EXPECT_LE(out.size(), 256u);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GE(out[i].frame, out[i - 1].frame) << i;
        // What may be left of a burst leaves in the blocks after; then the plug-in is quiet.
        for (int block = 0; block < 4 && !Block().empty(); ++block) {}
        EXPECT_TRUE(Block().empty());
    }
}

// The host's buffers in every layout the block table holds: each channel
// with both buffers gets its input, the others are left alone.
TEST_F(Lv2Plugin, EveryBufferLayoutCopiesEachChannelThatHasBoth)
{
    Block();  // an empty sequence on the event input from now on
    for (vqtest::AudioLayout const& layout : vqtest::kAudioLayouts)
        for (int frames : vqtest::kBlockLengths) {
            vqtest::LaidOutBlock block(layout, frames);
            RunAudio(block.inputs, block.outputs, static_cast<uint32_t>(frames));
            std::string failure;
            EXPECT_TRUE(block.Check(failure)) << failure;
        }
}

}  // namespace
