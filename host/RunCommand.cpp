/*
 * Carries out a run in two steps that share the CommandLine. ReadRunInputs loads the MIDI file and
 * the chunk into line.run, and RunRunCommand then hands line.run to a Runner and writes the
 * requested output files. The order matters, because the first step also sets the flags for
 * loading and saving a chunk. Both return an exit code; results go to stdout and complaints to
 * stderr.
 */
#include "host/RunCommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/MidiFile.h"
#include "host/PluginLibrary.h"
#include "host/Runner.h"

namespace vqhost {
namespace {

bool ReadBytes(std::string const& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteBytes(std::string const& path, std::vector<uint8_t> const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the state tested next. A failed open
    // also leaves the stream in a failed state, so it needs no test of its own.
    out.close();
    return static_cast<bool>(out);
}

// Adds the file's messages that fall inside the run; says how many do not.
bool AddMidiFile(CommandLine& line, std::string& error)
{
    MidiFile file;
    if (!MidiFile::Read(line.midiFile, file, error)) return false;
    int outside = 0;
    for (BlockMidiEvent const& event : file.ToBlocks(line.run.rate, line.run.frames)) {
        // Blocks count from 0: with 10 blocks of 512 frames, sample 5119 falls in block 9 and is
        // sent, while sample 5120 falls in block 10 and is only counted.
        if (event.block < line.run.blocks) {
            line.run.midi.push_back(event);
        } else {
            ++outside;
        }
    }
    if (outside > 0) {
        std::fprintf(stderr, "vqhost: %d events of %s lie after block %d and are not sent\n", outside,
                     line.midiFile.c_str(), line.run.blocks - 1);
    }
    return true;
}

int WriteOutputs(CommandLine const& line, RunResult const& result)
{
    int status = kExitOk;
    if (!line.saveChunk.empty()) {
        if (WriteBytes(line.saveChunk, result.savedChunk)) {
            std::printf("save-chunk: %zu\n", result.savedChunk.size());
        } else {
            std::fprintf(stderr, "vqhost: cannot write %s\n", line.saveChunk.c_str());
            // No return here, so the MIDI file is still written when the chunk cannot be.
            status = kExitCannotWrite;
        }
    }
    std::string error;
    if (!line.writeMidi.empty() &&
        !MidiFile::Write(line.writeMidi, result.SentAsSamples(line.run.frames), line.run.rate, error)) {
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
        status = kExitCannotWrite;
    }
    return status;
}

}  // namespace

int ReadRunInputs(CommandLine& line)
{
    std::string error;
    if (!line.midiFile.empty() && !AddMidiFile(line, error)) {
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
        return kExitNoInput;
    }
    if (!line.loadChunk.empty()) {
        if (!ReadBytes(line.loadChunk, line.run.loadChunk)) {
            std::fprintf(stderr, "vqhost: cannot read %s\n", line.loadChunk.c_str());
            return kExitNoInput;
        }
        // A separate flag lets an empty chunk file differ from no chunk at all.
        line.run.hasLoadChunk = true;
    }
    line.run.saveChunk = !line.saveChunk.empty();
    return kExitOk;
}

int RunRunCommand(CommandLine const& line, PluginLibrary& library)
{
    Runner runner(line.run);
    RunResult const result = runner.Run(library, stdout);
    // Flushed before anything goes to stderr, so the run's output comes first when both streams
    // share a terminal or file.
    std::fflush(stdout);
    // Returning before WriteOutputs leaves existing output files untouched when there was no run.
    if (result.status == RunResult::Status::Refused) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    int const written = WriteOutputs(line, result);
    std::fflush(stdout);
    // The run's own failure outranks a failed write; the write status counts only when the run
    // succeeded.
    return result.ExitCode() != kExitOk ? result.ExitCode() : written;
}

}  // namespace vqhost
