// The VST 3 process call, with parameter changes (options and mapped
// controllers), note events, the panel's presses and the view open,
// allocates nothing, frees nothing, takes no lock and makes no system call.
// As in the other formats' proofs, this executable holds the allocation and
// lock functions of RealtimeProof.cpp, and the blocks run on a thread where
// any system call is trapped; the host's own lists are fixed and call nothing.
#include "RealtimeProof.h"
#include "Vst3Session.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_VST3_LIBRARY_UNLOADED_FIRST();

namespace {

using namespace vqtest;
using vqhost::vst3::PlugFrame;
using vqhost::vst3::RunLoop;

// An output list of fixed size: adding allocates nothing and calls nothing.
struct FixedOutput {
    static constexpr int kCapacity = 1024;
    struct Table : v3_funknown {
        v3_event_list list;
    };
    static v3_result V3_API Query(void*, v3_tuid const, void**) { return V3_NO_INTERFACE; }
    static uint32_t V3_API Ref(void*) { return 1; }
    static uint32_t V3_API Count(void* self) { return static_cast<uint32_t>(From(self)->count); }
    static v3_result V3_API Get(void*, int32_t, v3_event*) { return V3_INVALID_ARG; }
    static v3_result V3_API Add(void* self, v3_event*)
    {
        FixedOutput* out = From(self);
        if (out->count >= out->capacity) return V3_FALSE;
        ++out->count;
        return V3_OK;
    }
    static FixedOutput* From(void* self) { return static_cast<vqhost::vst3::Slot<FixedOutput>*>(self)->owner; }
    v3_event_list** List() { return reinterpret_cast<v3_event_list**>(&slot); }
    static Table const kTable;
    vqhost::vst3::Slot<FixedOutput> slot{&kTable, this};
    int count = 0;
    int capacity = kCapacity;
};
FixedOutput::Table const FixedOutput::kTable = {{&Query, &Ref, &Ref}, {&Count, &Get, &Add}};

std::atomic<int> eventsSent{0};

class Vst3Realtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        RealMutexLock();
        for (int i = 0; i < 300; ++i) {
            v3_event event;
            std::memset(&event, 0, sizeof event);
            event.sample_offset = i;
            event.type = i % 3 ? V3_EVENT_NOTE_ON : V3_EVENT_NOTE_OFF;
            event.note_on = {static_cast<int16_t>(i % 16), static_cast<int16_t>(i % 128), 0.0f, 0.5f, 0, -1};
            events.Add(event);
        }
        v3_param_id id = 0;
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(s.instance.MappedParameter(i % 16, (i * 7) % 130, id));
            params.Add(id, i * 10, (i % 5) / 4.0);
        }
        // Every option, the later four included (notes tracked, host panics expanded).
        for (int i = 0; i < 16; ++i)
            params.Add(static_cast<v3_param_id>(i % 8), i * 30, i % 2);
    }

    void TearDown() override
    {
        if (view) {
            v3_cpp_obj(view)->removed(view);
            v3_cpp_obj(view)->set_frame(view, nullptr);
            v3_cpp_obj_unref(view);
        }
    }

    // The view open, with presses of an option and of the panic button
    // waiting in the panel's queue for the next block.
    void OpenViewAndPress()
    {
        window = std::make_unique<vqhost::clap::ClapFrame>(156, 172);
        v3_edit_controller** c = s.instance.Controller();
        view = v3_cpp_obj(c)->create_view(c, "editor");
        ASSERT_NE(view, nullptr);
        v3_cpp_obj(view)->set_frame(view, frame.Frame());
        ASSERT_EQ(v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(static_cast<uintptr_t>(window->Window())),
                                             V3_VIEW_PLATFORM_TYPE_X11),
                  V3_OK);
        Pump(100);
        vqtest::XTestInput input(window->Display());
        ASSERT_TRUE(input.Available());
        for (auto const& at : {std::pair{80, 28}, std::pair{80, 90}}) {
            input.MoveTo(window->Window(), at.first, at.second);
            input.Click(1);
            Pump(60);
        }
        edits = static_cast<int>(s.instance.TakeEdits().size());
    }

    void Pump(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            loop.Run(1);
            window->ReadEvents();
        }
    }

    void Blocks()
    {
        for (int round = 0; round < kRounds; ++round) {
            FixedOutput output;
            // Every third block the host's list is full after 20 events: the
            // rest of the burst is held for the next blocks.
            if (round % 3 == 2) output.capacity = 20;
            v3_audio_bus_buffers inputs{2, 0, {s.inputs}};
            v3_audio_bus_buffers outputs{2, 0, {round % 2 ? s.inputs : s.outputs}};  // in place every other block
            v3_process_data data;
            std::memset(&data, 0, sizeof data);
            data.symbolic_sample_size = V3_SAMPLE_32;
            data.nframes = s.frames;
            data.num_input_buses = 1;
            data.num_output_buses = 1;
            data.inputs = &inputs;
            data.outputs = &outputs;
            data.input_params = params.Changes();
            data.input_events = events.List();
            data.output_events = output.List();
            v3_audio_processor** p = s.instance.Processor();
            v3_cpp_obj(p)->process(p, &data);
            eventsSent += output.count;
        }
    }
    static void BlocksOn(void* fixture) { static_cast<Vst3Realtime*>(fixture)->Blocks(); }

    static constexpr int kRounds = 24;
    Started s{512};
    EventList events;
    ParamChanges params;
    RunLoop loop;
    PlugFrame frame{&loop};
    std::unique_ptr<vqhost::clap::ClapFrame> window;
    v3_plugin_view** view = nullptr;
    int edits = 0;
};

TEST_F(Vst3Realtime, ProcessAllocatesNothingAndTakesNoLock)
{
    counting = true;
    Blocks();
    counting = false;
    OpenViewAndPress();
    counting = true;
    Blocks();
    counting = false;
    EXPECT_EQ(edits, 3) << "the option's click was an edit";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(eventsSent.load(), 0) << "the blocks did send events";
}

TEST_F(Vst3Realtime, ProcessMakesNoSystemCall)
{
    EXPECT_EQ(SystemCallsOf(&BlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    OpenViewAndPress();
    EXPECT_EQ(SystemCallsOf(&BlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    EXPECT_GT(eventsSent.load(), 0) << "the blocks did send events";
}

}  // namespace
