// The host library and the vqhost tool driving a small probe plug-in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/VqHost.h"

using namespace vqhost;

namespace {

// Steps that return a value cannot use ASSERT_, so a failed load is reported here with the
// loader's message and null is returned. Callers therefore check the pointer again with ASSERT_NE
// before they dereference it.
std::unique_ptr<PluginLibrary> OpenProbe()
{
    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Open(VQ_PROBE_PLUGIN_PATH, error);
    EXPECT_NE(library, nullptr) << error;
    return library;
}

// The product string doubles as a switch for the probe: "refuse" makes it turn the host down,
// while "corrupt" and "overrun" make it spoil its output in different ways.
HostOptions WithProduct(char const* product)
{
    HostOptions options;
    options.product = product;
    return options;
}

// Each entry is block, delta, then the bytes with their count. Block 1 lists delta 17 before delta
// 3 on purpose, so a test can see the runner sort them. The program change has length 2, so its
// third byte is padding.
RunOptions MidiRun()
{
    RunOptions options;
    options.midi.push_back({1, 17, {{0x90, 0x3C, 0x64}, 3}});
    options.midi.push_back({1, 3, {{0xC0, 0x05, 0x00}, 2}});
    options.midi.push_back({3, 0, {{0xB0, 0x7B, 0x00}, 3}});
    return options;
}

struct ToolResult {
    // Stays -1 unless the command exits normally, so it cannot be mistaken for an exit code.
    int status = -1;
    std::string out;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(std::string const& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        // The character is held as an int because EOF lies outside the range of byte values; a
        // char could confuse the two.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            text += static_cast<char>(c);
        std::fclose(file);
    }
    return text;
}

// errors: where the tool's standard error goes (discarded when null).
ToolResult RunTool(std::string const& arguments, std::string* errors = nullptr)
{
    // Of this process: runs of several configurations at once keep apart.
    std::string const errorPath = testing::TempDir() + "vqhost-stderr-" + std::to_string(getpid()) + ".txt";
    // popen hands this line to the shell, so an argument containing spaces must arrive already
    // quoted, as in '1:17:90 3C 64'.
    std::string const command =
        std::string(VQ_HOST_TOOL_PATH) + " " + arguments + " 2>" + (errors ? errorPath : std::string("/dev/null"));
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t got = 0;
    // Output is drained to its end before pclose, so a tool that prints more than the pipe holds
    // is neither blocked nor cut off.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    // pclose waits for the command and returns a wait status, not the exit code; WEXITSTATUS
    // extracts the code, and only when WIFEXITED holds.
    int const status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The error file is read after pclose, when the command has ended and its text is complete.
    if (errors) {
        *errors = ReadText(errorPath);
        std::remove(errorPath.c_str());
    }
    return result;
}

}  // namespace

// Constructing the instance already runs the plug-in's entry, so the callbacks checked here were
// recorded before the test makes any call of its own.
TEST(HostInstance, AnswersTheEntryAndSetsUser)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    Instance instance(*library, WithProduct("tester"));
    ASSERT_TRUE(instance.Valid());
    EXPECT_EQ(instance.Effect()->user, &instance.GetHost());
    std::vector<CallbackRecord> const calls = instance.GetHost().Callbacks();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(calls[1].opcode, audioMasterGetProductString);
    EXPECT_EQ(calls[1].text, "tester");
    // Made with the record before user was set: still reaches this host.
    EXPECT_EQ(calls[2].opcode, audioMasterCanDo);
    EXPECT_EQ(calls[2].text, "sizeWindow");
    EXPECT_EQ(instance.GetString(effGetEffectName), "Probe");
}

// Covers two ways to be turned down: by product name and by a host version of 0. In both the
// instance is invalid, yet its host and the recorded callbacks can still be queried.
TEST(HostInstance, RefusalKeepsTheCallbacks)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    HostOptions noVersion;
    noVersion.vstVersion = 0;
    for (HostOptions const& options : {WithProduct("refuse"), noVersion}) {
        Instance instance(*library, options);
        EXPECT_FALSE(instance.Valid());
        EXPECT_EQ(instance.GetHost().CountCallbacks(audioMasterVersion), 1);
        // Dispatching on an invalid instance must answer 0 rather than reach for an effect.
        EXPECT_EQ(instance.Dispatch(effOpen), 0);
    }
}

TEST(HostInstance, RecordsAutomationFromOtherThreads)
{
    // Several host threads set parameters at once; the probe announces each
    // change from a thread of its own, as an editor would.
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    Instance instance(*library);
    constexpr int kThreads = 4;
    constexpr int kChanges = 50;
    std::vector<std::thread> callers;
    // Each thread gets its own parameter index by value, since t changes as the loop goes on. That
    // makes the order of changes within one index predictable, although the threads interleave
    // freely.
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&instance, t] {
            for (int i = 0; i < kChanges; ++i)
                instance.SetParameter(t, 0.25f * static_cast<float>(i % 4));
        });
    // Nothing waits after these joins, so all 4 x 50 = 200 changes must be on record by the time
    // the SetParameter calls have returned.
    for (std::thread& caller : callers)
        caller.join();
    std::vector<AutomationRecord> const automations = instance.GetHost().Automations();
    ASSERT_EQ(automations.size(), static_cast<size_t>(kThreads * kChanges));
    // Splitting by index removes the interleaving between threads and keeps the recorded order
    // within each parameter.
    std::map<int32_t, std::vector<float>> byIndex;
    for (AutomationRecord const& automation : automations)
        byIndex[automation.index].push_back(automation.value);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(byIndex[t].size(), static_cast<size_t>(kChanges)) << t;
        // The values cycle through 0, 0.25, 0.5 and 0.75, which floats hold exactly, so plain
        // equality works. Change 6, for example, gives 6 % 4 = 2 and so 0.5.
        for (int i = 0; i < kChanges; ++i)
            EXPECT_EQ(byIndex[t][static_cast<size_t>(i)], 0.25f * static_cast<float>(i % 4)) << t << " " << i;
    }
}

TEST(HostRunner, EchoedMidiArrivesInItsBlock)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    RunOptions options = MidiRun();
    options.saveChunk = true;
    options.hasLoadChunk = true;
    options.loadChunk = {1, 2, 3};
    RunResult const result = Runner(options).Run(*library);
    EXPECT_EQ(result.ExitCode(), 0);
    EXPECT_TRUE(result.audioUnchanged);
    EXPECT_EQ(result.loadChunkResult, 3);
    ASSERT_EQ(result.sent.size(), 3u);
    // Sorted by delta within a block, as hosts send them.
    EXPECT_EQ(FormatSentEvent(result.sent[0]), "block 1 delta 3: C0 05");
    EXPECT_EQ(FormatSentEvent(result.sent[1]), "block 1 delta 17: 90 3C 64");
    EXPECT_EQ(FormatSentEvent(result.sent[2]), "block 3 delta 0: B0 7B 00");
    // One entry per block of the run. The probe adds one other event to a block that carries MIDI,
    // not one per message: block 1 has two messages but still counts 1.
    EXPECT_EQ(result.otherEventsPerBlock, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(std::string(result.savedChunk.begin(), result.savedChunk.end()), "probe");
    EXPECT_EQ(FormatAudioResult(result), "audio: unchanged");
}

TEST(HostRunner, AccumulatingRunAddsToTheOutput)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    RunOptions options;
    options.accumulate = true;
    // Differs from the 256 frames a run uses by default, so accumulation is also tried with
    // another block length.
    options.frames = 100;
    EXPECT_EQ(Runner(options).Run(*library).ExitCode(), 0);
}

// Exit code 3 reports an audio difference, and the difference record pins down where it was found
// and both sample values.
TEST(HostRunner, FindsTheFirstWrongSample)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    RunOptions options;
    options.host.product = "corrupt";
    RunResult result = Runner(options).Run(*library);
    EXPECT_EQ(result.ExitCode(), 3);
    EXPECT_EQ(result.difference.block, 0);
    EXPECT_EQ(result.difference.channel, 1);
    EXPECT_EQ(result.difference.frame, 5);
    EXPECT_EQ(result.difference.out, result.difference.in + 1.0f);

    // The frames of a block are 0 to 255, so a difference at 256 shows that the runner also
    // watches the output beyond what the plug-in was asked to fill.
    options.host.product = "overrun";
    result = Runner(options).Run(*library);
    EXPECT_EQ(result.ExitCode(), 3);
    EXPECT_EQ(result.difference.frame, 256);  // the first frame past the block
}

TEST(HostTool, RunPrintsEventsAutomationAndAudio)
{
    // The probe echoes the MIDI with one system exclusive event behind it and
    // announces every parameter change. Changes apply in block order, and
    // those of one block in the order given.
    ToolResult const result =
        RunTool("run " VQ_PROBE_PLUGIN_PATH " --blocks 3 --midi '1:17:90 3C 64' --midi '0:0:C0 05'"
                " --set 2:1=0.5 --set 1:0=0.25 --set 2:0=1");
    EXPECT_EQ(result.status, 0);
    // Within block 1 the automation line comes before the MIDI. Block 2 got no MIDI, so it has no
    // line for other events, and index 1 precedes index 0 because it was given first.
    EXPECT_EQ(result.out,
              "block 0 delta 0: C0 05\n"
              "block 0 other events: 1\n"
              "block 1 automate: index 0 value 0.25\n"
              "block 1 delta 17: 90 3C 64\n"
              "block 1 other events: 1\n"
              "block 2 automate: index 1 value 0.5\n"
              "block 2 automate: index 0 value 1\n"
              "audio: unchanged\n");
}

TEST(HostRunner, WarnsWhenABlockHandsOverMoreEventsThanThePluginTakes)
{
    std::unique_ptr<PluginLibrary> library = OpenProbe();
    ASSERT_NE(library, nullptr);
    RunOptions options = MidiRun();  // two events in block 1, one in block 3
    options.maxEvents = 1;
    // A temporary file captures the warnings in memory of the test alone; it is deleted when
    // closed.
    FILE* warnings = std::tmpfile();
    ASSERT_NE(warnings, nullptr);
    Runner(options).Run(*library, nullptr, warnings);
    // Goes back to the start and also allows the switch from writing to reading, which a C stream
    // does not permit without repositioning or flushing.
    std::rewind(warnings);
    std::string text;
    for (int c = std::fgetc(warnings); c != EOF; c = std::fgetc(warnings))
        text += static_cast<char>(c);
    std::fclose(warnings);
    // Comparing the whole text also proves that block 3, whose single event equals the limit,
    // gives no warning.
    EXPECT_EQ(text,
              "vqhost: block 1 hands the plug-in 2 events, more than the 1 it takes in a block; the rest may be "
              "dropped\n");
}

// The codes keep the causes apart: 3 for differing audio, 1 for a plug-in that refuses, 2 for a
// file that cannot be loaded, 64 for wrong usage and 66 for an unreadable input, the last two as
// in sysexits.h.
TEST(HostTool, ExitCodes)
{
    EXPECT_EQ(RunTool("run " VQ_PROBE_PLUGIN_PATH " --host-product corrupt").status, 3);
    EXPECT_EQ(RunTool("run " VQ_PROBE_PLUGIN_PATH " --host-product refuse").status, 1);
    EXPECT_EQ(RunTool("info " VQ_PROBE_PLUGIN_PATH " --host-version 0").status, 1);
    EXPECT_EQ(RunTool("info " VQ_FIXTURES_DIR "/not-elf.so").status, 2);
    EXPECT_EQ(RunTool("info").status, 64);
    EXPECT_EQ(RunTool("run " VQ_PROBE_PLUGIN_PATH " --midi-file /nonexistent.mid").status, 66);
    ToolResult const audio = RunTool("run " VQ_PROBE_PLUGIN_PATH " --host-product corrupt");
    EXPECT_NE(audio.out.find("audio: DIFFERS at block 0 channel 1 frame 5 (in "), std::string::npos) << audio.out;
}

TEST(HostTool, InfoLines)
{
    ToolResult const result = RunTool("info " VQ_PROBE_PLUGIN_PATH);
    EXPECT_EQ(result.status, 0);
    // Lines are searched one by one, so their order is not checked. The closing newline pins the
    // end of a value: "version: 7" would not match 70. The hex id is the ASCII of "Prob": 50, 72,
    // 6F, 62.
    for (char const* line : {"unique-id: Prob\n", "unique-id-hex: 0x50726F62\n", "effect-name: Probe\n", "version: 7\n",
                             "flags: 0x00000010 CanReplacing\n", "has-editor: no\n", "editor-rect: none\n",
                             "parameter.0.name: \n", "category: 0 (unknown)\n", "can-do.sendVstEvents: 0\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "in:\n" << result.out;
    }
}

// The MIDI file the tool writes, read back, holds what the plug-in sent.
TEST(HostTool, WriteMidiThenReadAsInput)
{
    std::string const first = testing::TempDir() + "vqhost-sent.mid";
    ToolResult const written = RunTool("run " VQ_PROBE_PLUGIN_PATH " --midi '2:99:90 40 7F' --write-midi " + first);
    ASSERT_EQ(written.status, 0);
    // Both runs use the same default rate and block length, so the event's time, 2 x 256 + 99 =
    // 611 samples, falls back on block 2, delta 99.
    ToolResult const replayed = RunTool("run " VQ_PROBE_PLUGIN_PATH " --midi-file " + first);
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.out, "block 2 delta 99: 90 40 7F\nblock 2 other events: 1\naudio: unchanged\n");
    std::remove(first.c_str());
}

// Events of a MIDI file that lie past the last block are counted on standard
// error and not sent; the first frame after the run is already past it.
TEST(HostTool, MidiFileEventsAfterTheRunAreLeftOutAndCounted)
{
    std::string const path = testing::TempDir() + "vqhost-past-the-run-" + std::to_string(getpid()) + ".mid";
    auto note = [](int64_t sample, uint8_t key) { return SampleMidiEvent{sample, {{0x90, key, 0x64}, 3}}; };
    // 4 blocks of 256 frames: samples 0 to 1023.
    std::vector<SampleMidiEvent> const events = {note(1023, 0x3C), note(1024, 0x3D), note(9 * 256 + 5, 0x3E)};
    std::string error;
    // The rate written here must match --rate below, or the sample positions would shift when the
    // file is read back.
    ASSERT_TRUE(MidiFile::Write(path, events, 44100.0, error)) << error;
    std::string errors;
    ToolResult const result =
        RunTool("run " VQ_PROBE_PLUGIN_PATH " --blocks 4 --frames 256 --rate 44100 --midi-file " + path, &errors);
    EXPECT_EQ(result.status, 0);
    // Sample 1023 is 3 x 256 + 255, the last frame of block 3. Samples 1024 and 2309 fall in
    // blocks 4 and 9, which gives the count of 2 on standard error.
    EXPECT_EQ(result.out, "block 3 delta 255: 90 3C 64\nblock 3 other events: 1\naudio: unchanged\n");
    EXPECT_EQ(errors, "vqhost: 2 events of " + path + " lie after block 3 and are not sent\n");
    std::remove(path.c_str());
}
