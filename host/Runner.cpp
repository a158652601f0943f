/*
 * Feeds a plug-in computed audio, parameter changes and MIDI block by block and checks that the
 * audio comes out as a pass-through should leave it. Run creates the instance, then calls Prepare
 * once, RunBlock for each block and Finish once; the RunResult they share collects the outcome.
 * The constructor sorts the inputs by block, and the cursors in Runner rely on that order to walk
 * each list once. Both sample patterns depend only on channel and sample number, so the check can
 * compute the expected output again instead of keeping a copy.
 */
#include "host/Runner.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/Instance.h"
#include "host/PluginLibrary.h"

namespace vqhost {
namespace {

// Frames past the block that the plug-in must leave alone.
constexpr int kGuardFrames = 16;
// Pass-through is checked on the two channels the plug-in carries.
constexpr int kCheckedChannels = 2;

// Multiples of 1/1024 within +-1: every sum of two is exact in a float, so
// the accumulating check can compare for equality.
float InputSample(int channel, int64_t n)
{
    // For n from 0 the remainder is 0 to 2000, so the numerator runs from -1000 to 1000. Channel 0
    // starts at -1000/1024 and channel 1 at -899/1024, so swapped channels show up as a
    // difference.
    return static_cast<float>((n * 37 + channel * 101) % 2001 - 1000) / 1024.0f;
}

float OutputPattern(int channel, int64_t n)
{
    // Numerators stay within -500 to 500, so a sum with an input sample is at most 1500/1024 in
    // size.
    return static_cast<float>((n * 53 + channel * 17 + 7) % 1001 - 500) / 1024.0f;
}

struct BlockAudio {
    BlockAudio(int channelCount, int frames)
        : frames(frames), inputs(static_cast<size_t>(channelCount)), outputs(inputs.size())
    {
        // Each buffer gets its final size before its address is taken. Resizing one later, or
        // copying the whole struct, would leave the pointer lists aimed at the wrong memory.
        for (size_t c = 0; c < inputs.size(); ++c) {
            inputs[c].resize(static_cast<size_t>(frames + kGuardFrames));
            outputs[c].resize(inputs[c].size());
            inputPointers.push_back(inputs[c].data());
            outputPointers.push_back(outputs[c].data());
        }
    }

    void Fill(int block)
    {
        for (size_t c = 0; c < inputs.size(); ++c) {
            for (size_t i = 0; i < inputs[c].size(); ++i) {
                // Sample numbers run on across blocks: with 256 frames, index 3 of block 2 is
                // sample 515. The guard frames are filled too, so a write there can be noticed.
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                inputs[c][i] = InputSample(static_cast<int>(c), n);
                outputs[c][i] = OutputPattern(static_cast<int>(c), n);
            }
        }
    }

    // The first sample that is not what a pass-through gives; false if none.
    bool FindDifference(int block, bool accumulate, AudioDifference& difference) const
    {
        // Extra channels that the plug-in declares get buffers but are not compared.
        size_t const checked = std::min(inputs.size(), static_cast<size_t>(kCheckedChannels));
        for (size_t c = 0; c < checked; ++c) {
            for (size_t i = 0; i < outputs[c].size(); ++i) {
                int64_t const n = static_cast<int64_t>(block) * frames + static_cast<int64_t>(i);
                float const before = OutputPattern(static_cast<int>(c), n);
                bool const inBlock = static_cast<int>(i) < frames;
                // Guard frames must still hold the pattern from Fill. Inside the block,
                // accumulating adds the input to that pattern, while replacing must leave the
                // input alone.
                float const expected = !inBlock ? before : (accumulate ? before + inputs[c][i] : inputs[c][i]);
                // A NaN in the output also counts as a difference, since it compares unequal to
                // everything.
                if (outputs[c][i] != expected) {
                    difference = {block, static_cast<int>(c), static_cast<int>(i), inputs[c][i], outputs[c][i]};
                    return true;
                }
            }
        }
        return false;
    }

    // Declared before the buffers because members are initialised in this order, and outputs takes
    // its size from inputs.
    int frames;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
};

int ChannelCount(AEffect const* effect)
{
    // At least two, since the check reads two channels whatever the plug-in declares: 1 input and
    // 6 outputs give 6 buffers each way, 1 and 1 give 2.
    return std::max({kCheckedChannels, static_cast<int>(effect->numInputs), static_cast<int>(effect->numOutputs)});
}

}  // namespace

int RunResult::ExitCode() const
{
    switch (status) {
    case Status::Refused:
        return 1;
    case Status::AudioDiffers:
        return 3;
    default:
        return 0;
    }
}

std::vector<ReceivedEvent> RunResult::SentInBlock(int block) const
{
    std::vector<ReceivedEvent> events;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(events),
                 [block](ReceivedEvent const& event) { return event.block == block; });
    return events;
}

std::vector<SampleMidiEvent> RunResult::SentAsSamples(int frames) const
{
    std::vector<SampleMidiEvent> samples;
    for (ReceivedEvent const& event : sent) {
        SampleMidiEvent sample;
        // With 256 frames, delta 10 in block 2 becomes sample 522. The caller must pass the block
        // size of the run, or the times shift.
        sample.sample = static_cast<int64_t>(event.block) * frames + event.event.deltaFrames;
        for (size_t i = 0; i < sample.message.bytes.size(); ++i) {
            sample.message.bytes[i] = static_cast<uint8_t>(event.event.midiData[i]);
        }
        // The status byte decides how many of the copied bytes belong to the message.
        sample.message.size = MidiMessageLength(sample.message.bytes[0]);
        samples.push_back(sample);
    }
    return samples;
}

std::string FormatSentEvent(ReceivedEvent const& event)
{
    return "block " + std::to_string(event.block) + " delta " + std::to_string(event.event.deltaFrames) + ": " +
        FormatMidiEvent(event.event);
}

std::string FormatAutomation(AutomationRecord const& automation)
{
    char text[96];
    // Nine significant digits are enough to tell any two float values apart.
    std::snprintf(text, sizeof text, "block %d automate: index %d value %.9g", automation.block,
                  static_cast<int>(automation.index), static_cast<double>(automation.value));
    return text;
}

std::string FormatAudioResult(RunResult const& result)
{
    if (result.audioUnchanged) {
        return "audio: unchanged";
    }
    AudioDifference const& d = result.difference;
    char text[160];
    std::snprintf(text, sizeof text, "audio: DIFFERS at block %d channel %d frame %d (in %.9g, out %.9g)", d.block,
                  d.channel, d.frame, static_cast<double>(d.in), static_cast<double>(d.out));
    return text;
}

Runner::Runner(RunOptions options) : options_(std::move(options))
{
    // The cursor in SendBlockMidi only moves forward, so the blocks must ascend. Events with equal
    // block and delta keep the order they were given in.
    std::stable_sort(options_.midi.begin(), options_.midi.end(), [](BlockMidiEvent const& a, BlockMidiEvent const& b) {
        return a.block != b.block ? a.block < b.block : a.delta < b.delta;
    });
    // Changes of one block keep the order they were given in.
    std::stable_sort(options_.sets.begin(), options_.sets.end(),
                     [](ParameterChange const& a, ParameterChange const& b) { return a.block < b.block; });
}

// The calling thread plays the host's audio thread (and every other one).
RunResult Runner::Run(PluginLibrary& library, FILE* report, FILE* warnings)
{
    RunResult result;
    // Starting from zero lets one Runner run again: the sorted options are kept, and the new
    // instance brings its own host records.
    nextMidi_ = nextSet_ = sentSeen_ = automationsSeen_ = 0;
    Instance instance(library, options_.host);
    if (!instance.Valid()) {
        result.status = RunResult::Status::Refused;
        // The host belongs to the instance, which ends with this function, so its records are
        // copied out even for a refusal.
        result.callbacks = instance.GetHost().Callbacks();
        return result;
    }
    Prepare(instance, result, report);
    for (int block = 0; block < options_.blocks; ++block) {
        RunBlock(instance, block, result, report, warnings);
    }
    Finish(instance, result, report);
    return result;
}

void Runner::Prepare(Instance& instance, RunResult& result, FILE* report)
{
    // Block -1 marks the setup, before block 0.
    instance.GetHost().SetBlock(-1);
    instance.Open();
    instance.SetSampleRate(static_cast<float>(options_.rate));
    instance.SetBlockSize(options_.frames);
    if (options_.hasLoadChunk) {
        result.loadChunkResult = instance.SetChunk(options_.loadChunk, options_.preset);
        if (report != nullptr) {
            std::fprintf(report, "load-chunk: %ld\n", static_cast<long>(result.loadChunkResult));
        }
    }
    // Rate, block size and chunk are in place before the plug-in is switched on.
    instance.Resume();
    // A negative block count would turn into a huge size here; it gives an empty list instead, and
    // the loop in Run then does nothing. RunBlock indexes this list without a check.
    result.otherEventsPerBlock.assign(static_cast<size_t>(std::max(options_.blocks, 0)), 0);
}

void Runner::RunBlock(Instance& instance, int block, RunResult& result, FILE* report, FILE* warnings)
{
    Host& host = instance.GetHost();
    host.SetBlock(block);
    // Read before parameters and MIDI go in, so that events sent in answer to them count for this
    // block as well.
    int const otherBefore = host.OtherEventCount();
    ApplyBlockSets(instance, block);
    SendBlockMidi(instance, block, warnings);

    BlockAudio audio(ChannelCount(instance.Effect()), options_.frames);
    audio.Fill(block);
    if (options_.accumulate) {
        instance.Process(audio.inputPointers.data(), audio.outputPointers.data(), options_.frames);
    } else {
        instance.ProcessReplacing(audio.inputPointers.data(), audio.outputPointers.data(), options_.frames);
    }
    // Once a difference is found the comparison is skipped, which keeps the first one in the
    // result. The remaining blocks still run.
    if (result.audioUnchanged && audio.FindDifference(block, options_.accumulate, result.difference)) {
        result.audioUnchanged = false;
    }
    int const otherEvents = host.OtherEventCount() - otherBefore;
    result.otherEventsPerBlock[static_cast<size_t>(block)] = otherEvents;
    ReportBlock(instance, block, otherEvents, report);
}

// What the plug-in told the host during the block: its automation, its
// MIDI, and how many events of other types it sent.
void Runner::ReportBlock(Instance& instance, int block, int otherEvents, FILE* report)
{
    Host& host = instance.GetHost();
    std::vector<AutomationRecord> const automations = host.AutomationsFrom(automationsSeen_);
    std::vector<ReceivedEvent> const sent = host.ReceivedMidiFrom(sentSeen_);
    // Moves on even without a report, so the cursors always match what has been fetched.
    automationsSeen_ += automations.size();
    sentSeen_ += sent.size();
    if (report == nullptr) return;
    for (AutomationRecord const& automation : automations) {
        std::fprintf(report, "%s\n", FormatAutomation(automation).c_str());
    }
    for (ReceivedEvent const& event : sent) {
        std::fprintf(report, "%s\n", FormatSentEvent(event).c_str());
    }
    if (otherEvents > 0) {
        std::fprintf(report, "block %d other events: %d\n", block, otherEvents);
    }
}

void Runner::ApplyBlockSets(Instance& instance, int block)
{
    // With changes at blocks 0, 0 and 2, block 0 applies two, block 1 stops at the third and block
    // 2 applies it. A change with a negative block is stepped over without being applied.
    for (; nextSet_ < options_.sets.size() && options_.sets[nextSet_].block <= block; ++nextSet_) {
        ParameterChange const& change = options_.sets[nextSet_];
        if (change.block == block) {
            instance.SetParameter(change.index, change.value);
        }
    }
}

void Runner::SendBlockMidi(Instance& instance, int block, FILE* warnings)
{
    std::vector<VstMidiEvent> events;
    for (; nextMidi_ < options_.midi.size() && options_.midi[nextMidi_].block <= block; ++nextMidi_) {
        BlockMidiEvent const& event = options_.midi[nextMidi_];
        if (event.block == block) {
            events.push_back(MakeMidiEvent(event.delta, event.message));
        }
    }
    if (events.empty()) {
        return;
    }
    // Only a warning: with a limit of 256, 257 events are still all handed over in one call, and
    // exactly 256 pass without a message.
    if (warnings != nullptr && static_cast<int>(events.size()) > options_.maxEvents) {
        std::fprintf(warnings,
                     "vqhost: block %d hands the plug-in %zu events, more than the %d it takes in a block; "
                     "the rest may be dropped\n",
                     block, events.size(), options_.maxEvents);
    }
    instance.ProcessEvents(events);
}

void Runner::Finish(Instance& instance, RunResult& result, FILE* report)
{
    // One past the last block, so 4 after a run of blocks 0 to 3; this keeps the shutdown apart
    // from the audio blocks.
    instance.GetHost().SetBlock(options_.blocks);
    if (!result.audioUnchanged) {
        result.status = RunResult::Status::AudioDiffers;
    }
    if (report != nullptr) {
        std::fprintf(report, "%s\n", FormatAudioResult(result).c_str());
    }
    instance.Suspend();
    // The chunk has to be fetched while the plug-in is still open.
    if (options_.saveChunk) {
        result.savedChunk = instance.GetChunk(options_.preset);
    }
    instance.Close();
    // Copied after Close so that records made during suspend and close are included.
    result.sent = instance.GetHost().ReceivedMidi();
    result.callbacks = instance.GetHost().Callbacks();
}

}  // namespace vqhost
