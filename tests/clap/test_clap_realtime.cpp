// The CLAP process call, with parameter events, MIDI, notes, the panel's
// presses and the editor open, allocates nothing, frees nothing, takes no
// lock and makes no system call. As in the VST 2 audio path's proof, this
// executable holds the allocation and lock functions of RealtimeProof.cpp,
// and the blocks run on a thread where any system call is trapped; the
// host's own work (its output list) is not counted.
#include "ClapSession.h"
#include "RealtimeProof.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace {

// The counters, the real lock and the system call trap.
using namespace vqtest;

// ---- The plug-in's process call ----

// An output list of fixed size: pushing allocates nothing and calls nothing.
struct FixedOutput {
    static constexpr int kCapacity = 1024;
    clap_output_events_t list{this, &Push};
    int count = 0;
    int gestures = 0;
    static bool Push(clap_output_events_t const* list, clap_event_header_t const* event)
    {
        auto* self = static_cast<FixedOutput*>(list->ctx);
        if (self->count >= kCapacity) return false;
        ++self->count;
        if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++self->gestures;
        return true;
    }
};

std::atomic<int> eventsSent{0};
std::atomic<int> gesturesSent{0};

class ClapRealtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        RealMutexLock();
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kFrames, 0.5f);
            out[c].assign(kFrames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        using namespace vqhost::clap;
        for (int i = 0; i < 300; ++i) {
            uint32_t const time = static_cast<uint32_t>(i);
            events.Add(MidiEvent(time, 0x90, static_cast<uint8_t>(i % 128), 1));
            if (i % 7 == 0) events.Add(NoteEvent(CLAP_EVENT_NOTE_ON, time, 60, 0, 0.5));
            if (i % 50 == 0) events.Add(ParamValueEvent(time, static_cast<clap_id>((i / 50) % 3), (i / 50) % 2));
            if (i % 40 == 0) events.Add(ParamValueEvent(time, 3, (i / 40) % 2));
        }
        ASSERT_TRUE(a.instance.Valid());
    }

    // The editor open, with presses of an option and of the panic button
    // waiting in the panel's queue for the next block.
    void OpenGuiAndPress()
    {
        frame = std::make_unique<vqhost::clap::ClapFrame>(156, 172);
        ASSERT_TRUE(vqhost::clap::OpenGui(a.instance, *frame));
        vqhost::clap::Pump(a.instance, frame.get(), 100);
        vqtest::XTestInput input(frame->Display());
        ASSERT_TRUE(input.Available());
        for (auto const& at : {std::pair{80, 28}, std::pair{80, 90}}) {
            input.MoveTo(frame->Window(), at.first, at.second);
            input.Click(1);
            vqhost::clap::Pump(a.instance, frame.get(), 60);
        }
        gesturesSent = 0;
    }

    void TearDown() override
    {
        if (frame) vqhost::clap::CloseGui(a.instance);
    }

    void Blocks()
    {
        clap_plugin_t const* plugin = a.instance.Plugin();
        clap_audio_buffer_t audioIn{inputs, nullptr, 2, 0, 0};
        clap_audio_buffer_t audioOut{outputs, nullptr, 2, 0, 0};
        for (int round = 0; round < kRounds; ++round) {
            FixedOutput output;
            clap_process_t process{};
            process.steady_time = -1;
            process.frames_count = kFrames;
            process.audio_inputs = &audioIn;
            process.audio_outputs = round % 2 ? &audioIn : &audioOut;  // in place every other block
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            process.in_events = events.List();
            process.out_events = &output.list;
            plugin->process(plugin, &process);
            eventsSent += output.count;
            gesturesSent += output.gestures;
        }
    }
    static void BlocksOn(void* fixture) { static_cast<ClapRealtime*>(fixture)->Blocks(); }

    static constexpr uint32_t kFrames = 512;
    static constexpr int kRounds = 24;
    vqtest::Active a;
    std::unique_ptr<vqhost::clap::ClapFrame> frame;
    vqtest::InputList events;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

TEST_F(ClapRealtime, ProcessAllocatesNothingAndTakesNoLock)
{
    a.instance.StartProcessing();
    counting = true;
    Blocks();
    counting = false;
    OpenGuiAndPress();
    counting = true;
    Blocks();
    counting = false;
    a.instance.StopProcessing();
    EXPECT_EQ(gesturesSent.load(), 2) << "both presses reached the blocks";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(eventsSent.load(), 0) << "the blocks did send events";
}

TEST_F(ClapRealtime, ProcessMakesNoSystemCall)
{
    a.instance.StartProcessing();
    EXPECT_EQ(SystemCallsOf(&BlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    OpenGuiAndPress();
    EXPECT_EQ(SystemCallsOf(&BlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    a.instance.StopProcessing();
    EXPECT_EQ(gesturesSent.load(), 2) << "both presses reached the blocks";
    EXPECT_GT(eventsSent.load(), 0) << "the blocks did send events";
}

}  // namespace
