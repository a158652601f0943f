/*
 * Supports the plug-in tests in three ways: it loads the built library once per process, runs
 * child programs with a changed environment, and builds the MIDI and audio data that tests send or
 * expect. A child's output goes to temporary files, which are read back after it ends and then
 * removed. The host tool runs through the same path, with its own path put in front of the
 * arguments.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace vqtest {

vqhost::PluginLibrary& Plugin()
{
    // The static's initializer runs on the first call only. A failed load aborts the process, so
    // callers never receive a reference to nothing.
    static std::unique_ptr<vqhost::PluginLibrary> library = [] {
        std::string error;
        auto opened = vqhost::PluginLibrary::Open(VQ_PLUGIN_PATH, error);
        if (!opened) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_PLUGIN_PATH, error.c_str());
            std::abort();
        }
        return opened;
    }();
    return *library;
}

namespace {

std::string ReadWhole(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

[[noreturn]] void ExecChild(std::vector<std::string> const& argv,
                            std::map<std::string, std::optional<std::string>> const& env, int outFd, int errFd)
{
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (auto const& [name, value] : env) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // These pointers borrow the strings in argv, and execv needs the closing null. It does not
    // search PATH, so argv[0] must be a path.
    std::vector<char*> args;
    for (std::string const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. Unlike exit, _exit does not flush the stdio buffers copied
    // from the parent, which would print their contents twice.
    _exit(127);
}

}  // namespace

CommandResult RunCommand(std::vector<std::string> const& argv,
                         std::map<std::string, std::optional<std::string>> const& env)
{
    // Files, unlike pipes, cannot fill up and block the child while the parent sits in waitpid.
    char outPath[] = "/tmp/vqtest-out-XXXXXX";
    char errPath[] = "/tmp/vqtest-err-XXXXXX";
    int outFd = mkstemp(outPath);
    int errFd = mkstemp(errPath);
    CommandResult result;
    pid_t child = fork();
    if (child == 0) ExecChild(argv, env, outFd, errFd);
    int status = 0;
    // Death by signal 11 gives 139; a failed fork leaves exitCode at -1.
    if (child > 0 && waitpid(child, &status, 0) == child)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

CommandResult RunHostTool(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> const& env)
{
    args.insert(args.begin(), VQ_HOST_TOOL_PATH);
    return RunCommand(args, env);
}

VstMidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = 24;
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

MidiBytes BytesOf(VstMidiEvent const& event)
{
    return {static_cast<uint8_t>(event.midiData[0]), static_cast<uint8_t>(event.midiData[1]),
            static_cast<uint8_t>(event.midiData[2])};
}

std::vector<MidiBytes> BytesOf(std::vector<vqhost::ReceivedEvent> const& events)
{
    std::vector<MidiBytes> bytes;
    for (auto const& received : events)
        bytes.push_back(BytesOf(received.event));
    return bytes;
}

// The groups come in the order notes, sounds, pitch, each covering 16 channels. With notes and
// pitch alone that is 32 messages: B0 7B 00 to BF 7B 00, then E0 00 40 to EF 00 40, the centred
// pitch bend.
std::vector<MidiBytes> ExpectedBurst(bool notes, bool sounds, bool pitch)
{
    std::vector<MidiBytes> burst;
    auto add = [&](bool wanted, uint8_t status, uint8_t data1, uint8_t data2) {
        for (uint8_t channel = 0; wanted && channel < 16; ++channel)
            burst.push_back({static_cast<uint8_t>(status + channel), data1, data2});
    };
    add(notes, 0xB0, 0x7B, 0x00);
    add(sounds, 0xB0, 0x78, 0x00);
    add(pitch, 0xE0, 0x00, 0x40);
    return burst;
}

StereoBuffers::StereoBuffers(int frames, float inputSeed, float outputFill)
{
    for (int channel = 0; channel < 2; ++channel) {
        in[channel].resize(static_cast<size_t>(frames));
        out[channel].assign(static_cast<size_t>(frames), outputFill);
        // The factor runs from -9 to 9, so the default seed gives samples within ±2.25, and the
        // default fill of -7 marks frames nobody wrote. Frame 0 holds -2.25 on channel 0 and -1.5
        // on channel 1, so swapped channels show.
        for (int i = 0; i < frames; ++i)
            in[channel][static_cast<size_t>(i)] = inputSeed * static_cast<float>((i * 7 + channel * 3) % 19 - 9);
        // Resizing the vectors later would leave these pointers dangling.
        inputs[channel] = in[channel].data();
        outputs[channel] = out[channel].data();
    }
}

}  // namespace vqtest
