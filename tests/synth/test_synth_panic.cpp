// Real synths after the plug-in's LV2 build, each scenario in a process of
// its own (vq_synth_chain): with the default options, and with All Sounds
// Off added, the failures users meet (a pedal left down, notes ringing,
// vibrato on the next note) show as the tables below expect them; with every
// option on ("Thorough") and with the host's own hand-made sequence in place
// of the plug-in's burst, every synth falls silent within 2 s and the next
// note stops when released, at its pitch, without vibrato. Thorough is
// skipped while the plug-in lacks the options. The figures are printed as a
// table at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kSoundFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct Synth {
    char const* name;
    char const* uri;
    // The synth's own settings: a sound font; its reverb and chorus off, so
    // that what is left after the panic is the notes, not the room.
    std::vector<std::string> arguments;
};

std::vector<Synth> const& Synths()
{
    static std::vector<Synth> const synths = {
        {"zynaddsubfx", "http://zynaddsubfx.sourceforge.net", {}},
        {"synthv1", "http://synthv1.sourceforge.net/lv2", {}},
        {"calf_monosynth", "http://calf.sourceforge.net/plugins/Monosynth", {}},
        {"calf_organ", "http://calf.sourceforge.net/plugins/Organ", {}},
        {"calf_fluidsynth",
         "http://calf.sourceforge.net/plugins/Fluidsynth",
         {"--state", "urn:calf:soundfont", "http://lv2plug.in/ns/ext/atom#String", kSoundFont, "--synth-set",
          "reverb=0", "--synth-set", "chorus=0"}},
        // Its reverb is set by CC91 on the upper manual's channel.
        {"setbfree", "http://gareus.org/oss/lv2/b_synth", {"--prepare", "B05B00"}},
        {"a_fluidsynth",
         "urn:ardour:a-fluidsynth",
         {"--state", "urn:ardour:a-fluidsynth:sf2file", "http://lv2plug.in/ns/ext/atom#Path", kSoundFont, "--synth-set",
          "rev_enable=0", "--synth-set", "chorus_enable=0"}},
    };
    return synths;
}

char const* const kScenarios[] = {"held",     "sustain", "released_sustain", "sostenuto",
                                  "channels", "many",    "modwheel_bend"};

// setBfree's output with 640 keys held runs away before any panic comes
// (+668 dBFS in one run, nothing at all in the next): that pair would judge
// the organ, not the panic.
bool Unsteady(char const* synth, char const* scenario)
{
    return std::string(synth) == "setbfree" && std::string(scenario) == "many";
}

// What the default options leave behind, as measured: "ringing" (not below
// -80 dBFS 2 s after the panic), "note_stuck" (a note played afterwards does
// not stop when released: a pedal is still down), "vibrato" (the mod wheel,
// or a pedal-switched rotary speaker, still on), "pitch". Unlisted cases
// pass. First the defaults (All Notes Off and pitch-bend centre).
std::map<std::pair<std::string, std::string>, std::string> const kDefaultsFail = {
    {{"zynaddsubfx", "sustain"}, "note_stuck"},
    {{"zynaddsubfx", "released_sustain"}, "note_stuck"},
    {{"zynaddsubfx", "many"}, "note_stuck"},
    {{"synthv1", "sustain"}, "note_stuck"},
    {{"synthv1", "released_sustain"}, "note_stuck"},
    {{"synthv1", "many"}, "note_stuck"},
    {{"synthv1", "modwheel_bend"}, "vibrato"},
    {{"calf_monosynth", "modwheel_bend"}, "vibrato"},
    {{"calf_organ", "sustain"}, "note_stuck"},
    {{"calf_organ", "released_sustain"}, "note_stuck"},
    {{"calf_organ", "many"}, "note_stuck"},
    {{"calf_fluidsynth", "sustain"}, "ringing,note_stuck"},
    {{"calf_fluidsynth", "released_sustain"}, "ringing,note_stuck"},
    {{"calf_fluidsynth", "sostenuto"}, "ringing,note_stuck"},
    // Hundreds of notes held by the pedal drown the next note's pitch too.
    {{"calf_fluidsynth", "many"}, "ringing,note_stuck,pitch"},
    {{"calf_fluidsynth", "modwheel_bend"}, "vibrato"},
    // setBfree switches its rotary speaker to fast on the sustain pedal and
    // on the mod wheel.
    {{"setbfree", "sustain"}, "vibrato"},
    {{"setbfree", "released_sustain"}, "vibrato"},
    {{"setbfree", "modwheel_bend"}, "vibrato"},
    {{"a_fluidsynth", "sustain"}, "ringing,note_stuck"},
    {{"a_fluidsynth", "released_sustain"}, "ringing,note_stuck"},
    {{"a_fluidsynth", "sostenuto"}, "ringing,note_stuck"},
    // Its drum channel ignores All Notes Off: the hits ring out.
    {{"a_fluidsynth", "channels"}, "ringing"},
    {{"a_fluidsynth", "many"}, "ringing,note_stuck,pitch"},
    {{"a_fluidsynth", "modwheel_bend"}, "vibrato"},
};

// The defaults with All Sounds Off on as well, the most the first four options
// do: the sound stops, but the pedal stays down and the mod wheel up.
std::map<std::pair<std::string, std::string>, std::string> const kSoundsOffFail = {
    {{"zynaddsubfx", "sustain"}, "note_stuck"},
    {{"zynaddsubfx", "released_sustain"}, "note_stuck"},
    {{"zynaddsubfx", "many"}, "note_stuck"},
    {{"synthv1", "sustain"}, "note_stuck"},
    {{"synthv1", "released_sustain"}, "note_stuck"},
    {{"synthv1", "many"}, "note_stuck"},
    {{"synthv1", "modwheel_bend"}, "vibrato"},
    {{"calf_monosynth", "modwheel_bend"}, "vibrato"},
    {{"calf_fluidsynth", "sustain"}, "note_stuck"},
    {{"calf_fluidsynth", "released_sustain"}, "note_stuck"},
    {{"calf_fluidsynth", "many"}, "note_stuck"},
    {{"calf_fluidsynth", "modwheel_bend"}, "vibrato"},
    {{"setbfree", "sustain"}, "vibrato"},
    {{"setbfree", "released_sustain"}, "vibrato"},
    {{"setbfree", "modwheel_bend"}, "vibrato"},
    {{"a_fluidsynth", "sustain"}, "note_stuck"},
    {{"a_fluidsynth", "released_sustain"}, "note_stuck"},
    {{"a_fluidsynth", "many"}, "note_stuck"},
    {{"a_fluidsynth", "modwheel_bend"}, "vibrato"},
};

enum class OptionSet { Defaults, SoundsOff, Thorough, Reference };

char const* SetName(OptionSet set)
{
    switch (set) {
    case OptionSet::Defaults:
        return "defaults";
    case OptionSet::SoundsOff:
        return "sounds_off";
    case OptionSet::Thorough:
        return "thorough";
    case OptionSet::Reference:
        return "reference";
    }
    return "";
}

std::vector<std::string> SetArguments(OptionSet set)
{
    switch (set) {
    case OptionSet::Defaults:
        return {};
    case OptionSet::SoundsOff:
        return {"--set", "all_sounds_off=1"};
    case OptionSet::Thorough: {
        std::vector<std::string> arguments;
        for (char const* symbol : {"all_notes_off", "all_sounds_off", "pitchbend_reset", "pedals_off", "note_offs",
                                   "controllers", "expand_panics"}) {
            arguments.push_back("--set");
            arguments.push_back(std::string(symbol) + "=1");
        }
        return arguments;
    }
    case OptionSet::Reference:
        return {"--reference"};
    }
    return {};
}

// One run's figures, from vq_synth_chain's result line.
struct Outcome {
    bool measured = false;
    std::string output;
    std::map<std::string, std::string> fields;
    std::string Field(std::string const& key) const
    {
        auto const found = fields.find(key);
        return found == fields.end() ? "" : found->second;
    }
};

std::string Quote(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Outcome RunChain(Synth const& synth, char const* scenario, OptionSet set)
{
    // A synth that hangs (on a second instance, on its own threads) is
    // ended and fails the run.
    std::string command =
        "timeout -k 5 60 " + Quote(VQ_SYNTH_CHAIN_PATH) + " --synth " + Quote(synth.uri) + " --scenario " + scenario;
    for (std::string const& argument : synth.arguments)
        command += " " + Quote(argument);
    for (std::string const& argument : SetArguments(set))
        command += " " + Quote(argument);
    command += " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        outcome.output += buffer.data();
    int const status = pclose(pipe);
    std::istringstream lines(outcome.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("result ", 0) != 0) continue;
        std::istringstream words(line.substr(7));
        std::string word;
        while (words >> word) {
            size_t const equals = word.find('=');
            if (equals != std::string::npos) outcome.fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
        outcome.measured = true;
    }
    outcome.measured = outcome.measured && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// The figures of every run, printed as one table when the tests end.
struct Row {
    std::map<std::string, std::string> cells;  // option set -> "level, verdict"
};
std::mutex tableLock;
std::map<std::pair<size_t, size_t>, Row> table;  // by synth and scenario, in the order listed

void Record(Synth const& synth, char const* scenario, OptionSet set, std::string const& cell)
{
    size_t synthIndex = 0, scenarioIndex = 0;
    while (synthIndex < Synths().size() && Synths()[synthIndex].name != std::string(synth.name))
        ++synthIndex;
    while (scenarioIndex < std::size(kScenarios) && kScenarios[scenarioIndex] != std::string(scenario))
        ++scenarioIndex;
    std::lock_guard<std::mutex> guard(tableLock);
    table[{synthIndex, scenarioIndex}].cells[SetName(set)] = cell;
}

std::string Cell(Outcome const& outcome)
{
    if (!outcome.measured) return "error";
    std::string const settle = outcome.Field("settle_ms");
    std::string const end = outcome.Field("end");
    std::string cell = end == "-200.0" ? std::string("silent") : end + " dB";
    if (settle != "-1") cell += " @" + settle + "ms";
    std::string const reasons = outcome.Field("reasons");
    return cell + ", " + (reasons == "-" ? "ok" : reasons);
}

class TablePrinter : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (table.empty()) return;
        std::printf("\nLevel 1.9-2 s after the panic (peak dBFS, @ when it stayed under the threshold) and the "
                    "verdict on the note afterwards:\n");
        std::printf("%-16s %-17s %-30s %-30s %-30s %-30s\n", "synth", "scenario", "defaults", "defaults+ASO",
                    "thorough", "reference");
        for (auto const& [key, row] : table) {
            auto cell = [&](char const* set) {
                auto const found = row.cells.find(set);
                return found == row.cells.end() ? std::string("-") : found->second;
            };
            std::printf("%-16s %-17s %-30s %-30s %-30s %-30s\n", Synths()[key.first].name, kScenarios[key.second],
                        cell("defaults").c_str(), cell("sounds_off").c_str(), cell("thorough").c_str(),
                        cell("reference").c_str());
        }
    }
};
::testing::Environment* const printer = ::testing::AddGlobalTestEnvironment(new TablePrinter);

struct Case {
    Synth synth;
    OptionSet set;
};

class SynthPanic : public ::testing::TestWithParam<Case> {};

TEST_P(SynthPanic, MatchesTheTable)
{
    Case const& param = GetParam();
    struct stat info {};
    if (param.synth.arguments.size() > 3 && param.synth.arguments[0] == "--state") {
        ASSERT_EQ(stat(kSoundFont, &info), 0) << kSoundFont << " is missing (Debian: fluid-soundfont-gm)";
    }
    for (char const* scenario : kScenarios) {
        if (Unsteady(param.synth.name, scenario)) continue;
        SCOPED_TRACE(std::string(param.synth.name) + " / " + scenario + " / " + SetName(param.set));
        Outcome const outcome = RunChain(param.synth, scenario, param.set);
        ASSERT_TRUE(outcome.measured) << "vq_synth_chain did not measure (is the synth installed? "
                                         "scripts/setup-machine.sh installs it):\n"
                                      << outcome.output;
        if (outcome.Field("missing") != "-") {
            for (char const* each : kScenarios)
                Record(param.synth, each, param.set, "skipped: no such options");
            GTEST_SKIP() << "the plug-in has no control " << outcome.Field("missing") << " yet";
        }
        Record(param.synth, scenario, param.set, Cell(outcome));
        std::string expected = "-";
        auto const* fails = param.set == OptionSet::Defaults ? &kDefaultsFail
            : param.set == OptionSet::SoundsOff              ? &kSoundsOffFail
                                                             : nullptr;
        if (fails) {
            auto const found = fails->find({param.synth.name, scenario});
            if (found != fails->end()) expected = found->second;
        }
        EXPECT_EQ(outcome.Field("reasons"), expected) << outcome.output;
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Synth const& synth : Synths())
        for (OptionSet set : {OptionSet::Defaults, OptionSet::SoundsOff, OptionSet::Thorough, OptionSet::Reference})
            cases.push_back({synth, set});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Synths, SynthPanic, ::testing::ValuesIn(AllCases()),
                         [](::testing::TestParamInfo<Case> const& info) {
                             return std::string(info.param.synth.name) + "_" + SetName(info.param.set);
                         });

}  // namespace
