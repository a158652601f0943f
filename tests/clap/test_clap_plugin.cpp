// velvetquench.clap loaded and hosted as a CLAP host does: what it says about
// itself, the burst and the MIDI path, audio, parameters, state, and what a
// broken host may send. Every test also checks the host's record of the
// plug-in's thread rules (Active's destructor).
#include "ClapSession.h"
#include "XvfbServer.h"

#include <cmath>
#include <cstring>

// Drives the built plug-in through its CLAP interface and compares what comes out of a block with
// what the host put in. Except for the factory and mass-creation tests, each test builds an
// Active, feeds it event lists made by Events, and reduces the output to message bytes with MidiOf
// for comparison with ExpectedBurst. Parameters are addressed by bare id: 0 to 2 choose what the
// burst holds (notes, sounds, pitch bend) and 3 sends it. Settings live in the instance from block
// to block, so the order of calls within a test matters: a send left on must go off before it can
// fire again.
VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::MidiEvent;
using vqhost::clap::NoteEvent;
using vqhost::clap::ParamValueEvent;
using vqhost::clap::RawEvent;

// Hands the events over in the order given, without sorting by time; the test of events out of
// time order relies on that. The vector is taken by value so that its elements can be moved into
// the list.
InputList Events(std::vector<ClapEvent> events)
{
    InputList list;
    for (ClapEvent& event : events)
        list.Add(std::move(event));
    return list;
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that returns
// a value. A failed save is therefore reported, but the caller still goes on with whatever bytes
// were written.
std::vector<uint8_t> Saved(ClapInstance& instance)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(instance.SaveState(bytes));
    return bytes;
}

TEST(ClapPlugin, TheFactoryOffersOnePluginWithItsDescriptor)
{
    clap_plugin_factory_t const* factory = Library().Factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // One past the last index must give null, not a repeat of descriptor 0.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    clap_plugin_descriptor_t const* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "io.velvetquench.velvetquench");
    EXPECT_STREQ(d->name, "Velvetquench");
    EXPECT_STREQ(d->vendor, "velvetquench.io");
    EXPECT_STREQ(d->url, "https://velvetquench.io");
    EXPECT_STREQ(d->version, "1.0.1");
    std::vector<std::string> features;
    // The feature list has no count: a null pointer ends it. The comparison below also fixes the
    // order of the two entries.
    for (char const* const* f = d->features; *f; ++f)
        features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"note-effect", "utility"}));
    EXPECT_EQ(Library().Entry()->get_factory("clap.no-such-factory"), nullptr);
    // Another id, or none, makes nothing.
    ClapInstance other(Library(), "io.velvetquench.other");
    EXPECT_FALSE(other.Valid());
}

TEST(ClapPlugin, ExtensionsPortsAndParameters)
{
    Active a;
    clap_plugin_t const* plugin = a.instance.Plugin();
    for (char const* id : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_GUI,
                           CLAP_EXT_TIMER_SUPPORT})
        EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
    // An extension the plug-in does not implement must come back as null, the CLAP way of saying
    // it is not supported, just like an id nobody knows.
    EXPECT_EQ(plugin->get_extension(plugin, CLAP_EXT_LATENCY), nullptr);
    EXPECT_EQ(plugin->get_extension(plugin, "clap.unknown"), nullptr);

    auto const* audio = a.instance.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    auto const* notes = a.instance.Extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    // Input and output sides must describe themselves alike: one stereo main audio port and one
    // note port each, with index 1 refused.
    for (bool input : {true, false}) {
        ASSERT_EQ(audio->count(plugin, input), 1u);
        clap_audio_port_info_t port{};
        ASSERT_TRUE(audio->get(plugin, 0, input, &port));
        EXPECT_FALSE(audio->get(plugin, 1, input, &port));
        EXPECT_EQ(port.channel_count, 2u);
        EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(port.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
        // Each port names port 0 of the opposite side as its pair, which permits the host to use
        // one buffer for both. AudioPassesThroughInPlaceAndApart exercises that promise.
        EXPECT_EQ(port.in_place_pair, 0u);
        ASSERT_EQ(notes->count(plugin, input), 1u);
        clap_note_port_info_t note{};
        ASSERT_TRUE(notes->get(plugin, 0, input, &note));
        // MIDI is what the plug-in asks for, yet CLAP notes must stay supported too, or a host
        // would have no reason to send the note events that other tests pass through.
        EXPECT_EQ(note.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_MIDI));
        EXPECT_TRUE(note.supported_dialects & CLAP_NOTE_DIALECT_CLAP);
    }

    struct Expected {
        char const* name;
        double value;
    };
    // The row number is the parameter id, and the value is both the declared default and what a
    // new instance holds. Hosts keep automation and saved values by id, so reordering rows here
    // means changing what existing projects control.
    Expected const table[] = {{"OP: All Notes Off", 1}, {"OP: All Sounds Off", 0}, {"OP: Pitchbend Reset", 1},
                              {"AC: Send Data", 0},     {"OP: Pedals Off", 0},     {"OP: Note-Offs", 0},
                              {"OP: Controllers", 0},   {"OP: Expand Panics", 0}};
    clap_plugin_params_t const* params = a.instance.Params();
    ASSERT_EQ(params->count(plugin), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(plugin, i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, table[i].name);
        // Compares the whole flag word, so a flag added to a parameter fails here as surely as one
        // removed.
        EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, table[i].value);
        // Starts outside the range 0 to 1, so a call that reports success without writing the
        // value is caught.
        double value = -1;
        ASSERT_TRUE(a.instance.GetValue(i, value));
        EXPECT_EQ(value, table[i].value);
    }
    clap_param_info_t info{};
    EXPECT_FALSE(params->get_info(plugin, 8, &info));
    double value = 0;
    EXPECT_FALSE(a.instance.GetValue(8, value));
}

TEST(ClapPlugin, ValueTextBothWays)
{
    Active a;
    clap_plugin_params_t const* params = a.instance.Params();
    clap_plugin_t const* plugin = a.instance.Plugin();
    EXPECT_EQ(a.instance.ValueText(0, 1.0), "On");
    EXPECT_EQ(a.instance.ValueText(3, 0.0), "Off");
    EXPECT_EQ(a.instance.ValueText(7, 1.0), "On");
    EXPECT_EQ(a.instance.ValueText(8, 1.0), "(none)");
    // Filled with non-zero bytes so that the terminator must really be written: "On" needs three
    // bytes with its end, so two bytes leave room for "O" and the zero.
    char tiny[2] = {'x', 'x'};
    EXPECT_TRUE(params->value_to_text(plugin, 0, 1.0, tiny, sizeof tiny));
    EXPECT_EQ(tiny[1], 0) << "the text is cut to the buffer and terminated";
    double value = -1;
    EXPECT_TRUE(params->text_to_value(plugin, 1, "On", &value));
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(params->text_to_value(plugin, 1, "Off", &value));
    EXPECT_EQ(value, 0.0);
    // Text other than the two names is refused, as is a parameter id past the last, rather than
    // being read as off.
    EXPECT_FALSE(params->text_to_value(plugin, 1, "maybe", &value));
    EXPECT_FALSE(params->text_to_value(plugin, 9, "On", &value));
}

// The send parameter fires on its change from off to on. Frame 41 turns it off and on again within
// one frame and still must fire, so the changes have to be applied one by one, not merged into the
// last value of the frame.
TEST(ClapPlugin, SendSwitchedOnAtAFrameFiresOneBurstThereAfterTheInputOfThatFrame)
{
    Active a;
    bool passed = false;
    std::vector<ClapEvent> const out =
        a.Process(Events({MidiEvent(3, 0x90, 60, 100), MidiEvent(40, 0x80, 60, 0), ParamValueEvent(40, 3, 1.0),
                          ParamValueEvent(41, 3, 0.0), ParamValueEvent(41, 3, 1.0), MidiEvent(50, 0xB0, 7, 99)}),
                  256, false, &passed);
    EXPECT_TRUE(passed);
    std::vector<Bytes> expected = {{0x90, 60, 100}, {0x80, 60, 0}};
    // One burst for frame 40 and one for frame 41. With notes and pitch bend on, each has 32
    // messages, so the output is 2 + 32 + 32 + 1 = 67 events, and index 2 + 32 is the first
    // message of the second burst.
    for (int burst = 0; burst < 2; ++burst)
        for (Bytes const& b : ExpectedBurst(true, false, true))
            expected.push_back(b);
    expected.push_back({0xB0, 7, 99});
    EXPECT_EQ(MidiOf(out), expected);
    ASSERT_EQ(out.size(), expected.size()) << "only MIDI goes out: no gesture for host changes";
    EXPECT_EQ(out[2].Time(), 40u);
    EXPECT_EQ(out[2 + 32].Time(), 41u);
    EXPECT_EQ(out.back().Time(), 50u);
}

TEST(ClapPlugin, TheBurstFollowsTheOptionsAsTheyStandAtItsEvent)
{
    struct Case {
        bool notes, sounds, pitch;
    };
    // The option change at frame 6 comes after the press at frame 5 in the same block. A plug-in
    // that read all parameter changes first and built the burst afterwards would use the flipped
    // notes option and fail.
    for (Case const c : {Case{true, true, true}, Case{false, true, false}, Case{false, false, false}}) {
        Active a;
        std::vector<Bytes> const midi = MidiOf(a.Process(
            Events({ParamValueEvent(0, 0, c.notes), ParamValueEvent(0, 1, c.sounds), ParamValueEvent(0, 2, c.pitch),
                    ParamValueEvent(5, 3, 1.0), ParamValueEvent(6, 0, !c.notes)})));
        EXPECT_EQ(midi, ExpectedBurst(c.notes, c.sounds, c.pitch));
    }
}

// The press stands before the choke in the list, both at frame 9, yet the choke must go out first.
// Output indexes 0 to 3 are the four events up to frame 9, 4 to 35 the burst, and 36 the clock
// byte 0xF8.
TEST(ClapPlugin, NoteEventsPassAsTheyAreInTheirPlaceAmongTheMidi)
{
    Active a;
    std::vector<ClapEvent> const out = a.Process(Events({
        NoteEvent(CLAP_EVENT_NOTE_ON, 2, 60, 1, 0.5),
        MidiEvent(2, 0x91, 62, 90),
        NoteEvent(CLAP_EVENT_NOTE_OFF, 9, 60, 1, 0.0),
        ParamValueEvent(9, 3, 1.0),
        NoteEvent(CLAP_EVENT_NOTE_CHOKE, 9, 61, 2, 0.0),
        MidiEvent(12, 0xF8, 0, 0),
    }));
    // A note event keeps its bytes; the burst at frame 9 comes after all
    // input of frame 9, notes included.
    ASSERT_EQ(out.size(), 2u + 2 + 32 + 1);
    EXPECT_EQ(out[0].Type(), CLAP_EVENT_NOTE_ON);
    EXPECT_EQ(out[0].bytes, NoteEvent(CLAP_EVENT_NOTE_ON, 2, 60, 1, 0.5).bytes);
    EXPECT_EQ(out[1].Type(), CLAP_EVENT_MIDI);
    EXPECT_EQ(out[2].Type(), CLAP_EVENT_NOTE_OFF);
    EXPECT_EQ(out[3].Type(), CLAP_EVENT_NOTE_CHOKE);
    EXPECT_EQ(MidiOf({out[4]}), (std::vector<Bytes>{{0xB0, 0x7B, 0}}));
    EXPECT_EQ(out[4].Time(), 9u);
    EXPECT_EQ(MidiOf({out.back()}), (std::vector<Bytes>{{0xF8, 0, 0}}));
}

TEST(ClapPlugin, MidiGoesOutWithTheBytesOfItsMessageAndTheRestZero)
{
    // Every event carries three bytes; only those of the message's own length pass.
    struct Case {
        // Bytes beyond the message's length are deliberately not zero, so a leftover shows: a
        // program change {0xC5, 4, 99} has one data byte and must leave as {0xC5, 4, 0}. System
        // exclusive bytes and events that start with a data byte are dropped whole.
        Bytes in;
        Bytes out;  // all zero: not forwarded
    } const cases[] = {
        {{0x80, 60, 9}, {0x80, 60, 9}},
        {{0x9F, 61, 1}, {0x9F, 61, 1}},
        {{0xA3, 62, 2}, {0xA3, 62, 2}},
        {{0xB0, 7, 99}, {0xB0, 7, 99}},
        {{0xC5, 4, 99}, {0xC5, 4, 0}},
        {{0xDA, 70, 99}, {0xDA, 70, 0}},
        {{0xE1, 0, 64}, {0xE1, 0, 64}},
        {{0xF1, 5, 99}, {0xF1, 5, 0}},
        {{0xF2, 1, 2}, {0xF2, 1, 2}},
        {{0xF3, 3, 99}, {0xF3, 3, 0}},
        {{0xF6, 1, 2}, {0xF6, 0, 0}},
        {{0xF8, 1, 2}, {0xF8, 0, 0}},
        {{0xFF, 1, 2}, {0xFF, 0, 0}},
        {{0xF0, 0x7E, 1}, {}},
        {{0xF7, 1, 2}, {}},
        {{0x00, 1, 2}, {}},
        {{0x7F, 1, 2}, {}},
    };
    Active a;
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in[0]));
        std::vector<Bytes> const midi = MidiOf(a.Process(Events({MidiEvent(0, c.in[0], c.in[1], c.in[2])})));
        EXPECT_EQ(midi, c.out == Bytes{} ? std::vector<Bytes>{} : std::vector<Bytes>{c.out});
    }
}

TEST(ClapPlugin, AudioPassesThroughInPlaceAndApart)
{
    for (bool inPlace : {false, true}) {
        // From a single frame up to 4096, with 257 as a size that is no multiple of a power-of-two
        // step. The press at frame 0 makes sure that sending a burst does not disturb the audio.
        for (uint32_t frames : {1u, 64u, 257u, 4096u}) {
            SCOPED_TRACE(std::to_string(frames) + (inPlace ? " in place" : " apart"));
            Active a;
            bool passed = false;
            a.Process(Events({ParamValueEvent(0, 3, 1.0)}), frames, inPlace, &passed);
            EXPECT_TRUE(passed);
        }
    }
}

// A flush has no block to put a burst into, so the press is remembered until the next process
// call. The note-on in the flush is not kept: the next block holds the burst alone. Option 1 was
// switched on in the same flush, and the burst includes it.
TEST(ClapPlugin, AFlushOutsideProcessingSetsValuesAndItsBurstGoesOutWithTheNextBlock)
{
    Active a;
    std::vector<ClapEvent> const flushed =
        a.instance.Flush(Events({ParamValueEvent(0, 1, 1.0), ParamValueEvent(0, 3, 1.0), MidiEvent(0, 0x90, 1, 1)}));
    EXPECT_TRUE(flushed.empty()) << "a host's own changes are not sent back";
    double value = 0;
    ASSERT_TRUE(a.instance.GetValue(1, value));
    EXPECT_EQ(value, 1.0);
    ASSERT_TRUE(a.instance.GetValue(3, value));
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(MidiOf(a.Process(InputList())), ExpectedBurst(true, true, true));
    // The send value is still 1 here; a burst per block with the value on, instead of per change,
    // would fail.
    EXPECT_TRUE(MidiOf(a.Process(InputList())).empty()) << "exactly one burst";
}

TEST(ClapPlugin, ActivateAndDeactivateAgainAndAgainKeepTheSettings)
{
    Active a;
    a.instance.Flush(Events({ParamValueEvent(0, 0, 0.0)}));
    for (int i = 0; i < 20; ++i) {
        // Each round deactivates before activating, as CLAP requires, and changes the sample rate.
        // The burst at the end has no note messages, which shows that the value flushed before the
        // first round survived all twenty.
        a.instance.Deactivate();
        ASSERT_TRUE(a.instance.Activate(44100.0 + i, 1, 512));
    }
    EXPECT_EQ(MidiOf(a.Process(Events({ParamValueEvent(0, 3, 1.0)}))), ExpectedBurst(false, false, true));
}

TEST(ClapPlugin, ManyInstancesMadeAndDestroyed)
{
    // The ASan build checks that nothing is left behind.
    for (int i = 0; i < 50; ++i) {
        ClapInstance instance(Library());
        ASSERT_TRUE(instance.Valid());
        // Every other instance is activated, so both kinds are covered: those that were made ready
        // to process and those destroyed without it.
        if (i % 2) {
            ASSERT_TRUE(instance.Activate(48000.0, 1, 256));
        }
        // There is no Active here to look at the thread-rule record, so the test reads it itself.
        EXPECT_TRUE(instance.Violations().empty());
    }
}

TEST(ClapPlugin, OffTheMainThreadTheGuiIsRefusedAndStateStillWorks)
{
    // The host's thread check tells the plug-in; X work never leaves the main
    // thread, while a state saved or loaded elsewhere is not lost.
    Active a;
    clap_plugin_t const* plugin = a.instance.Plugin();
    std::vector<uint8_t> loaded(128, 0);
    // Byte 51 of the record is parameter 1, which the last check reads back to show that the load
    // took effect.
    loaded[51] = 1;
    int const rescans = a.instance.RescanCount();
    std::thread other([&] {
        EXPECT_FALSE(a.instance.Gui()->create(plugin, CLAP_WINDOW_API_X11, false));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(a.instance.SaveState(bytes));
        EXPECT_EQ(bytes.size(), 128u);
        EXPECT_TRUE(a.instance.LoadState(loaded));
    });
    // Must come before the checks below: the thread works on this test's locals by reference, and
    // the counts are settled only once it has ended.
    other.join();
    EXPECT_EQ(a.instance.TimerCount(), 0) << "no editor was made";
    EXPECT_EQ(a.instance.RescanCount(), rescans) << "the rescan waits for the main thread";
    // Gives the plug-in its turn on the main thread, where the rescan put off by the load is made,
    // exactly once.
    a.instance.Idle();
    EXPECT_EQ(a.instance.RescanCount(), rescans + 1);
    double value = 0;
    ASSERT_TRUE(a.instance.GetValue(1, value));
    EXPECT_EQ(value, 1.0);
}

// ---- State ----

TEST(ClapPlugin, StateRoundTripsTheRecord)
{
    std::vector<uint8_t> saved;
    {
        Active a;
        a.instance.Flush(Events({ParamValueEvent(0, 0, 0.0), ParamValueEvent(0, 1, 1.0)}));
        // The first instance is gone before the second is made, so the settings can reach it only
        // through these bytes.
        saved = Saved(a.instance);
    }
    ASSERT_EQ(saved.size(), 128u);
    EXPECT_EQ(saved[48], 0);  // All Notes Off
    EXPECT_EQ(saved[51], 1);  // All Sounds Off
    Active b;
    int const rescans = b.instance.RescanCount();
    EXPECT_TRUE(b.instance.LoadState(saved));
    EXPECT_EQ(b.instance.RescanCount(), rescans + 1) << "the host is told to read the values again";
    EXPECT_EQ(Saved(b.instance), saved);
    // Loaded on, the send setting fires nothing; only its next change from off to on.
    std::vector<uint8_t> sendOn = saved;
    // Byte 50 is the send setting, parameter 3. Offsets in the record do not follow the parameter
    // ids: 50 holds id 3 and 51 holds id 1.
    sendOn[50] = 1;
    EXPECT_TRUE(b.instance.LoadState(sendOn));
    EXPECT_TRUE(MidiOf(b.Process(InputList())).empty());
}

// Loading is all or nothing: a stream that ends or fails too early leaves the settings as they
// were. Reading goes on past the 128 bytes of the record, so extra bytes are ignored, but an error
// met while looking for them still refuses the load.
TEST(ClapPlugin, StateStreamsOfEveryShape)
{
    std::vector<uint8_t> record(128, 0);
    std::memcpy(record.data(), "Loaded", 7);
    record[51] = 1;
    std::vector<uint8_t> longer = record;
    longer.resize(300, 0xEE);
    std::vector<uint8_t> garbage(128);
    // Since 151 is odd, the first 256 values of this formula all differ, and zero comes only at i
    // = 239. The 128 bytes here therefore contain no zero, which makes the name field one without
    // an end.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 151 + 7);

    struct Case {
        char const* what;
        std::vector<uint8_t> bytes;
        size_t chunk;
        // Bytes delivered before the stream reports an error; -1 means it does not fail.
        long failAfter;
        bool loads;
    };
    Case const cases[] = {
        {"one byte at a time", record, 1, -1, true},
        {"pieces of 50", record, 50, -1, true},
        {"longer: the first 128 bytes", longer, 0, -1, true},
        {"garbage of the right size", garbage, 0, -1, true},
        {"empty", {}, 0, -1, false},
        {"short", std::vector<uint8_t>(record.begin(), record.begin() + 127), 0, -1, false},
        {"fails at once", record, 0, 0, false},
        {"fails after 64 bytes", record, 16, 64, false},
        {"fails after the record, looking for more", longer, 0, 128, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Active a;
        std::vector<uint8_t> const before = Saved(a.instance);
        bool const loaded = a.instance.LoadState(c.bytes, c.chunk, c.failAfter);
        EXPECT_EQ(loaded, c.loads);
        std::vector<uint8_t> const after = Saved(a.instance);
        if (!c.loads) {
            EXPECT_EQ(after, before) << "nothing changed";
            continue;
        }
        std::vector<uint8_t> expected(c.bytes.begin(), c.bytes.begin() + 128);
        // Only the garbage case gets here: its byte 47 is 47 * 151 + 7 = 7104, or 192 in eight
        // bits, and must come back as 0. The bytes after the name return unchanged, even where a
        // setting's byte is neither 0 nor 1.
        if (!std::memchr(expected.data(), 0, 48)) {
            expected[47] = 0;  // a name always ends in its field
        }
        EXPECT_EQ(after, expected);
        // Garbage is still only four settings: every value reads as 0 or 1.
        for (clap_id id = 0; id < 4; ++id) {
            double value = -1;
            ASSERT_TRUE(a.instance.GetValue(id, value));
            EXPECT_TRUE(value == 0.0 || value == 1.0);
        }
    }
}

// ---- What a broken host may send ----

TEST(ClapPlugin, MalformedEventsAreSkippedAndTheRestStillWorks)
{
    Active a;
    InputList list;
    list.AddNull();
    // In these raw events the first number is the size the event claims and the last is how much
    // memory really backs it. The claim is what must be checked before any field is read.
    list.Add(RawEvent(0, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 64));  // size 0
    list.Add(RawEvent(8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 64));  // smaller than a header
    // This and the next two claim a known type but end before that type's fields are complete, so
    // a valid header alone must not be enough.
    list.Add(RawEvent(sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 64));
    list.Add(RawEvent(sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 64));
    list.Add(RawEvent(sizeof(clap_event_header_t) + 2, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 64));
    list.Add(RawEvent(64, 0, CLAP_CORE_EVENT_SPACE_ID, 999, 64));  // unknown type
    ClapEvent foreign = ParamValueEvent(0, 3, 1.0);
    // Apart from its space id this is a proper press. If it were taken, the burst would come
    // before the note of frame 3, and the real press at frame 4 would find the value already on
    // and fire nothing.
    reinterpret_cast<clap_event_header_t*>(foreign.bytes.data())->space_id = 77;  // another space's event
    list.Add(foreign);
    ClapEvent sysex = RawEvent(sizeof(clap_event_midi_sysex_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX,
                               sizeof(clap_event_midi_sysex_t));  // a null buffer: never read
    list.Add(sysex);
    list.Add(ParamValueEvent(1, 7, 1.0));  // no such parameter
    list.Add(ParamValueEvent(1, 0, std::nan("")));
    list.Add(ParamValueEvent(1, 0, 2.0));
    // Clamping instead of skipping would turn this into 0, switch All Notes Off off, and take the
    // note messages out of the burst at frame 4.
    list.Add(ParamValueEvent(1, 0, -1.0));
    list.Add(MidiEvent(2, 0x3C, 0x40, 0));  // no status byte
    list.Add(MidiEvent(2, 0xF0, 0x7E, 0x7F));  // system exclusive start
    list.Add(MidiEvent(3, 0x90, 60, 1));
    list.Add(ParamValueEvent(4, 3, 1.0));
    std::vector<ClapEvent> const out = a.Process(list);
    std::vector<Bytes> expected = {{0x90, 60, 1}};
    for (Bytes const& b : ExpectedBurst(true, false, true))
        expected.push_back(b);
    EXPECT_EQ(MidiOf(out), expected);
    EXPECT_EQ(out.size(), expected.size());
    double value = 0;
    ASSERT_TRUE(a.instance.GetValue(0, value));
    EXPECT_EQ(value, 1.0) << "NaN and values out of range change nothing";
}

// Times are held to run forward and to stay inside the block. Of 64 frames, the events at 30, 10
// and 5 all count as frame 30, and those at 900 and 1000 as frame 63, the last. The press counted
// at 30 puts its 32 messages before the two late events.
TEST(ClapPlugin, EventsOutOfTimeOrderOrPastTheBlockGoOutInOrderWithinIt)
{
    Active a;
    std::vector<ClapEvent> const out =
        a.Process(Events({MidiEvent(30, 0x90, 1, 1), MidiEvent(10, 0x90, 2, 2), ParamValueEvent(5, 3, 1.0),
                          MidiEvent(900, 0x90, 3, 3), NoteEvent(CLAP_EVENT_NOTE_ON, 1000, 64, 0, 1.0)}),
                  64);
    ASSERT_EQ(out.size(), 2u + 32 + 2);
    uint32_t previous = 0;
    for (ClapEvent const& event : out) {
        EXPECT_GE(event.Time(), previous);
        EXPECT_LT(event.Time(), 64u);
        previous = event.Time();
    }
    EXPECT_EQ(out[0].Time(), 30u);
    EXPECT_EQ(out[1].Time(), 30u) << "an earlier time after a later one is held at the later";
    EXPECT_EQ(out.back().Time(), 63u);
    EXPECT_EQ(out.back().Type(), CLAP_EVENT_NOTE_ON);
}

TEST(ClapPlugin, AFullOutputListOrAMissingOneCrashesNothing)
{
    Active a;
    OnAudioThread(a.instance, [&] {
        Block block(128);
        // Far less room than needed: 300 notes, three to a frame over frames 0 to 99, and then a
        // burst at 127. The refused events are lost, but the block must still end normally.
        block.output.SetCapacity(5);
        InputList list;
        for (int i = 0; i < 300; ++i)
            list.Add(MidiEvent(static_cast<uint32_t>(i / 3), 0x90, static_cast<uint8_t>(i & 0x7F), 1));
        list.Add(ParamValueEvent(127, 3, 1.0));
        EXPECT_EQ(block.Run(a.instance, list), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(block.output.Events().size(), 5u);

        // No event lists and no audio buffers at all.
        clap_process_t bare{};
        bare.frames_count = 64;
        EXPECT_EQ(a.instance.Plugin()->process(a.instance.Plugin(), &bare), CLAP_PROCESS_CONTINUE);
    });
}

}  // namespace
}  // namespace vqtest
