// velvetquench.clap at the edges of what a host may hand it: a block with far
// more MIDI than the plug-in keeps, fewer output channels than inputs, state
// streams that write nothing or claim more than they were asked for, a block
// while deactivated, and a gui created twice.
#include "ClapSession.h"
#include "XvfbServer.h"

#include <cstring>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::MidiEvent;
using vqhost::clap::NoteEvent;
using vqhost::clap::ParamValueEvent;

InputList Events(std::vector<ClapEvent> events)
{
    InputList list;
    for (ClapEvent& event : events)
        list.Add(std::move(event));
    return list;
}

std::vector<uint8_t> Saved(ClapInstance& instance)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(instance.SaveState(bytes));
    return bytes;
}

// Whether every message of out is one of in's, in in's order.
bool InOrderSubsequence(std::vector<Bytes> const& out, std::vector<Bytes> const& in)
{
    size_t next = 0;
    for (Bytes const& message : out) {
        while (next < in.size() && in[next] != message)
            ++next;
        if (next == in.size()) return false;
        ++next;
    }
    return true;
}

// However many of them go out in this block, nothing the plug-in keeps is
// overwritten: what goes out is the host's own MIDI in its order and time
// order, and the blocks after it work as before.
TEST(ClapPluginEdges, AThousandMidiEventsInOneBlockCorruptNothing)
{
    Active a;
    std::vector<uint8_t> const state = Saved(a.instance);
    InputList list;
    std::vector<Bytes> sent;
    for (int i = 0; i < 1000; ++i) {
        Bytes const message = {static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(i % 128),
                               static_cast<uint8_t>(1 + i % 127)};
        sent.push_back(message);
        list.Add(MidiEvent(static_cast<uint32_t>(i), message[0], message[1], message[2]));
        if (i % 250 == 0) list.Add(NoteEvent(CLAP_EVENT_NOTE_ON, static_cast<uint32_t>(i), 60, 0, 1.0));
    }
    std::vector<ClapEvent> const out = a.Process(list, 1024);
    std::vector<Bytes> const midi = MidiOf(out);
    EXPECT_FALSE(midi.empty());
    EXPECT_TRUE(InOrderSubsequence(midi, sent)) << "only the host's messages, in their order";
    uint32_t previous = 0;
    for (ClapEvent const& event : out) {
        EXPECT_GE(event.Time(), previous);
        previous = event.Time();
    }
    EXPECT_EQ(Saved(a.instance), state);

    bool audioPassed = false;
    std::vector<ClapEvent> const next =
        a.Process(Events({MidiEvent(1, 0x80, 60, 0), MidiEvent(2, 0xB0, 1, 2)}), 256, false, &audioPassed);
    EXPECT_EQ(MidiOf(next), (std::vector<Bytes>{{0x80, 60, 0}, {0xB0, 1, 2}}));
    EXPECT_TRUE(audioPassed);
    InputList press;
    press.Add(ParamValueEvent(3, 3, 1.0));
    EXPECT_EQ(MidiOf(a.Process(press)), ExpectedBurst(true, false, true));
}

// Two input channels, one output channel: only output 0 is written.
TEST(ClapPluginEdges, TwoInputChannelsIntoOneOutputWriteOnlyOutputZero)
{
    Active a;
    constexpr uint32_t kFrames = 64;
    std::vector<float> in0(kFrames), in1(kFrames), out0(kFrames, -5.0f), beyond(kFrames, -9.0f);
    for (uint32_t i = 0; i < kFrames; ++i) {
        in0[i] = static_cast<float>(i) / 64.0f;
        in1[i] = -static_cast<float>(i) / 32.0f;
    }
    float* inputs[2] = {in0.data(), in1.data()};
    // The host declares one channel; a second pointer it never meant lies beyond.
    float* outputs[2] = {out0.data(), beyond.data()};
    OnAudioThread(a.instance, [&] {
        clap_audio_buffer_t input{};
        input.data32 = inputs;
        input.channel_count = 2;
        clap_audio_buffer_t output{};
        output.data32 = outputs;
        output.channel_count = 1;
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = kFrames;
        process.audio_inputs = &input;
        process.audio_outputs = &output;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        EXPECT_EQ(a.instance.Plugin()->process(a.instance.Plugin(), &process), CLAP_PROCESS_CONTINUE);
    });
    EXPECT_EQ(out0, in0);
    EXPECT_EQ(beyond, std::vector<float>(kFrames, -9.0f)) << "nothing past the declared output";
}

// Streams a host may hand to state.save and state.load that break the rules.
struct Stream {
    int calls = 0;
    int64_t (*answer)(Stream& self, void* buffer, uint64_t size) = nullptr;
    static int64_t Write(clap_ostream_t const* stream, void const*, uint64_t size)
    {
        auto* self = static_cast<Stream*>(stream->ctx);
        return ++self->calls > 100 ? -1 : self->answer(*self, nullptr, size);
    }
    static int64_t Read(clap_istream_t const* stream, void* buffer, uint64_t size)
    {
        auto* self = static_cast<Stream*>(stream->ctx);
        return ++self->calls > 100 ? -1 : self->answer(*self, buffer, size);
    }
};

TEST(ClapPluginEdges, ASaveStreamThatWritesNothingFailsAtOnce)
{
    Active a;
    Stream sink;
    sink.answer = [](Stream&, void*, uint64_t) -> int64_t { return 0; };
    clap_ostream_t const stream{&sink, &Stream::Write};
    EXPECT_FALSE(a.instance.State()->save(a.instance.Plugin(), &stream));
    EXPECT_EQ(sink.calls, 1) << "a write of nothing is not asked again and again";
}

TEST(ClapPluginEdges, ALoadStreamClaimingMoreThanAskedIsRefused)
{
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "at the first read" : "at a later read");
        Active a;
        std::vector<uint8_t> const before = Saved(a.instance);
        Stream source;
        using Answer = int64_t (*)(Stream&, void*, uint64_t);
        Answer const atOnce = [](Stream&, void* buffer, uint64_t size) -> int64_t {
            std::memset(buffer, 1, static_cast<size_t>(size));
            return static_cast<int64_t>(size) + 1;
        };
        Answer const later = [](Stream& self, void* buffer, uint64_t size) -> int64_t {
            std::memset(buffer, 1, static_cast<size_t>(size < 16 ? size : 16));
            return self.calls == 1 ? 16 : static_cast<int64_t>(size) + 64;
        };
        source.answer = first ? atOnce : later;
        clap_istream_t const stream{&source, &Stream::Read};
        EXPECT_FALSE(a.instance.State()->load(a.instance.Plugin(), &stream));
        EXPECT_EQ(Saved(a.instance), before);
    }
}

// A host that processes a deactivated plug-in gets nothing out of it: no MIDI,
// no note events, no burst.
TEST(ClapPluginEdges, ProcessWhileDeactivatedPutsOutNothing)
{
    Active a;
    a.instance.Deactivate();
    InputList list;
    list.Add(MidiEvent(0, 0x90, 60, 100));
    list.Add(NoteEvent(CLAP_EVENT_NOTE_ON, 1, 62, 0, 1.0));
    list.Add(ParamValueEvent(2, 3, 1.0));
    list.Add(MidiEvent(3, 0x80, 60, 0));
    list.Add(NoteEvent(CLAP_EVENT_NOTE_OFF, 4, 62, 0, 0.0));
    Block block(128);
    EXPECT_EQ(block.Run(a.instance, list), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(block.output.Events().empty()) << block.output.Events().size() << " events";
    EXPECT_TRUE(a.instance.Activate(48000.0, 1, 4096));
}

TEST(ClapPluginEdges, GuiCreatedTwiceThenDestroyedLeavesNoTimer)
{
    Active a;
    clap_plugin_gui_t const* gui = a.instance.Gui();
    clap_plugin_t const* plugin = a.instance.Plugin();
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(a.instance.TimerCount(), 1);
    gui->destroy(plugin);
    EXPECT_EQ(a.instance.TimerCount(), 0);
}

}  // namespace
}  // namespace vqtest
