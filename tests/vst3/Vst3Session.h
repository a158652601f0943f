// The built velvetquench.vst3 hosted the way the host tool hosts it, loaded
// once per test process as a host keeps a scanned bundle loaded.
#pragma once

#include "host/vst3/Vst3Host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vqtest {

using vqhost::vst3::EventList;
using vqhost::vst3::ParamChanges;
using vqhost::vst3::Vst3Instance;
using vqhost::vst3::Vst3Library;

inline std::unique_ptr<Vst3Library>& LoadedVst3()
{
    static std::unique_ptr<Vst3Library> library;
    return library;
}

inline Vst3Library& Vst3()
{
    std::unique_ptr<Vst3Library>& library = LoadedVst3();
    if (!library) {
        std::string error;
        library = Vst3Library::Open(VQ_VST3_BUNDLE_PATH, error);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_VST3_BUNDLE_PATH, error.c_str());
            std::abort();
        }
    }
    return *library;
}

// Unloads the library after the last test and before the private X server
// goes: the library's own connection to it closes first.
class UnloadVst3 : public ::testing::Environment {
public:
    void TearDown() override { LoadedVst3().reset(); }
};

// One started instance and a stereo block of its own.
struct Started {
    explicit Started(int32_t frames = 256) : instance(Vst3()), frames(frames)
    {
        EXPECT_TRUE(instance.Valid());
        EXPECT_TRUE(instance.Start(48000.0, 4096));
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<size_t>(frames), 0.25f * static_cast<float>(c + 1));
            out[c].assign(static_cast<size_t>(frames), -7.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    // The block's MIDI output as a host makes it of the events.
    std::vector<std::vector<uint8_t>> Block(EventList& events, ParamChanges& params, bool round = false)
    {
        EXPECT_EQ(instance.Process(inputs, outputs, frames, params, events, output), V3_OK);
        EXPECT_TRUE(output.Faults().empty()) << output.Faults().front();
        std::vector<std::vector<uint8_t>> midi;
        for (v3_event const& event : output.Events())
            midi.push_back(vqhost::vst3::EventMidi(event, round));
        return midi;
    }
    Vst3Instance instance;
    int32_t frames;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
    EventList output;
};

}  // namespace vqtest

// After VQ_PRIVATE_X_SERVER(): environments are torn down in reverse order.
#define VQ_VST3_LIBRARY_UNLOADED_FIRST()                                                                               \
    static int const vqVst3LibraryUnloadRegistered [[maybe_unused]] = [] {                                             \
        ::testing::AddGlobalTestEnvironment(new ::vqtest::UnloadVst3());                                               \
        return 0;                                                                                                      \
    }()
