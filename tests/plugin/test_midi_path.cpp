// The audio thread's block: host MIDI passes through in order, the burst
// follows it, audio is copied or added, at most 256 events leave a block.
#include "TestSupport.h"
#include "tests/common/AudioCases.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vqtest::BytesOf;
using vqtest::Midi;
using vqtest::MidiBytes;

// Starts each test with a resumed instance at 44.1 kHz and 128 frames. Rate and block size are set
// before the resume, as a host sets them while the plug-in is suspended.
class MidiPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(instance.Valid());
        instance.SetSampleRate(44100.0f);
        instance.SetBlockSize(kFrames);
        instance.Resume();
    }

    // One processReplacing block; returns what the plug-in sent in it.
    std::vector<vqhost::ReceivedEvent> Block()
    {
        // Each block gets a new number, so the result holds only the events sent in this call and
        // not those of earlier blocks.
        instance.GetHost().SetBlock(++block);
        vqtest::StereoBuffers buffers(kFrames);
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, kFrames);
        return instance.GetHost().ReceivedMidiInBlock(block);
    }

    // Makes events that can be told apart by their bytes: event 127 is note 127 at velocity 1,
    // event 128 is note 0 at velocity 2. Velocity starts at 1 because a note-on with velocity 0
    // means note-off. The byte wraps in very long lists, but the tests compare only the first 256.
    static std::vector<VstMidiEvent> NoteOns(int count)
    {
        std::vector<VstMidiEvent> events;
        for (int i = 0; i < count; ++i)
            events.push_back(Midi(0x90, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(1 + i / 128), i));
        return events;
    }

    static constexpr int kFrames = 128;
    vqhost::Instance instance{vqtest::Plugin()};
    int block = 0;
};

TEST_F(MidiPath, HostEventsLeaveWholeAndInOrder)
{
    VstMidiEvent note = Midi(0x91, 0x3C, 0x64, 17);
    // The fields beyond the three MIDI bytes get values of their own, so the byte comparison below
    // notices a field that is dropped or reset.
    note.flags = 1;
    note.noteLength = 480;
    note.noteOffset = 3;
    note.detune = -12;
    note.noteOffVelocity = 40;
    instance.ProcessEvents({note, Midi(0xC2, 0x05, 0x00, 20), Midi(0x81, 0x3C, 0x00, 90)});
    auto sent = Block();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(std::memcmp(&sent[0].event, &note, sizeof note), 0) << "every field travels unchanged";
    EXPECT_EQ(sent[0].event.deltaFrames, 17);
    EXPECT_EQ(BytesOf(sent[1].event), (MidiBytes{0xC2, 0x05, 0x00}));
    EXPECT_EQ(BytesOf(sent[2].event), (MidiBytes{0x81, 0x3C, 0x00}));
    // All three events must arrive in a single list, not in one call each.
    EXPECT_EQ(instance.GetHost().ProcessEventsCalls(), 1);
}

TEST_F(MidiPath, BlockWithoutEventsSendsNoList)
{
    // A block with nothing to send must not call the host at all, not even with an empty list.
    Block();
    Block();
    EXPECT_EQ(instance.GetHost().ProcessEventsCalls(), 0);
}

TEST_F(MidiPath, ThreeHundredEventsKeepTheFirst256)
{
    auto events = NoteOns(300);
    instance.ProcessEvents(events);
    auto sent = Block();
    ASSERT_EQ(sent.size(), 256u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(BytesOf(sent[i].event), BytesOf(events[i])) << i;
    // The queue is emptied with the block, so the overflow cannot turn up in the next one.
    EXPECT_TRUE(Block().empty()) << "the other 44 are lost, not delayed";
}

TEST_F(MidiPath, ListsLongerThanTheDeclaredTwoEntriesAreReadWhole)
{
    // The list record declares two entry pointers; hosts append the rest.
    // Reading them through that array is out of bounds (an undefined
    // behaviour sanitizer report from the third entry on).
    auto events = NoteOns(10);
    instance.ProcessEvents(events);
    auto sent = Block();
    ASSERT_EQ(sent.size(), events.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(std::memcmp(&sent[i].event, &events[i], sizeof events[i]), 0) << i;
}

TEST_F(MidiPath, LongListsKeepTheirFirstEvents)
{
    // Longer than the cap on how far a list is read: still the first 256 pass.
    auto events = NoteOns(70000);
    instance.ProcessEvents(events);
    auto sent = Block();
    ASSERT_EQ(sent.size(), 256u);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(BytesOf(sent[i].event), BytesOf(events[i])) << i;

    // A list that claims more entries than it holds is read only until the
    // queue is full (a read past the 256 real entries is a sanitizer report).
    auto held = NoteOns(256);
    std::vector<VstEvent*> entries;
    for (VstMidiEvent& event : held)
        entries.push_back(reinterpret_cast<VstEvent*>(&event));
    // Room for the header and exactly 256 pointers. With nothing spare behind them, reading entry
    // 257 leaves the allocation, where a sanitizer can see it.
    std::vector<char> storage(offsetof(VstEvents, events) + entries.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = INT_MAX;
    // The pointers are copied in by offset because the array in VstEvents is declared far shorter
    // than this list.
    std::memcpy(storage.data() + offsetof(VstEvents, events), entries.data(), entries.size() * sizeof(VstEvent*));
    instance.Dispatch(effProcessEvents, 0, 0, list);
    sent = Block();
    ASSERT_EQ(sent.size(), 256u);
    // The last real entry has to arrive too: reading stops because the queue is full, not earlier
    // because of the odd count.
    EXPECT_EQ(BytesOf(sent[255].event), BytesOf(held[255]));
}

TEST_F(MidiPath, OnlyMidiEventsAreForwarded)
{
    char dump[] = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    // In VST events the size leaves out the type and size fields themselves, four bytes each.
    sysex.byteSize = static_cast<VstInt32>(sizeof sysex - 8);
    sysex.dumpBytes = sizeof dump;
    sysex.sysexDump = dump;
    // Records of other types, shaped like MIDI so that a wrong test would forward them.
    std::vector<VstMidiEvent> others;
    // Leaves out 1, the MIDI type, and 6, the sysex type, which has its own record above.
    for (VstInt32 type : {0, 2, 3, 4, 5, 7, -1})
        others.emplace_back(Midi(0x90, 0x11, 0x22, 0)).type = type;
    // Real MIDI stands at both ends of the list, so the test also shows that a skipped record does
    // not end the reading.
    VstMidiEvent before = Midi(0x90, 1, 2, 0);
    VstMidiEvent after = Midi(0x80, 1, 0, 5);
    std::vector<VstEvent*> list = {reinterpret_cast<VstEvent*>(&before), reinterpret_cast<VstEvent*>(&sysex)};
    // The addresses are taken only after the vector has its final size; growing it later could
    // move the events and leave the list with stale pointers.
    for (VstMidiEvent& other : others)
        list.push_back(reinterpret_cast<VstEvent*>(&other));
    list.push_back(reinterpret_cast<VstEvent*>(&after));
    instance.ProcessEventList(list);
    auto sent = Block();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(BytesOf(sent[0].event), BytesOf(before));
    EXPECT_EQ(BytesOf(sent[1].event), BytesOf(after));
    // The host counts other records separately, so one passed on by mistake is noticed even though
    // the MIDI list does not show it.
    EXPECT_EQ(instance.GetHost().OtherEventCount(), 0);
}

TEST_F(MidiPath, BurstFollowsTheHostEventsOfItsBlock)
{
    instance.ProcessEvents({Midi(0x90, 0x40, 0x50, 3)});
    instance.SetParameter(3, 1.0f);
    auto sent = Block();
    auto burst = vqtest::ExpectedBurst(true, false, true);
    ASSERT_EQ(sent.size(), 1 + burst.size());
    EXPECT_EQ(BytesOf(sent[0].event), (MidiBytes{0x90, 0x40, 0x50}));
    for (size_t i = 0; i < burst.size(); ++i) {
        EXPECT_EQ(BytesOf(sent[i + 1].event), burst[i]) << i;
        EXPECT_EQ(sent[i + 1].event.deltaFrames, 3) << "at the latest host event's frame";
        EXPECT_EQ(sent[i + 1].event.byteSize, 24);
    }
}

TEST_F(MidiPath, BurstBehind250HostEventsLeavesItsRestInTheNextBlock)
{
    auto events = NoteOns(250);
    instance.ProcessEvents(events);
    instance.SetParameter(3, 1.0f);
    auto sent = Block();
    ASSERT_EQ(sent.size(), 256u);
    auto burst = vqtest::ExpectedBurst(true, false, true);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(BytesOf(sent[250 + i].event), burst[i]);
    sent = Block();
    ASSERT_EQ(sent.size(), burst.size() - 6) << "the rest of the burst, first thing in the next block";
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(BytesOf(sent[i].event), burst[6 + i]);
        EXPECT_EQ(sent[i].event.deltaFrames, 0);
    }
    EXPECT_TRUE(Block().empty());
}

// A press from the editor is three parameter calls (off, on, off); with no
// host event in the block after, its burst must still leave there, press
// after press and two presses in one block alike.
TEST_F(MidiPath, EveryPressFiresItsBurstInTheNextBlockWithoutHostEvents)
{
    auto const burst = vqtest::ExpectedBurst(true, false, true);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int const presses = 1 + round % 2;
        for (int press = 0; press < presses; ++press) {
            instance.SetParameter(3, 0.0f);
            instance.SetParameter(3, 1.0f);
            instance.SetParameter(3, 0.0f);
        }
        auto const sent = vqtest::BytesOf(Block());
        ASSERT_EQ(sent.size(), burst.size() * static_cast<size_t>(presses));
        for (size_t i = 0; i < sent.size(); ++i)
            ASSERT_EQ(sent[i], burst[i % burst.size()]) << i;
        ASSERT_TRUE(Block().empty());
    }
    EXPECT_EQ(instance.GetHost().ProcessEventsCalls(), 50) << "one list a block";
}

// Blocks that end with nothing to send hand the host no list at all: not
// after a list of nothing the plug-in forwards, not after a press with every
// option off, not in a suspended block, not in the block after a burst.
TEST_F(MidiPath, TheHostIsNeverHandedAnEmptyList)
{
    char dump[] = {char(0xF0), 0x01, char(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = static_cast<VstInt32>(sizeof sysex - 8);
    sysex.dumpBytes = sizeof dump;
    sysex.sysexDump = dump;
    instance.ProcessEventList({reinterpret_cast<VstEvent*>(&sysex), reinterpret_cast<VstEvent*>(&sysex)});
    Block();
    instance.ProcessEventList({});
    Block();
    for (int option = 0; option < 3; ++option)
        instance.SetParameter(option, 0.0f);
    instance.SetParameter(3, 1.0f);  // a burst of no events
    Block();
    instance.SetParameter(3, 0.0f);
    for (int option = 0; option < 3; ++option)
        instance.SetParameter(option, 1.0f);
    instance.Suspend();
    instance.ProcessEvents({Midi(0x90, 1, 1, 0)});
    instance.SetParameter(3, 1.0f);
    Block();
    instance.Resume();
    EXPECT_EQ(Block().size(), 49u);
    Block();
    Block();
    EXPECT_EQ(instance.GetHost().ProcessEventsCalls(), 1) << "one list, for the one block with events";
}

// A list's entries are read no further than the cap, whatever its count
// claims: MIDI past the first 65536 entries is never forwarded.
TEST_F(MidiPath, AListClaimingMoreThanTheCapForwardsNothingPastIt)
{
    constexpr size_t kCap = 65536;
    VstMidiEvent other = Midi(0x90, 0x11, 0x22, 0);
    other.type = kVstSysExType + 100;  // no MIDI: skipped unread
    VstMidiEvent past = Midi(0x90, 0x33, 0x44, 0);
    std::vector<VstEvent*> entries(kCap, reinterpret_cast<VstEvent*>(&other));
    for (int i = 0; i < 300; ++i)
        entries.push_back(reinterpret_cast<VstEvent*>(&past));
    instance.ProcessEventList(entries);
    EXPECT_TRUE(Block().empty());
    // At the cap itself the last entry still counts.
    entries.resize(kCap);
    entries.back() = reinterpret_cast<VstEvent*>(&past);
    instance.ProcessEventList(entries);
    auto const sent = Block();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(BytesOf(sent[0].event), BytesOf(past));
}

TEST_F(MidiPath, SuspendedBlocksTouchNothingAndKeepTheInput)
{
    instance.Suspend();
    // Events are accepted while suspended and wait in the queue. Neither processing form may send
    // them or touch the output, and the resume below must not clear them.
    instance.ProcessEvents({Midi(0x90, 0x3C, 0x64, 0)});
    vqtest::StereoBuffers buffers(kFrames);
    auto untouched = buffers.out[0];
    instance.GetHost().SetBlock(++block);
    instance.ProcessReplacing(buffers.inputs, buffers.outputs, kFrames);
    instance.Process(buffers.inputs, buffers.outputs, kFrames);
    EXPECT_EQ(buffers.out[0], untouched);
    EXPECT_EQ(instance.GetHost().ProcessEventsCalls(), 0);

    instance.Resume();
    auto sent = Block();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(BytesOf(sent[0].event), (MidiBytes{0x90, 0x3C, 0x64}));
}

using vqtest::kBlockLengths;

TEST_F(MidiPath, ReplacingCopiesBothChannels)
{
    for (int frames : kBlockLengths) {
        // Eight samples more than the block needs, as a margin. It catches code that rounds the
        // length up to a full group of eight, such as 9 frames to 16.
        vqtest::StereoBuffers buffers(frames + 8, 0.125f);
        std::vector<float> const outsideBefore(buffers.out[0].begin() + frames, buffers.out[0].end());
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, frames);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE(std::equal(buffers.in[channel].begin(), buffers.in[channel].begin() + frames,
                                   buffers.out[channel].begin()))
                << frames << " frames, channel " << channel;
        EXPECT_EQ(std::vector<float>(buffers.out[0].begin() + frames, buffers.out[0].end()), outsideBefore)
            << "nothing written past the block of " << frames;
    }
}

// The copy is chosen by where the output lies from the input: just past or
// just before a 4 KiB multiple (in pieces), on one, half a page away, far
// below. Each placement, at sizes with and without a short last piece, must
// copy every sample and write nothing around the block.
TEST_F(MidiPath, ReplacingCopiesInEveryPlacement)
{
    long const outputOffsets[] = {4096 + 16, 4096 + 4, 8192 + 60, 8192 - 16, 8192 - 4, 8192, 4096 + 2048, -8192 + 16};
    int const lengths[] = {511, 512, 513, 992, 1000, 2048, 4096};
    size_t const arenaBytes = 64 * 1024;
    std::vector<float> arena(arenaBytes / sizeof(float) + 1024);
    auto* page = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(arena.data()) + 4095) / 4096 * 4096);
    auto* in = reinterpret_cast<float*>(page + 24 * 1024);
    for (long offset : outputOffsets)
        for (int frames : lengths) {
            // Overlapping or touching (no sample between to watch): see below.
            if (std::labs(offset) <= static_cast<long>(frames * sizeof(float))) continue;
            auto* out = reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(in) + offset);
            std::fill(arena.begin(), arena.end(), -7.0f);
            for (int i = 0; i < frames; ++i)
                in[i] = 0.5f + static_cast<float>(i);
            float* inputs[2] = {in, in};
            float* outputs[2] = {out, out};
            instance.ProcessReplacing(inputs, outputs, frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(out[i], 0.5f + static_cast<float>(i))
                    << "offset " << offset << ", " << frames << " frames, frame " << i;
            EXPECT_EQ(out[-1], -7.0f) << "offset " << offset << ", " << frames << " frames";
            EXPECT_EQ(out[frames], -7.0f) << "offset " << offset << ", " << frames << " frames";
        }
}

// The host's buffers in every layout the block table holds, with and
// without MIDI in the block: each channel with both buffers gets its input,
// the others are left alone.
TEST_F(MidiPath, EveryBufferLayoutCopiesEachChannelThatHasBoth)
{
    for (bool midi : {false, true})
        for (vqtest::AudioLayout const& layout : vqtest::kAudioLayouts)
            for (int frames : kBlockLengths) {
                if (midi) instance.ProcessEvents({Midi(0x90, 1, 1, 0)});
                vqtest::LaidOutBlock laid(layout, frames);
                instance.GetHost().SetBlock(++block);
                instance.ProcessReplacing(laid.inputs, laid.outputs, frames);
                std::string failure;
                EXPECT_TRUE(laid.Check(failure)) << failure << (midi ? ", with MIDI" : "");
                EXPECT_EQ(instance.GetHost().ReceivedMidiInBlock(block).size(), midi ? 1u : 0u);
            }
}

TEST_F(MidiPath, AccumulatingAddsTheInput)
{
    for (int frames : kBlockLengths) {
        vqtest::StereoBuffers buffers(frames + 8, 0.5f, 1.0f);
        instance.Process(buffers.inputs, buffers.outputs, frames);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames + 8; ++i) {
                // The output starts at 1, so samples inside the block become 1 plus the input and
                // the margin stays at 1. The comparison is exact, with no tolerance for rounding.
                float const expected = i < frames ? 1.0f + buffers.in[channel][size_t(i)] : 1.0f;
                ASSERT_EQ(buffers.out[channel][size_t(i)], expected)
                    << frames << " frames, channel " << channel << ", frame " << i;
            }
    }
    vqtest::StereoBuffers silent(kFrames, 0.0f, 3.0f);
    instance.Process(silent.inputs, silent.outputs, kFrames);
    EXPECT_EQ(silent.out[0], std::vector<float>(kFrames, 3.0f)) << "silence leaves the output as it was";
}

TEST_F(MidiPath, InPlaceBuffersWork)
{
    for (int frames : kBlockLengths) {
        vqtest::StereoBuffers buffers(frames, 0.5f);
        auto original = buffers.in[0];
        // Input and output are the same memory. The copy must leave it unchanged; the adding form
        // then doubles each sample, which is exact in floating point.
        instance.ProcessReplacing(buffers.inputs, buffers.inputs, frames);
        EXPECT_EQ(buffers.in[0], original) << frames;
        instance.Process(buffers.inputs, buffers.inputs, frames);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(buffers.in[0][size_t(i)], 2.0f * original[size_t(i)]) << frames << " frames, frame " << i;
    }
}

TEST_F(MidiPath, OverlappingBuffersGiveWhatTheyHeld)
{
    // A host that hands over an output starting a few samples after or
    // before its input: the copy is of the input as it was, the sum is taken
    // sample by sample as a plain loop takes it.
    for (int shift : {-9, -8, -3, -1, 1, 3, 4, 7, 8, 9, 16}) {
        for (bool accumulate : {false, true}) {
            int const frames = 100;
            size_t const inAt = shift < 0 ? static_cast<size_t>(-shift) : 0;
            size_t const outAt = shift > 0 ? static_cast<size_t>(shift) : 0;
            std::vector<float> storage(static_cast<size_t>(frames) + inAt + outAt);
            for (size_t i = 0; i < storage.size(); ++i)
                storage[i] = static_cast<float>(i % 17) * 0.25f;
            std::vector<float> expected = storage;
            float* in = expected.data() + inAt;
            float* out = expected.data() + outAt;
            for (int i = 0; i < frames; ++i)
                out[i] = accumulate ? out[i] + in[i] : in[i];
            if (!accumulate) {
                // A copy of overlapping buffers keeps the input as it was before the block.
                expected = storage;
                std::copy(storage.begin() + static_cast<long>(inAt), storage.begin() + static_cast<long>(inAt) + frames,
                          expected.begin() + static_cast<long>(outAt));
            }
            float* inputs[2] = {storage.data() + inAt, storage.data()};
            float* outputs[2] = {storage.data() + outAt, nullptr};
            if (accumulate)
                instance.Process(inputs, outputs, frames);
            else
                instance.ProcessReplacing(inputs, outputs, frames);
            EXPECT_EQ(storage, expected) << "shift " << shift << (accumulate ? ", adding" : ", copying");
        }
    }
}

TEST_F(MidiPath, ZeroFramesStillMovesMidi)
{
    instance.ProcessEvents({Midi(0x90, 1, 1, 0)});
    vqtest::StereoBuffers buffers(4);
    instance.GetHost().SetBlock(++block);
    // A call with no frames still delivers the queued events, while the output keeps its starting
    // value of -7.
    instance.ProcessReplacing(buffers.inputs, buffers.outputs, 0);
    EXPECT_EQ(instance.GetHost().ReceivedMidiInBlock(block).size(), 1u);
    EXPECT_EQ(buffers.out[0], std::vector<float>(4, -7.0f));
}

}  // namespace
