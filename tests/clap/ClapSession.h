// The built velvetquench.clap hosted the way the host tool hosts it: the
// test's thread is the main thread, and processing runs on a thread of its
// own, as a host's audio thread would.
#pragma once

#include "host/clap/ClapHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

using vqhost::clap::ClapEvent;
using vqhost::clap::ClapInstance;
using vqhost::clap::ClapLibrary;
using vqhost::clap::InputList;
using vqhost::clap::OutputList;

using Bytes = std::array<uint8_t, 3>;

inline std::unique_ptr<ClapLibrary>& LoadedLibrary()
{
    static std::unique_ptr<ClapLibrary> library;
    return library;
}

// Opened once per test process, as a host keeps a scanned file loaded.
inline ClapLibrary& Library()
{
    std::unique_ptr<ClapLibrary>& library = LoadedLibrary();
    if (!library) {
        std::string error;
        library = ClapLibrary::Open(VQ_CLAP_PLUGIN_PATH, error);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_CLAP_PLUGIN_PATH, error.c_str());
            std::abort();
        }
    }
    return *library;
}

// Unloads the library after the last test and before the private X server
// goes: the library's own connection to it closes first.
class UnloadLibrary : public ::testing::Environment {
public:
    void TearDown() override { LoadedLibrary().reset(); }
};

}  // namespace vqtest

// After VQ_PRIVATE_X_SERVER(): environments are torn down in reverse order.
#define VQ_CLAP_LIBRARY_UNLOADED_FIRST()                                                                               \
    static int const vqClapLibraryUnloadRegistered [[maybe_unused]] = [] {                                             \
        ::testing::AddGlobalTestEnvironment(new ::vqtest::UnloadLibrary());                                            \
        return 0;                                                                                                      \
    }()

namespace vqtest {

inline std::vector<Bytes> ExpectedBurst(bool notes, bool sounds, bool pitch)
{
    std::vector<Bytes> burst;
    auto add = [&](bool wanted, uint8_t status, uint8_t data1, uint8_t data2) {
        for (uint8_t channel = 0; wanted && channel < 16; ++channel)
            burst.push_back({static_cast<uint8_t>(status + channel), data1, data2});
    };
    add(notes, 0xB0, 0x7B, 0x00);
    add(sounds, 0xB0, 0x78, 0x00);
    add(pitch, 0xE0, 0x00, 0x40);
    return burst;
}

// The MIDI events of a list, in order.
inline std::vector<Bytes> MidiOf(std::vector<ClapEvent> const& events)
{
    std::vector<Bytes> bytes;
    for (ClapEvent const& event : events)
        if (event.Type() == CLAP_EVENT_MIDI) {
            auto const& midi = event.As<clap_event_midi_t>();
            bytes.push_back({midi.data[0], midi.data[1], midi.data[2]});
        }
    return bytes;
}

// Runs work on a thread of its own between start_processing and stop_processing.
inline void OnAudioThread(ClapInstance& instance, std::function<void()> const& work)
{
    std::thread audio([&] {
        ASSERT_TRUE(instance.StartProcessing());
        work();
        instance.StopProcessing();
    });
    audio.join();
}

// One stereo block through process, with separate or the same buffers.
struct Block {
    explicit Block(uint32_t frames, bool inPlace = false) : frames(frames), inPlace(inPlace)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(frames);
            out[c].assign(frames, -7.0f);
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = static_cast<float>((i * 37 + static_cast<uint32_t>(c) * 101) % 2001) / 1024.0f - 1.0f;
            original[c] = in[c];
            inputs[c] = in[c].data();
            outputs[c] = inPlace ? in[c].data() : out[c].data();
        }
    }
    clap_process_status Run(ClapInstance& instance, InputList const& events)
    {
        return instance.Process(inputs, outputs, frames, events, output);
    }
    bool AudioPassed() const
    {
        for (int c = 0; c < 2; ++c)
            if ((inPlace ? in[c] : out[c]) != original[c]) return false;
        return true;
    }
    uint32_t frames;
    bool inPlace;
    std::vector<float> in[2], out[2], original[2];
    float* inputs[2];
    float* outputs[2];
    OutputList output;
};

// An activated instance.
struct Active {
    explicit Active(uint32_t maxFrames = 4096) : instance(Library())
    {
        EXPECT_TRUE(instance.Valid());
        EXPECT_TRUE(instance.Activate(48000.0, 1, maxFrames));
    }
    ~Active() { EXPECT_TRUE(instance.Violations().empty()) << instance.Violations().front(); }

    // One block on the audio thread; its output events.
    std::vector<ClapEvent> Process(InputList const& events, uint32_t frames = 256, bool inPlace = false,
                                   bool* audioPassed = nullptr)
    {
        std::vector<ClapEvent> result;
        OnAudioThread(instance, [&] {
            Block block(frames, inPlace);
            EXPECT_EQ(block.Run(instance, events), CLAP_PROCESS_CONTINUE);
            result = block.output.Events();
            if (audioPassed) *audioPassed = block.AudioPassed();
        });
        return result;
    }

    ClapInstance instance;
};

}  // namespace vqtest
