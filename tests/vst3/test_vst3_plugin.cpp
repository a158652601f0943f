// velvetquench.vst3 through the host library's VST 3 side, where the command
// line cannot reach: velocities through truncating and rounding hosts, state
// streams of every shape, events out of order, a full output list, many
// instances made and destroyed, and the view on a host's run loop.
#include "Vst3Session.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_VST3_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::vst3::MemoryStream;
using vqhost::vst3::PlugFrame;
using vqhost::vst3::RunLoop;
using Midi = std::vector<uint8_t>;

v3_event NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.sample_offset = offset;
    event.type = V3_EVENT_NOTE_ON;
    event.note_on = {channel, pitch, 0.0f, velocity, 0, -1};
    return event;
}

double Normalised(Vst3Instance& instance, v3_param_id id)
{
    v3_edit_controller** c = instance.Controller();
    return v3_cpp_obj(c)->get_parameter_normalised(c, id);
}

// A host that truncates (Ardour 7.3) and one that rounds both get back the
// velocity sent in as v / 127.
TEST(Vst3Plugin, EveryVelocityComesBackThroughTruncatingAndRoundingHosts)
{
    for (bool round : {false, true}) {
        SCOPED_TRACE(round ? "rounding" : "truncating");
        Started s;
        EventList events;
        ParamChanges params;
        for (int v = 1; v <= 127; ++v)
            events.Add(NoteOn(v, 0, 60, static_cast<float>(v) * (1 / 127.f)));
        std::vector<Midi> const out = s.Block(events, params, round);
        ASSERT_EQ(out.size(), 127u);
        for (int v = 1; v <= 127; ++v)
            EXPECT_EQ(out[static_cast<size_t>(v - 1)], (Midi{0x90, 60, static_cast<uint8_t>(v)})) << v;
        for (v3_event const& e : s.output.Events())
            EXPECT_LE(e.note_on.velocity, 1.0f);
    }
}

// Offsets that go backwards or past the block leave in order within it; a
// velocity past 1 (or NaN) is held at 127 (or 0).
TEST(Vst3Plugin, EventsOutOfOrderOrPastTheBlockLeaveInOrderWithinIt)
{
    Started s(64);
    EventList events;
    ParamChanges params;
    events.Add(NoteOn(40, 0, 60, 0.5f));
    events.Add(NoteOn(10, 0, 61, 7.0f));
    events.Add(NoteOn(500, 0, 62, std::nanf("")));
    events.Add(NoteOn(-3, 0, 63, 0.5f));
    params.Add(3, 9000, 1.0);
    std::vector<Midi> const out = s.Block(events, params);
    ASSERT_EQ(out.size(), 4u + 32u);
    EXPECT_EQ(out[1], (Midi{0x90, 61, 127}));
    EXPECT_EQ(out[2], (Midi{0x80, 62, 0})) << "velocity 0: a note-off";
    std::vector<int32_t> offsets;
    for (v3_event const& e : s.output.Events())
        offsets.push_back(e.sample_offset);
    EXPECT_EQ(offsets.front(), 40);
    EXPECT_EQ(offsets.back(), 63);
}

TEST(Vst3Plugin, AtMost256EventsLeaveABlockAndAFullHostListCrashesNothing)
{
    Started s(512);
    EventList events;
    ParamChanges params;
    for (int i = 0; i < 300; ++i)
        events.Add(NoteOn(i, static_cast<int16_t>(i % 16), 60, 0.5f));
    EXPECT_EQ(s.Block(events, params).size(), 256u);
    s.output.SetCapacity(10);
    params.Add(3, 0, 1.0);
    EXPECT_EQ(s.Block(events, params).size(), 10u);
    EXPECT_EQ(s.in[0], std::vector<float>(512, 0.25f));
    EXPECT_EQ(s.out[1], std::vector<float>(512, 0.5f)) << "the audio still passed";
}

// A stream hands the record out in pieces of any size; a short or failing one
// is refused and changes nothing; a longer one loads its first 128 bytes.
TEST(Vst3Plugin, StateStreamsOfEveryShape)
{
    Started source;
    ParamChanges params;
    EventList events;
    params.Add(0, 0, 0.0);
    params.Add(1, 0, 1.0);
    source.Block(events, params);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(source.instance.SaveState(saved));
    ASSERT_EQ(saved.size(), 128u);
    EXPECT_EQ(saved[48], 0);
    EXPECT_EQ(saved[51], 1);

    struct Case {
        char const* what;
        std::vector<uint8_t> bytes;
        size_t chunk;
        long failAfter;
        bool loads;
    };
    std::vector<uint8_t> longer = saved;
    longer.resize(300, 0x55);
    std::vector<Case> const cases = {
        {"whole", saved, 0, -1, true},
        {"a byte at a time", saved, 1, -1, true},
        {"seven at a time", saved, 7, -1, true},
        {"longer", longer, 0, -1, true},
        {"127 bytes", std::vector<uint8_t>(saved.begin(), saved.end() - 1), 0, -1, false},
        {"empty", {}, 0, -1, false},
        {"failing after 50 bytes", saved, 16, 50, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Vst3Instance fresh(Vst3());
        ASSERT_TRUE(fresh.Valid());
        EXPECT_EQ(fresh.LoadState(c.bytes, c.chunk, c.failAfter), c.loads);
        std::vector<uint8_t> now;
        ASSERT_TRUE(fresh.SaveState(now));
        Vst3Instance untouched(Vst3());
        std::vector<uint8_t> defaults;
        ASSERT_TRUE(untouched.SaveState(defaults));
        EXPECT_EQ(now, c.loads ? saved : defaults);
        // The controller side shows what the component holds.
        EXPECT_EQ(Normalised(fresh, 0), c.loads ? 0.0 : 1.0);
        EXPECT_EQ(Normalised(fresh, 1), c.loads ? 1.0 : 0.0);
    }
}

TEST(Vst3Plugin, ParameterTextsAndRangesBothWays)
{
    Vst3Instance instance(Vst3());
    v3_edit_controller** c = instance.Controller();
    auto* ctl = v3_cpp_obj(c);
    EXPECT_EQ(instance.ValueText(0, 1.0), "On");
    EXPECT_EQ(instance.ValueText(3, 0.2), "Off");
    v3_param_id bend = 0;
    ASSERT_TRUE(instance.MappedParameter(15, 129, bend));
    EXPECT_EQ(instance.ValueText(bend, 0.5), "8192");
    EXPECT_EQ(ctl->normalised_parameter_to_plain(c, bend, 1.0), 16383.0);
    EXPECT_DOUBLE_EQ(Normalised(instance, bend), 8192.0 / 16383.0) << "a bend parameter starts at the centre";
    int16_t on[] = {'O', 'n', 0};
    double value = -1;
    EXPECT_EQ(ctl->get_parameter_value_for_string(c, 2, on, &value), V3_OK);
    EXPECT_EQ(value, 1.0);
    int16_t word[] = {'m', 'a', 'y', 'b', 'e', 0};
    EXPECT_NE(ctl->get_parameter_value_for_string(c, 2, word, &value), V3_OK);
    EXPECT_NE(ctl->set_parameter_normalised(c, 0, std::nan("")), V3_OK);
    EXPECT_NE(ctl->set_parameter_normalised(c, 999, 0.5), V3_OK);
    v3_param_id id = 0;
    EXPECT_FALSE(instance.MappedParameter(16, 1, id));
    EXPECT_FALSE(instance.MappedParameter(0, 130, id));
    v3_param_info info;
    EXPECT_FALSE(instance.ParameterInfo(instance.ParameterCount(), info));
}

// Run under AddressSanitizer in that build: nothing leaks or is used after its release.
TEST(Vst3Plugin, FiftyInstancesMadeRunAndDestroyed)
{
    for (int i = 0; i < 50; ++i) {
        Started s(32);
        EventList events;
        ParamChanges params;
        params.Add(3, 5, 1.0);
        events.Add(NoteOn(1, 0, 60, 0.5f));
        ASSERT_EQ(s.Block(events, params).size(), 33u);
        if (i % 10 == 0) {
            v3_edit_controller** c = s.instance.Controller();
            v3_plugin_view** view = v3_cpp_obj(c)->create_view(c, "editor");
            ASSERT_NE(view, nullptr);
            v3_cpp_obj_unref(view);
        }
    }
}

struct OpenView {
    OpenView(Vst3Instance& instance, PlugFrame& frame, unsigned long window) : instance(instance)
    {
        v3_edit_controller** c = instance.Controller();
        view = v3_cpp_obj(c)->create_view(c, "editor");
        if (!view) return;
        v3_cpp_obj(view)->set_frame(view, frame.Frame());
        attached = v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(static_cast<uintptr_t>(window)),
                                              V3_VIEW_PLATFORM_TYPE_X11) == V3_OK;
    }
    void Remove()
    {
        if (!view) return;
        if (attached) v3_cpp_obj(view)->removed(view);
        v3_cpp_obj(view)->set_frame(view, nullptr);
        v3_cpp_obj_unref(view);
        view = nullptr;
    }
    ~OpenView() { Remove(); }
    Vst3Instance& instance;
    v3_plugin_view** view = nullptr;
    bool attached = false;
};

// One registration of our connection and one timer for every view on the
// host's one run loop (which refuses a descriptor twice), gone with the last.
TEST(Vst3Plugin, ViewsShareOneRegistrationOnTheHostsRunLoopRemovedWithTheLast)
{
    RunLoop loop;
    PlugFrame frame(&loop);
    vqhost::clap::ClapFrame one(156, 172);
    vqhost::clap::ClapFrame two(156, 172);
    ASSERT_TRUE(one.Valid() && two.Valid());
    Vst3Instance a(Vst3());
    Vst3Instance b(Vst3());
    OpenView first(a, frame, one.Window());
    ASSERT_TRUE(first.attached);
    EXPECT_EQ(loop.Handlers(), 1u);
    EXPECT_EQ(loop.Timers(), 1u);
    OpenView second(b, frame, two.Window());
    ASSERT_TRUE(second.attached);
    EXPECT_EQ(loop.Handlers(), 1u);
    EXPECT_EQ(loop.Timers(), 1u);
    for (int i = 0; i < 50; ++i)
        loop.Run(2);
    first.Remove();
    EXPECT_EQ(loop.Handlers(), 1u) << "the second view still needs it";
    loop.Run(2);
    second.Remove();
    EXPECT_EQ(loop.Handlers(), 0u);
    EXPECT_EQ(loop.Timers(), 0u);
    EXPECT_TRUE(loop.Faults().empty()) << loop.Faults().front();
    // A view again after the last one went registers again.
    OpenView again(a, frame, one.Window());
    EXPECT_TRUE(again.attached);
    EXPECT_EQ(loop.Handlers(), 1u);
}

// A frame without a run loop, and a host context without one: no view.
TEST(Vst3Plugin, WithoutARunLoopTheViewRefusesToAttach)
{
    PlugFrame frame(nullptr);
    vqhost::clap::ClapFrame window(156, 172);
    ASSERT_TRUE(window.Valid());
    Vst3Instance instance(Vst3());
    testing::internal::CaptureStderr();
    OpenView view(instance, frame, window.Window());
    std::string const err = testing::internal::GetCapturedStderr();
    ASSERT_NE(view.view, nullptr);
    EXPECT_FALSE(view.attached);
    EXPECT_NE(err.find("no run loop"), std::string::npos) << err;
    v3_edit_controller** c = instance.Controller();
    EXPECT_EQ(v3_cpp_obj(c)->create_view(c, "something else"), nullptr);
}

// The plug-in released by the host while its view is still held: the view
// keeps it alive until the view goes.
TEST(Vst3Plugin, AViewOutlivingItsHostsInstanceKeepsThePluginAlive)
{
    RunLoop loop;
    PlugFrame frame(&loop);
    vqhost::clap::ClapFrame window(156, 172);
    auto instance = std::make_unique<Vst3Instance>(Vst3());
    v3_edit_controller** c = instance->Controller();
    v3_plugin_view** view = v3_cpp_obj(c)->create_view(c, "editor");
    ASSERT_NE(view, nullptr);
    v3_cpp_obj(view)->set_frame(view, frame.Frame());
    ASSERT_EQ(v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(static_cast<uintptr_t>(window.Window())),
                                         V3_VIEW_PLATFORM_TYPE_X11),
              V3_OK);
    instance.reset();
    for (int i = 0; i < 20; ++i)
        loop.Run(2);
    v3_cpp_obj(view)->removed(view);
    v3_cpp_obj_unref(view);
    EXPECT_EQ(loop.Handlers(), 0u);
}

}  // namespace
}  // namespace vqtest
