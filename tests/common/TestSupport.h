// Shared pieces of the plug-in tests: the built library loaded the way a
// host loads it, child processes for environment-dependent runs, and MIDI
// helpers.
#pragma once

#include "host/HostRecords.h"
#include "host/PluginLibrary.h"
#include "vst/VstTypes.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vqtest {

// The built velvetquench library, opened once per test process.
vqhost::PluginLibrary& Plugin();

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv with the environment changed as given (nullopt removes a
// variable), waits for it and returns what it printed.
CommandResult RunCommand(std::vector<std::string> const& argv,
                         std::map<std::string, std::optional<std::string>> const& env = {});

// The project's host tool on the built library.
CommandResult RunHostTool(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> const& env = {});

using MidiBytes = std::array<uint8_t, 3>;

VstMidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames = 0);
MidiBytes BytesOf(VstMidiEvent const& event);
std::vector<MidiBytes> BytesOf(std::vector<vqhost::ReceivedEvent> const& events);

// The reset burst the plug-in must send for the given options, in order.
std::vector<MidiBytes> ExpectedBurst(bool notes, bool sounds, bool pitch);

// One stereo block of audio with its own buffers.
struct StereoBuffers {
    explicit StereoBuffers(int frames, float inputSeed = 0.25f, float outputFill = -7.0f);
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inputs[2];
    float* outputs[2];
};

}  // namespace vqtest
