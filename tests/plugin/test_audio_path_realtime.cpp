// The audio path, automation included, allocates nothing, frees nothing,
// takes no lock and makes no system call: through the library as a host
// loads it, through the panic core's own interface as every format's adapter
// uses it, and through the LV2 DSP library's run(). The test executable
// holds the allocation and lock functions of RealtimeProof.cpp, so the plug-in's calls
// land here while a block runs; the host callback's own work is not counted.
// System calls are trapped by a filter on the thread that runs the blocks.
#include "RealtimeProof.h"
#include "XvfbServer.h"
#include "core/SPanicCore.h"
#include "vst/VstTypes.h"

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
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace {

// The counters, the real lock and the system call trap.
using namespace vqtest;

// ---- The plug-in, loaded the way a host loads it ----

std::atomic<int> eventsReceived{0};

extern "C" VstIntPtr CountingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    bool const wasCounting = counting;
    counting = false;  // the host's own work is not the plug-in's
    VstIntPtr answer = 0;
    if (opcode == audioMasterVersion)
        answer = 2400;
    else if (opcode == audioMasterProcessEvents && ptr)
        eventsReceived += static_cast<VstEvents*>(ptr)->numEvents;
    counting = wasCounting;
    return answer;
}

class RealtimeAudioPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        RealMutexLock();
        library = dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(CountingHost);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (int channel = 0; channel < 2; ++channel) {
            in[channel].assign(kFrames, 0.5f);
            out[channel].assign(kFrames, 0.0f);
            inputs[channel] = in[channel].data();
            outputs[channel] = out[channel].data();
        }
        for (int i = 0; i < 300; ++i) {
            VstMidiEvent event{};
            event.type = kVstMidiType;
            event.byteSize = 24;
            event.midiData[0] = char(0x90);
            event.midiData[1] = char(i % 128);
            notes.push_back(event);
        }
        list.resize(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = static_cast<VstInt32>(notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }

    void TearDown() override
    {
        CloseEditor();
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (library) dlclose(library);
        if (display) XCloseDisplay(display);
    }

    // Editor thread (the test's main thread): the editor in a real window, so
    // that parameter changes have an open editor to tell.
    void OpenEditor()
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        XSync(display, False);
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                     reinterpret_cast<void*>(frame), 0.0f),
                  1);
    }

    // Editor thread: the host's idle call, after which the editor's idle
    // function runs on demand and a change on another thread leaves its
    // wake-up for the next one.
    void EditorIdle() { effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f); }

    void CloseEditor()
    {
        if (!frame) return;
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        XDestroyWindow(display, frame);
        XSync(display, False);
        frame = 0;
    }

    // What a host's audio thread does: automation, MIDI in, one block of
    // either form. The options' changes reach the editor, the send
    // parameter's fire bursts.
    void HostBlocks(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            effect->setParameter(effect, round % 3, (round / 3) % 2 ? 1.0f : 0.0f);
            effect->setParameter(effect, 3, (round % 2) ? 1.0f : 0.0f);
            if (round % 3 != 2) effect->dispatcher(effect, effProcessEvents, 0, 0, list.data(), 0.0f);
            if (round % 4 == 1)
                effect->process(effect, inputs, outputs, kFrames);
            else
                effect->processReplacing(effect, inputs, outputs, kFrames);
        }
    }

    static void HostBlocksOn(void* fixture) { static_cast<RealtimeAudioPath*>(fixture)->HostBlocks(kRounds); }

    // On a thread of their own, as a host's audio thread: the editor's thread
    // (this one, once it has sent effEditIdle) may wake the idle thread itself.
    void CountedBlocks()
    {
        std::thread audio([this] {
            counting = true;
            HostBlocks(kRounds);
            counting = false;
        });
        audio.join();
    }

    static constexpr int kFrames = 512;
    static constexpr int kRounds = 24;
    void* library = nullptr;
    AEffect* effect = nullptr;
    Display* display = nullptr;
    Window frame = 0;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
    std::vector<VstMidiEvent> notes;
    std::vector<char> list;
};

TEST_F(RealtimeAudioPath, BlocksAndAutomationAllocateNothingAndTakeNoLock)
{
    CountedBlocks();
    OpenEditor();
    CountedBlocks();
    EditorIdle();
    CountedBlocks();
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(eventsReceived.load(), 0) << "the blocks did send events";
}

TEST_F(RealtimeAudioPath, BlocksAndAutomationMakeNoSystemCall)
{
    EXPECT_EQ(SystemCallsOf(&HostBlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    OpenEditor();
    EXPECT_EQ(SystemCallsOf(&HostBlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    EditorIdle();
    EXPECT_EQ(SystemCallsOf(&HostBlocksOn, this), 0)
        << "with the idle function on demand, first call: " << firstTrappedCall.load();
    EditorIdle();  // hands on the wake the blocks' changes left
    EXPECT_GT(eventsReceived.load(), 0) << "the blocks did send events";
}

TEST_F(RealtimeAudioPath, CountersSeeThePluginsOwnCalls)
{
    // The same counters catch the library when it does allocate: closing an
    // editor-owning instance frees memory.
    counting = true;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    counting = false;
    effect = nullptr;
    EXPECT_GT(releases.load(), 0);
}

// ---- The panic core by itself ----

struct QuietListener : SIPanicListener {
    void ParameterChanged(int index, bool on) override { changes += index + (on ? 1 : 0); }
    void RecordChanged() override {}
    int changes = 0;
};

class RealtimeCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.Resume();
        for (int i = 0; i < 300; ++i) {
            uint8_t const bytes[] = {0x90, static_cast<uint8_t>(i % 128), 0x40};
            SMidiEvent event{};
            SMidiEvent::Make(bytes, sizeof bytes, i % kFrames, event, static_cast<uint32_t>(i));
            input.push_back(event);
        }
    }

    // What an adapter does on the audio thread: settings changes at frames
    // of the block (bursts included), then the block in either placement.
    void Blocks()
    {
        for (int round = 0; round < 24; ++round) {
            core.SetParameter(round % 3, (round / 3) % 2 ? 1.0f : 0.0f, round);
            core.SetParameter(SPanicCore::kSendParameter, (round % 2) ? 1.0f : 0.0f, 3 * round);
            int const count = round % 3 == 2 ? 0 : static_cast<int>(input.size());
            written += core.ProcessBlock(input.data(), count, output, SPanicCore::kMaxBlockEvents, kFrames,
                                         round % 2 ? BURST_AT_FRAME : BURST_AFTER_INPUT);
            written += static_cast<int>(core.Parameter(round % 4));
        }
    }

    static void BlocksOn(void* fixture) { static_cast<RealtimeCore*>(fixture)->Blocks(); }

    static constexpr int kFrames = 256;
    QuietListener listener;
    SPanicCore core{&listener};
    std::vector<SMidiEvent> input;
    SMidiEvent output[SPanicCore::kMaxBlockEvents];
    int written = 0;
};

TEST_F(RealtimeCore, SettingsAndBlocksAllocateNothingAndTakeNoLock)
{
    int const allocationsBefore = allocations.load();
    int const releasesBefore = releases.load();
    int const locksBefore = locks.load();
    counting = true;
    Blocks();
    counting = false;
    EXPECT_EQ(allocations.load(), allocationsBefore);
    EXPECT_EQ(releases.load(), releasesBefore);
    EXPECT_EQ(locks.load(), locksBefore);
    EXPECT_GT(written, 0) << "the blocks did carry events";
    EXPECT_GT(listener.changes, 0);
}

TEST_F(RealtimeCore, SettingsAndBlocksMakeNoSystemCall)
{
    EXPECT_EQ(SystemCallsOf(&BlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    EXPECT_GT(written, 0) << "the blocks did carry events";
}

TEST(SealedThread, TrapsEverySystemCall)
{
    auto yield = [](void*) { sched_yield(); };
    EXPECT_EQ(SystemCallsOf(yield, nullptr), 1);
    EXPECT_EQ(firstTrappedCall.load(), static_cast<long>(SYS_sched_yield));
    auto nothing = [](void*) {};
    EXPECT_EQ(SystemCallsOf(nothing, nullptr), 0);
}

// ---- The LV2 DSP library, loaded the way an LV2 host loads it ----

std::map<std::string, LV2_URID> lv2Urids;  // filled while instantiating only

LV2_URID MapUri(LV2_URID_Map_Handle, char const* uri)
{
    auto const found = lv2Urids.find(uri);
    if (found != lv2Urids.end()) return found->second;
    LV2_URID const id = static_cast<LV2_URID>(lv2Urids.size() + 1);
    lv2Urids.emplace(uri, id);
    return id;
}

class RealtimeLv2Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        RealMutexLock();
        library = dlopen(VQ_LV2_DSP_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2_Descriptor const* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        LV2_URID_Map map{nullptr, &MapUri};
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature const* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, 48000.0, VQ_LV2_BUNDLE_DIR, features);
        ASSERT_NE(handle, nullptr);
        for (int channel = 0; channel < 2; ++channel) {
            in[channel].assign(kFrames, 0.5f);
            out[channel].assign(kFrames, 0.0f);
            descriptor->connect_port(handle, static_cast<uint32_t>(channel), in[channel].data());
            descriptor->connect_port(handle, static_cast<uint32_t>(2 + channel), out[channel].data());
        }
        for (uint32_t i = 0; i < 4; ++i)
            descriptor->connect_port(handle, 6 + i, &controls[i]);
        BuildInput(MapUri(nullptr, LV2_ATOM__Sequence), MapUri(nullptr, "http://lv2plug.in/ns/ext/midi#MidiEvent"),
                   MapUri(nullptr, LV2_ATOM__Object),
                   MapUri(nullptr, "https://velvetquench.io/plugins/velvetquench#Press"));
        descriptor->connect_port(handle, 4, input.data());
        descriptor->connect_port(handle, 5, output.data());
        descriptor->activate(handle);
    }

    void TearDown() override
    {
        if (handle) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
        if (library) dlclose(library);
    }

    // 300 notes (more than a block forwards) and a press every 50 of them.
    void BuildInput(LV2_URID sequenceType, LV2_URID midiType, LV2_URID objectType, LV2_URID pressType)
    {
        input.assign(kCapacity / 8, 0);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
        sequence->atom.type = sequenceType;
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        auto* at = reinterpret_cast<uint8_t*>(sequence + 1);
        for (int i = 0; i < 300; ++i) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(at);
            event->time.frames = i;
            if (i % 50 == 0) {
                event->body.type = objectType;
                event->body.size = sizeof(LV2_Atom_Object_Body);
                auto* body = reinterpret_cast<LV2_Atom_Object_Body*>(event + 1);
                body->id = 0;
                body->otype = pressType;
            } else {
                event->body.type = midiType;
                event->body.size = 3;
                auto* bytes = reinterpret_cast<uint8_t*>(event + 1);
                bytes[0] = 0x90;
                bytes[1] = static_cast<uint8_t>(i % 128);
                bytes[2] = 0x40;
            }
            uint32_t const size = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
            sequence->atom.size += size;
            at += size;
        }
        output.assign(kCapacity / 8, 0);
    }

    // What an LV2 host's audio thread does: control changes, then run().
    void HostBlocks(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            controls[round % 3] = (round / 3) % 2 ? 1.0f : 0.0f;
            controls[3] = (round % 2) ? 1.0f : 0.0f;
            auto* out = reinterpret_cast<LV2_Atom*>(output.data());
            out->type = 0;
            out->size = kCapacity - sizeof(LV2_Atom);
            descriptor->run(handle, kFrames);
            lv2Events +=
                reinterpret_cast<LV2_Atom_Sequence*>(output.data())->atom.size > sizeof(LV2_Atom_Sequence_Body);
        }
    }

    static void HostBlocksOn(void* fixture) { static_cast<RealtimeLv2Run*>(fixture)->HostBlocks(kRounds); }

    static constexpr uint32_t kFrames = 512;
    static constexpr uint32_t kCapacity = 32768;
    static constexpr int kRounds = 24;
    void* library = nullptr;
    LV2_Descriptor const* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<float> in[2], out[2];
    float controls[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    std::vector<uint64_t> input, output;
    int lv2Events = 0;
};

TEST_F(RealtimeLv2Run, RunAllocatesNothingAndTakesNoLock)
{
    allocations = 0;
    releases = 0;
    locks = 0;
    counting = true;
    HostBlocks(kRounds);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_EQ(lv2Events, kRounds) << "every block sent events";
}

TEST_F(RealtimeLv2Run, RunMakesNoSystemCall)
{
    EXPECT_EQ(SystemCallsOf(&HostBlocksOn, this), 0) << "first call: " << firstTrappedCall.load();
    EXPECT_EQ(lv2Events, kRounds) << "every block sent events";
}

}  // namespace
