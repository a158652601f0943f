// What `vqhost run` does, usable from tests: drive one instance like a host's
// audio thread and check that the audio passes through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/HostOptions.h"
#include "host/HostRecords.h"
#include "host/MidiMessage.h"

namespace vqhost {

class Instance;
class PluginLibrary;

struct ParameterChange {
    int block = 0;
    int32_t index = 0;
    float value = 0.0f;
    int32_t frame = 0;  // CLAP: the parameter event's time in the block ("B:I=V@F")
};

struct RunOptions {
    int blocks = 4;
    int frames = 256;
    double rate = 44100.0;
    std::vector<BlockMidiEvent> midi;  // sent in block order, stably sorted by delta
    std::vector<ParameterChange> sets;  // applied at the start of their block
    std::vector<uint8_t> loadChunk;  // effSetChunk before resume when hasLoadChunk
    bool hasLoadChunk = false;
    bool saveChunk = false;  // effGetChunk after suspend
    bool preset = false;  // chunk index 1 (program) instead of 0 (bank)
    bool accumulate = false;  // process instead of processReplacing
    bool inPlace = false;  // CLAP: the output buffers are the input buffers
    int maxEvents = 256;  // events the plug-in takes in a block; more are warned about
    HostOptions host;
};

struct AudioDifference {
    int block = 0;
    int channel = 0;
    int frame = 0;  // frames and beyond: the plug-in wrote past the block
    float in = 0.0f;
    float out = 0.0f;
};

struct RunResult {
    enum class Status { Ok, Refused, AudioDiffers };
    Status status = Status::Ok;
    intptr_t loadChunkResult = 0;
    std::vector<ReceivedEvent> sent;  // every event the plug-in sent, with its block
    std::vector<int> otherEventsPerBlock;  // non-MIDI events per block
    bool audioUnchanged = true;
    AudioDifference difference;  // the first one, when !audioUnchanged
    std::vector<uint8_t> savedChunk;
    std::vector<CallbackRecord> callbacks;  // everything the plug-in asked the host

    int ExitCode() const;  // 0 ok, 1 refused, 3 audio differs
    std::vector<ReceivedEvent> SentInBlock(int block) const;
    // The sent events at block * frames + delta, for writing a MIDI file.
    std::vector<SampleMidiEvent> SentAsSamples(int frames) const;
};

class Runner {
public:
    explicit Runner(RunOptions options);

    // Runs the whole sequence on the calling thread. When report is not null
    // the lines of `vqhost run` are written to it as the run goes:
    // "load-chunk: R", "block B delta D: XX YY ZZ", "block B automate: ...",
    // "block B other events: N", "audio: ...". Warnings go to warnings.
    RunResult Run(PluginLibrary& library, FILE* report = nullptr, FILE* warnings = stderr);

private:
    void Prepare(Instance& instance, RunResult& result, FILE* report);
    void RunBlock(Instance& instance, int block, RunResult& result, FILE* report, FILE* warnings);
    void SendBlockMidi(Instance& instance, int block, FILE* warnings);
    void ApplyBlockSets(Instance& instance, int block);
    void ReportBlock(Instance& instance, int block, int otherEvents, FILE* report);
    void Finish(Instance& instance, RunResult& result, FILE* report);

    RunOptions options_;
    // Where the run stands in the sorted inputs and in the host's records,
    // so that each block looks only at what is new.
    size_t nextMidi_ = 0;
    size_t nextSet_ = 0;
    size_t sentSeen_ = 0;
    size_t automationsSeen_ = 0;
};

// The report lines, also used by Runner::Run.
std::string FormatSentEvent(ReceivedEvent const& event);
std::string FormatAutomation(AutomationRecord const& automation);
std::string FormatAudioResult(RunResult const& result);

}  // namespace vqhost
