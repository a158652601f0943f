// An offline host that puts the plug-in's LV2 build in front of a synth in
// one chain: each block the plug-in runs, then the synth runs on the atom
// sequence the plug-in wrote. It plays one scenario (a chord with pedals,
// controllers or channels as named), fires the panic through the plug-in's
// send control, and judges the synth's output: how loud it stays for 2 s,
// and whether a note played afterwards sounds, stops when released, at the
// pitch of the same note played before the scenario and without vibrato.
// One line of figures on stdout; exit 0 when measured, 1 on a harness error,
// 2 on a usage error.
#include "tests/synth/SignalMeasure.h"
#include "tests/synth/SynthHost.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqsynth::HostedPlugin;
using vqsynth::Level;
using vqsynth::PitchTrack;
using vqsynth::StateValue;
using vqsynth::SynthWorld;

// The whole run uses this one rate: both plug-ins are loaded with it, Frame() converts times with
// it, and the WAV header states it.
constexpr double kRate = 48000.0;
// Both plug-ins always run full blocks of this many frames, about 5.3 ms at 48 kHz. The panic is
// aimed at a block and not at a frame, so it is only as precise as this.
constexpr uint32_t kBlock = 256;
constexpr char kPanicUri[] = "https://velvetquench.io/plugins/velvetquench";

// The timeline, in seconds. The idle floor first, then the same note before
// the scenario (the reference for pitch, steadiness and release) and after
// the panic.
constexpr double kFloorBegin = 0.05, kFloorEnd = 0.25;
// The clean note is held from 0.3 s to 1.0 s and its release ends at 2.0 s, so it is measured in
// full before the scenario starts at 2.2 s. Moving one of these times means checking that the
// measuring windows still do not overlap.
constexpr double kCleanNote = 0.3;
constexpr double kScenario = 2.2;
// At 3.0 s. Scenario events must all fall before this, because ReferenceSequence counts only notes
// played earlier than it.
constexpr double kPanic = kScenario + 0.8;
constexpr double kListen = 2.0;  // after the panic
// 3.0 + 2.0 + 0.1 = 5.1 s.
constexpr double kAfterNote = kPanic + kListen + 0.1;  // clear of the listening, however early a synth starts it
constexpr double kHold = 0.7, kTail = 1.0;  // a note's hold and how long its release may take
// 5.1 + 0.7 + 1.0 + 0.05 = 6.85 s. The last 0.05 s keeps the second note's tail window, which ends
// at 6.8 s, inside the recording.
constexpr double kEnd = kAfterNote + kHold + kTail + 0.05;
constexpr int kNoteKey = 69;  // A 440 Hz
// Used only for the clean_cents_a440 figure. The verdict compares the second note with the first,
// so a synth tuned away from 440 Hz can still pass.
constexpr double kNoteHz = 440.0;
// Must have as many entries as kDrums: Chord() picks between the two arrays with a conditional
// expression, which stays an array that a range-for can walk only when both have the same type,
// length included.
constexpr int kChord[] = {60, 64, 67, 72, 76, 79};
// Channel 10 is the drum kit in GM synths: short hits there, as a drum
// part plays them (a long one-shot sample, a whistle or a cymbal, rings out
// whatever anyone sends).
constexpr int kDrums[] = {36, 37, 38, 39, 42, 44};

// Judgement margins: pitch against the note before the scenario, vibrato as
// spread beyond that note's own.
constexpr double kPitchToleranceCents = 15.0;
// Added to the clean note's own spread: if that was 4 cents, the later note may spread up to 14.
constexpr double kVibratoMarginCents = 10.0;
// The lowest threshold used. A synth with a noisier idle floor gets a higher one, see Judge().
constexpr double kQuietDb = -80.0;

// A MIDI message at an absolute frame counted from the start of the run. Play() turns the frame
// into an offset within a block.
struct Event {
    size_t frame;
    std::vector<uint8_t> bytes;
};

// Rounds to the nearest frame, so a sum that floating point leaves a hair under a whole frame is
// not cut to the one before. 0.025 s gives 1200.
size_t Frame(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// The play functions only append to the list, in any order, since Chain::Run sorts it afterwards.
// They are plain function pointers, so the lambdas in the table cannot capture anything.
struct Scenario {
    char const* name;
    char const* about;
    void (*play)(std::vector<Event>& events);
};

// Channels count from 0 here, so 9 is the drum channel and takes the drum keys. Switching off must
// use the same channel as switching on, or the note-offs name other keys.
void Chord(std::vector<Event>& events, double at, int channel, bool on)
{
    for (int key : channel == 9 ? kDrums : kChord)
        events.push_back({Frame(at),
                          {static_cast<uint8_t>((on ? 0x90 : 0x80) | channel), static_cast<uint8_t>(key),
                           static_cast<uint8_t>(on ? 100 : 0)}});
}

// Number and value must lie in 0 to 127. The casts do not clamp, and a larger number would put a
// status bit into a data byte.
void Control(std::vector<Event>& events, double at, int channel, int number, int value)
{
    events.push_back(
        {Frame(at), {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)}});
}

// Everything a scenario sends has to fit in the 0.8 s between kScenario and kPanic. The names are
// matched exactly by --scenario, and both strings are printed by --list.
Scenario const kScenarios[] = {
    {"held", "a six-note chord on channel 1, keys held", [](std::vector<Event>& e) { Chord(e, kScenario, 0, true); }},
    {"sustain", "sustain down (CC64 127), the chord, keys held",
     [](std::vector<Event>& e) {
         // The pedal goes down 10 ms, or 480 frames, before the chord, so it is already down when
         // the keys are struck.
         Control(e, kScenario, 0, 64, 127);
         Chord(e, kScenario + 0.01, 0, true);
     }},
    {"released_sustain", "sustain down, the chord, keys released under the pedal",
     [](std::vector<Event>& e) {
         Control(e, kScenario, 0, 64, 127);
         Chord(e, kScenario + 0.01, 0, true);
         // Released 0.4 s before the panic. From here no key is down and only the pedal can keep
         // the chord sounding.
         Chord(e, kScenario + 0.4, 0, false);
     }},
    {"sostenuto", "the chord, sostenuto down (CC66 127), keys released",
     [](std::vector<Event>& e) {
         // The chord comes first because sostenuto holds only the keys that are down when its
         // pedal is pressed. With the order reversed, the release below would simply end the
         // notes.
         Chord(e, kScenario, 0, true);
         Control(e, kScenario + 0.2, 0, 66, 127);
         Chord(e, kScenario + 0.4, 0, false);
     }},
    {"channels", "the chord on channels 1, 2 and 10, keys held",
     [](std::vector<Event>& e) {
         // Channels 0, 1 and 9 on the wire are 1, 2 and 10 as users count them. The last gets the
         // drum keys from Chord().
         for (int channel : {0, 1, 9})
             Chord(e, kScenario, channel, true);
     }},
    {"many", "sustain down, every key twice on channel 1 and once on channels 2 and 3, keys held (640 notes)",
     [](std::vector<Event>& e) {
         for (int channel : {0, 1, 2})
             Control(e, kScenario, channel, 64, 127);
         // Spread as a player's would be: a few to a block, never 256.
         int struck = 0;
         // The first round strikes all 128 keys on each of the three channels, the second only
         // those of channel 1 again. That second strike comes without a note-off between, so a
         // synth may have two voices on one key.
         for (int round = 0; round < 2; ++round)
             for (int channel : {0, 1, 2})
                 for (int key = 0; key < 128; ++key) {
                     // Skipped before struck is advanced, so the notes stay evenly spaced.
                     if (round == 1 && channel != 0) continue;
                     // Notes are 0.5 ms, or 24 frames, apart, which puts ten or eleven in a block
                     // of 256. The last is struck under 0.3 s after the scenario begins, well
                     // before the panic.
                     double const at = kScenario + 0.01 + 0.0005 * struck++;
                     e.push_back({Frame(at), {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 90}});
                 }
     }},
    {"modwheel_bend", "the chord, mod wheel up (CC1 127), pitch bend up, keys held",
     [](std::vector<Event>& e) {
         Chord(e, kScenario, 0, true);
         Control(e, kScenario + 0.1, 0, 1, 127);
         // The data bytes are the low seven bits and then the high seven: 7F 7F is 16383, the
         // highest bend, where 8192 is centre.
         e.push_back({Frame(kScenario + 0.2), {0xE0, 0x7F, 0x7F}});
     }},
};

// The sequence that silences every synth measured, as a user would type it:
// pedals up, a note-off for each sounding note, All Notes Off, mod wheel
// down and pitch bend centred, on all sixteen channels in one block. All
// Sound Off follows All Notes Off: a GM synth's drum channel ignores
// note-offs and All Notes Off, and its hits ring out for seconds.
std::vector<Event> ReferenceSequence(std::vector<Event> const& played, size_t frame)
{
    // Counts strikes per channel and key instead of just marking them, because a key struck twice
    // without a release gets two note-offs.
    std::map<std::pair<int, int>, int> sounding;
    for (Event const& event : played) {
        // Events must already be sorted by frame, since a note-off seen before its note-on would
        // be ignored and the note counted as still sounding. The note planned for after the panic
        // is left out by its time.
        if (event.frame >= Frame(kPanic) || event.bytes.size() < 3) continue;
        int const status = event.bytes[0] & 0xF0, channel = event.bytes[0] & 0x0F, key = event.bytes[1];
        // A note-on with velocity 0 means note-off in MIDI, so it is counted down below and not up
        // here. The clean note goes up and down again and adds nothing to the sequence.
        if (status == 0x90 && event.bytes[2] > 0) ++sounding[{channel, key}];
        if (status == 0x80 || (status == 0x90 && event.bytes[2] == 0))
            if (sounding[{channel, key}] > 0) --sounding[{channel, key}];
    }
    std::vector<Event> sequence;
    // All messages share one frame, so their order in the list is what the synth sees. Each loop
    // below finishes one kind of message on its channels before the next kind begins.
    auto add = [&](int status, int channel, int data1, int data2) {
        sequence.push_back(
            {frame,
             {static_cast<uint8_t>(status | channel), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)}});
    };
    // Sustain, sostenuto and hold 2 go up before any note-off, because a pedal still down would
    // keep the released notes sounding.
    for (int channel = 0; channel < 16; ++channel)
        for (int pedal : {64, 66, 69})
            add(0xB0, channel, pedal, 0);
    // Under released_sustain each count is back at 0 and nothing is sent here. Under held there
    // are six note-offs, one for each key of the chord.
    for (auto const& [note, count] : sounding)
        for (int i = 0; i < count; ++i)
            add(0x80, note.first, note.second, 0);
    for (int channel = 0; channel < 16; ++channel)
        add(0xB0, channel, 123, 0);
    for (int channel = 0; channel < 16; ++channel)
        add(0xB0, channel, 120, 0);
    for (int channel = 0; channel < 16; ++channel)
        add(0xB0, channel, 1, 0);
    // 0x00 then 0x40 is 0x40 * 128 = 8192, the centre of the 14-bit bend range.
    for (int channel = 0; channel < 16; ++channel)
        add(0xE0, channel, 0x00, 0x40);
    return sequence;
}

// The single values take the last one given on the command line, the lists collect every repeat in
// order. An empty lv2Path means DefaultLv2Path() and an empty wav means no recording is written.
// Chain keeps a reference to this, so it must outlive the chain.
struct Settings {
    std::string synth;
    std::string scenario;
    std::string lv2Path;
    std::string wav;
    std::vector<StateValue> state;
    std::vector<std::vector<uint8_t>> prepare;
    std::vector<std::pair<std::string, float>> options;
    std::vector<std::pair<std::string, float>> synthControls;
    bool reference = false;
    bool verbose = false;
    bool profile = false;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: vq_synth_chain --synth URI --scenario NAME [--set SYMBOL=VALUE]... [--reference]\n"
                 "                      [--synth-set SYMBOL=VALUE]... [--state KEY TYPE VALUE]...\n"
                 "                      [--prepare HEX]... [--lv2-path PATH] [--wav FILE] [--profile] [--verbose]\n"
                 "       vq_synth_chain --list\n"
                 "  --set        one of the panic plug-in's control ports by symbol (skipped, and said so,\n"
                 "               when the plug-in has no such port)\n"
                 "  --reference  the panic plug-in never fires; this host sends its own thorough sequence\n"
                 "  --synth-set  one of the synth's control ports (its reverb off, for example)\n"
                 "  --state      a property for the synth's state restore (a sound font, for example)\n"
                 "  --prepare    a MIDI message (hex bytes, 'B0 5B 00') for the synth at the start\n"
                 "  --profile    the peak level of every 50 ms on stderr\n");
}

// Returns false after a message for a malformed, incomplete or unknown argument, and main() then
// prints the usage. URIs and scenario names are not checked here, only that both were given.
bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        // Takes the following argument and moves i past it. At the end of the line it returns null
        // and leaves i alone; the condition that called it then fails and the chain of tests runs
        // down to the last else, which refuses the argument.
        auto next = [&](char const* what) -> char const* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vq_synth_chain: %s needs %s\n", arg.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        char const* value = nullptr;
        if (arg == "--synth" && (value = next("a plug-in URI"))) {
            settings.synth = value;
        } else if (arg == "--scenario" && (value = next("a scenario name"))) {
            settings.scenario = value;
        } else if (arg == "--lv2-path" && (value = next("a search path"))) {
            settings.lv2Path = value;
        } else if (arg == "--wav" && (value = next("a file name"))) {
            settings.wav = value;
        } else if ((arg == "--set" || arg == "--synth-set") && (value = next("SYMBOL=VALUE"))) {
            char const* equals = std::strchr(value, '=');
            char* end = nullptr;
            float const number = equals ? std::strtof(equals + 1, &end) : 0.0f;
            // The tests run in this order because end is set only when there was an equals sign.
            // They refuse a missing sign, an empty symbol, a value with no number and text after
            // the number: "decay=0.5x" stops at the x.
            if (!equals || equals == value || end == equals + 1 || *end) {
                std::fprintf(stderr, "vq_synth_chain: --set %s: expected SYMBOL=VALUE\n", value);
                return false;
            }
            (arg == "--set" ? settings.options : settings.synthControls)
                .emplace_back(std::string(value, equals), number);
        } else if (arg == "--state" && i + 3 < argc) {
            settings.state.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "--prepare" && (value = next("MIDI bytes in hex"))) {
            std::vector<uint8_t> bytes;
            std::string digits;
            // Spaces and commas are dropped first, so "B0 5B 00", "B0,5B,00" and "B05B00" all give
            // the bytes B0 5B 00.
            for (char const* at = value; *at; ++at)
                if (*at != ' ' && *at != ',') digits += *at;
            bool good = !digits.empty() && digits.size() % 2 == 0;
            for (size_t d = 0; good && d < digits.size(); d += 2) {
                char* end = nullptr;
                std::string const pair = digits.substr(d, 2);
                bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), &end, 16)));
                // strtoul also accepts a leading space or sign, so "+5" would pass as 5 without
                // the check of the first character. The end check catches a bad second character,
                // as in "5G".
                good = *end == 0 && std::isxdigit(static_cast<unsigned char>(pair[0]));
            }
            if (!good) {
                std::fprintf(stderr, "vq_synth_chain: --prepare %s: expected hex bytes, e.g. B05B00\n", value);
                return false;
            }
            settings.prepare.push_back(bytes);
        } else if (arg == "--reference") {
            settings.reference = true;
        } else if (arg == "--verbose") {
            settings.verbose = true;
        } else if (arg == "--profile") {
            settings.profile = true;
        } else {
            if (!value) std::fprintf(stderr, "vq_synth_chain: unknown or incomplete argument %s\n", arg.c_str());
            return false;
        }
    }
    if (settings.synth.empty() || settings.scenario.empty()) {
        std::fprintf(stderr, "vq_synth_chain: --synth and --scenario are needed\n");
        return false;
    }
    return true;
}

// Our bundle's folder and the system's, with the folders Ardour keeps its
// own plug-ins in.
std::string DefaultLv2Path()
{
    std::string path = VQ_LV2_PATH;
    path += ":/usr/lib/lv2";
    // When nothing matches, glob() returns an error code and the path keeps just the first two
    // folders. Zero-initialised, so globfree() below is valid on either outcome.
    glob_t found{};
    if (glob("/usr/lib/ardour*/LV2", GLOB_ONLYDIR, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            path += std::string(":") + found.gl_pathv[i];
    globfree(&found);
    return path;
}

// Writes interleaved 32-bit float samples after a 44-byte header. All channels must be as long as
// the first. Numbers are written in the machine's own byte order, so the file is a correct RIFF
// only from a little-endian machine. If the file cannot be opened the run goes on and is still
// judged.
void WriteWav(std::string const& name, std::vector<std::vector<float>> const& channels)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "vq_synth_chain: cannot write %s\n", name.c_str());
        return;
    }
    auto const count = static_cast<uint32_t>(channels.size());
    auto const frames = static_cast<uint32_t>(channels.empty() ? 0 : channels[0].size());
    uint32_t const bytes = frames * count * 4;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(3);  // IEEE float
    u16(static_cast<uint16_t>(count));
    u32(static_cast<uint32_t>(kRate));
    u32(static_cast<uint32_t>(kRate) * count * 4);
    u16(static_cast<uint16_t>(count * 4));
    u16(32);
    std::fwrite("data", 1, 4, file);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (std::vector<float> const& channel : channels)
            std::fwrite(&channel[i], 4, 1, file);
    std::fclose(file);
}

// A note's figures: its level while held, pitch over the hold, level at the
// end of its release time.
struct NoteFigures {
    // Silence until measured, so an unmeasured note reads as one that did not sound.
    double heldDb = vqsynth::kSilenceDb;
    PitchTrack pitch;
    double tailDb = vqsynth::kSilenceDb;
};

// Expects the recording to reach at least 1.7 s past the note's start. The first 0.1 s is left out
// of the level and 0.15 s out of the pitch, to keep the attack from colouring them. Pitch is read
// from the first channel only, the levels from the channels together.
NoteFigures MeasureNote(std::vector<std::vector<float>> const& out, double at)
{
    NoteFigures note;
    note.heldDb = vqsynth::MeasureLevel(out, Frame(at + 0.1), Frame(at + kHold)).rmsDb;
    note.pitch = vqsynth::TrackPitch(out[0], Frame(at + 0.15), Frame(at + kHold), kRate, 2048, 1024);
    // The last 0.2 s of the release time: for the clean note this is 1.8 s to 2.0 s. Peak and not
    // RMS, so a brief leftover sound counts too.
    note.tailDb = vqsynth::MeasureLevel(out, Frame(at + kHold + kTail - 0.2), Frame(at + kHold + kTail)).peakDb;
    return note;
}

// Load, plan the events, play them all, then measure the finished recording. Used for one Run()
// only, since played and out keep growing. The settings and scenario are held by reference and
// must outlive it.
class Chain {
public:
    Chain(Settings const& settings, Scenario const& scenario) : settings(settings), scenario(scenario) {}

    int Run()
    {
        if (!Load()) return 1;
        // A synth's own settings first, before the idle floor is measured.
        for (std::vector<uint8_t> const& bytes : settings.prepare)
            played.push_back({0, bytes});
        // Added after the prepare messages, which sit at frame 0. The sort below is stable, so
        // events on the same frame keep the order in which they were added, as the channels'
        // chords and the prepare messages need.
        scenario.play(played);
        played.push_back({Frame(kCleanNote), {0x90, kNoteKey, 100}});
        played.push_back({Frame(kCleanNote + kHold), {0x80, kNoteKey, 0}});
        played.push_back({Frame(kAfterNote), {0x90, kNoteKey, 100}});
        played.push_back({Frame(kAfterNote + kHold), {0x80, kNoteKey, 0}});
        std::stable_sort(played.begin(), played.end(),
                         [](Event const& a, Event const& b) { return a.frame < b.frame; });
        Play();
        if (!settings.wav.empty()) WriteWav(settings.wav, out);
        if (settings.profile) Profile();
        return Judge();
    }

private:
    // Both plug-ins are loaded, set, restored and connected before either is activated. Returns
    // false, with the reason on stderr, for whatever makes the run meaningless.
    bool Load()
    {
        std::string error;
        panic = HostedPlugin::Load(world, kPanicUri, kRate, kBlock, settings.verbose, error);
        if (panic) synth = HostedPlugin::Load(world, settings.synth, kRate, kBlock, settings.verbose, error);
        if (!panic || !synth) {
            std::fprintf(stderr, "vq_synth_chain: %s\n", error.c_str());
            return false;
        }
        if (!panic->MidiInput() || !panic->MidiOutput() || !synth->MidiInput() || synth->AudioOutputCount() == 0) {
            std::fprintf(stderr,
                         "vq_synth_chain: the panic plug-in needs a MIDI input and output, the synth a MIDI "
                         "input and an audio output\n");
            return false;
        }
        // An unknown control of the panic plug-in is only noted, and the names go into the result
        // line as missing=a,b. An unknown synth control below ends the run.
        for (auto const& [symbol, value] : settings.options) {
            if (panic->SetControl(symbol, value)) continue;
            missing += (missing.empty() ? "" : ",") + symbol;
            std::fprintf(stderr, "vq_synth_chain: the panic plug-in has no control \"%s\": not set\n", symbol.c_str());
        }
        for (auto const& [symbol, value] : settings.synthControls) {
            if (synth->SetControl(symbol, value)) continue;
            std::fprintf(stderr, "vq_synth_chain: the synth has no control \"%s\"\n", symbol.c_str());
            return false;
        }
        if (!settings.state.empty() && !synth->Restore(settings.state, error)) {
            std::fprintf(stderr, "vq_synth_chain: %s\n", error.c_str());
            return false;
        }
        // Starts at 0 so that the 1 set in the panic's block is a change. After that it stays at 1
        // to the end of the run.
        panic->SetControl("send", 0.0f);
        // The synth then reads the panic plug-in's output buffer directly, without a copy. In
        // reference mode it keeps its own input buffer, which Forward() fills each block.
        if (!settings.reference) synth->ConnectMidiInput(panic->MidiOutput());
        panic->Activate();
        synth->Activate();
        // One or two channels are recorded and judged. A synth's further outputs are ignored.
        out.assign(std::min<size_t>(2, synth->AudioOutputCount()), {});
        return true;
    }

    // Within a block the panic plug-in runs first, so the synth gets its output in the same block
    // with no delay. Needs played to be sorted, because next only moves forward.
    void Play()
    {
        LV2_URID const sequenceType = world.Map(LV2_ATOM__Sequence);
        LV2_URID const midiType = world.Map(LV2_MIDI__MidiEvent);
        size_t const total = Frame(kEnd);
        // 144000 / 256 is 562.5, so the panic fires in block 562, which begins 128 frames or 2.7
        // ms before kPanic. Listening starts at kPanic itself.
        size_t const panicBlock = Frame(kPanic) / kBlock;
        size_t next = 0;
        // Whole blocks until the end is covered: 328800 frames take 1285 blocks, so the recording
        // is slightly longer than kEnd and the measuring windows stay inside it.
        for (size_t block = 0; block * kBlock < total; ++block) {
            size_t const begin = block * kBlock;
            std::vector<vqhost::Lv2Event> input;
            // An event's offset is its distance from the block's start: the clean note at frame
            // 14400 falls in block 56, which begins at 14336, so it gets offset 64.
            for (; next < played.size() && played[next].frame < begin + kBlock; ++next)
                input.push_back({static_cast<int64_t>(played[next].frame - begin), midiType, played[next].bytes});
            // Written even when no event is due, which replaces the previous block's events;
            // otherwise they would be played again.
            vqhost::WriteSequence(input, sequenceType, panic->MidiInput(), HostedPlugin::kAtomCapacity);
            if (block == panicBlock && !settings.reference) panic->SetControl("send", 1.0f);
            panic->Run(kBlock);
            // Has to sit between the two runs: it reads what the panic plug-in has just written
            // and fills the buffer the synth is about to read.
            if (settings.reference) Forward(block == panicBlock, sequenceType, midiType);
            synth->Run(kBlock);
            for (size_t c = 0; c < out.size(); ++c)
                out[c].insert(out[c].end(), synth->AudioOutput(c), synth->AudioOutput(c) + kBlock);
        }
    }

    // Without the plug-in's burst: what it forwarded, and in the panic's
    // block this host's own sequence after it.
    void Forward(bool panicking, LV2_URID sequenceType, LV2_URID midiType)
    {
        std::vector<vqhost::Lv2Event> events;
        LV2_ATOM_SEQUENCE_FOREACH(panic->MidiOutput(), event)
        {
            // In an atom sequence an event's bytes follow directly after its header. They are
            // copied because the list is reordered before it is written out.
            auto const* body = reinterpret_cast<uint8_t const*>(event + 1);
            events.push_back(
                {event->time.frames, event->body.type, std::vector<uint8_t>(body, body + event->body.size)});
        }
        if (panicking)
            for (Event const& event : ReferenceSequence(played, 0))
                events.push_back({0, midiType, event.bytes});
        // The sequence needs rising times, and the reference messages at frame 0 were appended
        // last. Being stable, the sort keeps their own order and leaves forwarded events at frame
        // 0 ahead of them.
        std::stable_sort(events.begin(), events.end(),
                         [](vqhost::Lv2Event const& a, vqhost::Lv2Event const& b) { return a.frame < b.frame; });
        vqhost::WriteSequence(events, sequenceType, synth->MidiInput(), HostedPlugin::kAtomCapacity);
    }

    // A last window shorter than 50 ms is left out. Goes to stderr so that stdout keeps its single
    // line of figures.
    void Profile() const
    {
        size_t const window = Frame(0.05);
        for (size_t at = 0; at + window <= out[0].size(); at += window)
            std::fprintf(stderr, "%6.2f s %7.1f dBFS\n", static_cast<double>(at) / kRate,
                         vqsynth::MeasureLevel(out, at, at + window).peakDb);
    }

    // The level in 25 ms windows after the panic: when it last went under
    // the threshold, and where it ends.
    int Judge()
    {
        double const floorDb = vqsynth::MeasureLevel(out, Frame(kFloorBegin), Frame(kFloorEnd)).peakDb;
        // 3 dB above the synth's idle floor, but never under -80 dB: a floor of -95 gives -80, a
        // floor of -70 gives -67. Without the floor, a synth that hums when idle could never count
        // as silent.
        double const threshold = std::max(kQuietDb, floorDb + 3.0);
        double const beforeDb = vqsynth::MeasureLevel(out, Frame(kPanic - 0.1), Frame(kPanic)).peakDb;
        size_t const window = Frame(0.025);
        double settledAt = -1.0;
        double loudestDb = vqsynth::kSilenceDb;
        for (size_t at = Frame(kPanic); at + window <= Frame(kPanic + kListen); at += window) {
            double const db = vqsynth::MeasureLevel(out, at, at + window).peakDb;
            loudestDb = std::max(loudestDb, db);
            // A loud window cancels an earlier settling, so the time kept is the start of the last
            // unbroken quiet stretch. Quiet from 250 ms, loud again in the window at 750 ms and
            // quiet after it gives 775 ms. If the last window is loud, it stays at -1 and the
            // synth counts as ringing.
            if (db >= threshold)
                settledAt = -1.0;
            else if (settledAt < 0.0)
                settledAt = static_cast<double>(at - Frame(kPanic)) / kRate;
        }
        Level const end = vqsynth::MeasureLevel(out, Frame(kPanic + kListen - 0.1), Frame(kPanic + kListen));
        bool const silent = settledAt >= 0.0;

        NoteFigures const clean = MeasureNote(out, kCleanNote);
        NoteFigures const after = MeasureNote(out, kAfterNote);
        // The note before the scenario shows what this synth does when all is
        // well; if it does not sound, stop and hold a pitch, the timeline or
        // the host is wrong, not the panic.
        bool const cleanPitched = clean.pitch.voiced * 2 > clean.pitch.windows;
        // The note must stand at least 30 dB above the threshold, -50 dB when that is -80, and be
        // under it again by the end of its release.
        if (clean.heldDb < threshold + 30.0 || clean.tailDb >= threshold || !cleanPitched) {
            std::printf("calibration synth=%s scenario=%s held=%.1f tail=%.1f voiced=%zu/%zu threshold=%.1f\n",
                        settings.synth.c_str(), scenario.name, clean.heldDb, clean.tailDb, clean.pitch.voiced,
                        clean.pitch.windows, threshold);
            std::fprintf(stderr,
                         "vq_synth_chain: the note before the scenario does not sound, stop or hold a pitch "
                         "in this synth: nothing after it can be judged\n");
            // 1 and not a verdict: this says nothing about the panic, and the line printed begins
            // with "calibration" so that a reader can tell it from a result.
            return 1;
        }
        bool const sounds = after.heldDb >= threshold + 30.0;
        bool const stops = after.tailDb < threshold;
        double const cents = vqsynth::Cents(after.pitch.medianHz, clean.pitch.medianHz);
        // Cents and spread mean something only for a note that sounds and has a pitch in most
        // windows, so inTune and steady both rest on this.
        bool const pitched = sounds && after.pitch.voiced * 2 > after.pitch.windows;
        bool const inTune = pitched && std::fabs(cents) <= kPitchToleranceCents;
        bool const steady = pitched && after.pitch.spreadCents <= clean.pitch.spreadCents + kVibratoMarginCents;

        std::string reasons;
        auto reason = [&](bool ok, char const* name) {
            if (!ok) reasons += (reasons.empty() ? "" : ",") + std::string(name);
        };
        reason(silent, "ringing");
        reason(sounds, "no_note");
        reason(stops, "note_stuck");
        // Each reason is given only if the one it depends on held. A silent note is reported as
        // no_note alone and not also as pitch and vibrato; one that sounds without a steady pitch
        // gives pitch but not vibrato.
        reason(!sounds || inTune, "pitch");
        reason(!pitched || steady, "vibrato");
        std::printf("result synth=%s scenario=%s mode=%s missing=%s floor=%.1f threshold=%.1f before=%.1f "
                    "loudest=%.1f end=%.1f end_rms=%.1f settle_ms=%.0f clean_hz=%.2f clean_spread=%.1f "
                    "clean_cents_a440=%.1f note_db=%.1f note_hz=%.2f cents=%.1f spread=%.1f tail=%.1f "
                    "verdict=%s reasons=%s\n",
                    settings.synth.c_str(), scenario.name, settings.reference ? "reference" : "plugin",
                    missing.empty() ? "-" : missing.c_str(), floorDb, threshold, beforeDb, loudestDb, end.peakDb,
                    end.rmsDb, silent ? settledAt * 1000.0 : -1.0, clean.pitch.medianHz, clean.pitch.spreadCents,
                    vqsynth::Cents(clean.pitch.medianHz, kNoteHz), after.heldDb, after.pitch.medianHz, cents,
                    after.pitch.spreadCents, after.tailDb, reasons.empty() ? "pass" : "fail",
                    reasons.empty() ? "-" : reasons.c_str());
        // 0 for a failed verdict as well: the exit code says that measuring worked, and a caller
        // has to read verdict= to learn the outcome.
        return 0;
    }

    Settings const& settings;
    Scenario const& scenario;
    // Declared before the two plug-ins because members are destroyed in reverse order, and both
    // plug-ins were loaded with this world. In the same way the synth goes before the panic
    // plug-in whose output buffer it may be reading.
    SynthWorld world;
    std::unique_ptr<HostedPlugin> panic;
    std::unique_ptr<HostedPlugin> synth;
    std::vector<Event> played;
    std::vector<std::vector<float>> out;
    std::string missing;
};

}  // namespace

int main(int argc, char** argv)
{
    // Recognised only as the sole argument; next to others it is refused as unknown.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (Scenario const& scenario : kScenarios)
            std::printf("%s\t%s\n", scenario.name, scenario.about);
        return 0;
    }
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        Usage();
        return 2;
    }
    Scenario const* chosen = nullptr;
    for (Scenario const& scenario : kScenarios)
        if (settings.scenario == scenario.name) chosen = &scenario;
    if (!chosen) {
        std::fprintf(stderr, "vq_synth_chain: no scenario %s (--list names them)\n", settings.scenario.c_str());
        return 2;
    }
    // Synths whose plug-in links a toolkit load it without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Replaces any LV2_PATH from the environment, so that the plug-ins found depend on the
    // arguments and not on the user's shell. Both variables must be set before the chain is built,
    // since its world and plug-ins are created from then on. The toolkit setting above, in
    // contrast, yields to one already present.
    setenv("LV2_PATH", (settings.lv2Path.empty() ? DefaultLv2Path() : settings.lv2Path).c_str(), 1);
    Chain chain(settings, *chosen);
    return chain.Run();
}
