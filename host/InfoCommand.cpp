/*
 * Queries one plug-in instance and prints its answers to stdout as "key: value" lines.
 * RunInfoCommand creates the instance, opens it, hands it to the Print helpers in turn and closes
 * it. The helpers draw on two sources: fields read straight from the AEffect record, and answers
 * fetched through the dispatcher. Both need a live instance, so the printing has to stay between
 * Open and Close. The text helpers turn IDs, categories, flags and the editor rectangle into
 * readable values.
 */
#include "host/InfoCommand.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "host/Instance.h"
#include "host/PluginLibrary.h"

namespace vqhost {
namespace {

char const* const kCanDoTexts[] = {
    "sendVstEvents",      "sendVstMidiEvent", "sendVstTimeInfo",  "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline",          "midiProgramNames", "bypass",
};

void Line(std::string const& key, std::string const& value) { std::printf("%s: %s\n", key.c_str(), value.c_str()); }

void Line(std::string const& key, intptr_t value) { Line(key, std::to_string(value)); }

// Goes through uint32_t so that a negative value prints as its bit pattern: -1 gives 0xFFFFFFFF.
// The ten characters and the terminator fit the 16-byte buffer.
std::string Hex32(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

// The four characters of an ID; unprintable ones as '.'.
std::string FourChars(int32_t id)
{
    std::string text;
    // Highest byte first, so 0x41420143 reads "AB.C": 0x01 lies below the printable range. A space
    // (0x20) is kept as it is.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char const c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

std::string CategoryText(intptr_t category)
{
    static char const* const kNames[] = {"unknown", "effect",     "synth",       "analysis", "mastering", "spacializer",
                                         "roomfx",  "surroundfx", "restoration", "offline",  "shell",     "generator"};
    // The category indexes the table, so the order of the names matters. The number is the
    // plug-in's own answer and is checked before use: 2 gives "2 (synth)", while -1 or 12 gives
    // "other" instead of reading outside the 12 names.
    bool const known = category >= 0 && category < static_cast<intptr_t>(std::size(kNames));
    return std::to_string(category) + " (" + (known ? kNames[category] : "other") + ")";
}

std::string FlagsText(int32_t flags)
{
    static struct {
        int32_t bit;
        char const* name;
    } const kFlags[] = {
        {effFlagsHasEditor, "HasEditor"},
        {effFlagsHasClip, "HasClip"},
        {effFlagsHasVu, "HasVu"},
        {effFlagsCanMono, "CanMono"},
        {effFlagsCanReplacing, "CanReplacing"},
        {effFlagsProgramChunks, "ProgramChunks"},
        {effFlagsIsSynth, "IsSynth"},
        {effFlagsNoSoundInStop, "NoSoundInStop"},
        {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
    };
    std::string text = Hex32(flags);
    // The bits not yet named. A flag found in the table is cleared here, so whatever is left is
    // listed by number below and no set bit goes unreported: bit 20, if no entry covers it, adds "
    // bit20".
    uint32_t rest = static_cast<uint32_t>(flags);
    for (auto const& flag : kFlags) {
        if ((rest & static_cast<uint32_t>(flag.bit)) != 0) {
            text += std::string(" ") + flag.name;
            rest &= ~static_cast<uint32_t>(flag.bit);
        }
    }
    for (int bit = 0; bit < 32; ++bit) {
        if ((rest >> bit) & 1u) text += " bit" + std::to_string(bit);
    }
    return text;
}

std::string EditorRectText(Instance& instance)
{
    ERect rect{};
    if (!instance.GetEditorRect(rect)) {
        return "none";
    }
    return std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

void PrintIdentity(Instance& instance)
{
    AEffect const* effect = instance.Effect();
    Line("unique-id", FourChars(effect->uniqueID));
    Line("unique-id-hex", Hex32(effect->uniqueID));
    Line("effect-name", instance.GetString(effGetEffectName));
    Line("vendor", instance.GetString(effGetVendorString));
    Line("product", instance.GetString(effGetProductString));
    Line("vendor-version", instance.Dispatch(effGetVendorVersion));
    Line("vst-version", instance.Dispatch(effGetVstVersion));
    Line("category", CategoryText(instance.Dispatch(effGetPlugCategory)));
}

void PrintRecord(Instance& instance)
{
    AEffect const* effect = instance.Effect();
    Line("inputs", effect->numInputs);
    Line("outputs", effect->numOutputs);
    Line("programs", effect->numPrograms);
    Line("parameters", effect->numParams);
    Line("initial-delay", effect->initialDelay);
    Line("version", effect->version);
    Line("flags", FlagsText(effect->flags));
    Line("has-editor", (effect->flags & effFlagsHasEditor) != 0 ? "yes" : "no");
    // Asked for even when the flag says there is no editor, so a disagreement between the two
    // shows in the output.
    Line("editor-rect", EditorRectText(instance));
}

void PrintParameters(Instance& instance)
{
    for (int32_t i = 0; i < instance.Effect()->numParams; ++i) {
        std::string const key = "parameter." + std::to_string(i) + ".";
        char value[32];
        // %g keeps six significant digits: one third prints as 0.333333.
        std::snprintf(value, sizeof value, "%g", static_cast<double>(instance.GetParameter(i)));
        Line(key + "name", instance.GetString(effGetParamName, i));
        Line(key + "value", value);
        Line(key + "display", instance.GetString(effGetParamDisplay, i));
        Line(key + "label", instance.GetString(effGetParamLabel, i));
        Line(key + "automatable", instance.Dispatch(effCanBeAutomated, i));
    }
}

void PrintCanDos(Instance& instance)
{
    for (char const* text : kCanDoTexts) {
        Line(std::string("can-do.") + text, instance.CanDo(text));
    }
}

}  // namespace

int RunInfoCommand(CommandLine const& line, PluginLibrary& library)
{
    Instance instance(library, line.run.host);
    // After a refusal Effect() is null, and the helpers below dereference it without a check, so
    // this return must stay ahead of them.
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    instance.Open();
    PrintIdentity(instance);
    PrintRecord(instance);
    PrintParameters(instance);
    Line("program-name", instance.GetString(effGetProgramName));
    PrintCanDos(instance);
    // Flushed before effClose, so the facts are already out if the plug-in brings the process down
    // while closing.
    std::fflush(stdout);
    instance.Close();
    return kExitOk;
}

}  // namespace vqhost
