/*
 * Turns the argument list of the tool into a filled CommandLine record, or into one error message.
 * Parse picks the command first, then walks the remaining arguments: each option goes through
 * ParseOption, which looks it up in the table built by Options and runs the row's handler to store
 * the value in the record. A row's scope bits decide which commands accept the option, so the
 * command has to be known before the first option is read. Once all arguments are stored,
 * CheckPositions compares the scripted events with the block count and block size. The first
 * failure ends the parse, and the record may then be partly filled.
 */
#include "host/CommandLine.h"

#include "host/ParseNumber.h"

#include <cmath>
#include <functional>
#include <limits>

namespace vqhost {
namespace {

// These ceilings are long because NumberOption works in long, yet each fits a 32-bit int, so the
// later casts to int lose nothing. The largest, kMaxDurationMs, is 24 * 3600 * 1000 = 86400000.
constexpr long kMaxBlocks = 1000000;
// Bounds the block size and also the frame positions in --midi and --set; CheckPositions later
// narrows those positions to the block size actually chosen.
constexpr long kMaxFrames = 1048576;
// The error text of --rate spells this number out by hand, so change both together.
constexpr double kMaxRate = 1000000.0;
constexpr long kMaxEvents = 1000000;
constexpr long kMaxReopens = 100000;
constexpr long kMaxDurationMs = 24L * 3600 * 1000;

// The limit counts bytes, so a character outside ASCII in UTF-8 uses up more than one. On failure
// value keeps what it had, and an empty text is accepted.
bool HostText(std::string const& name, std::string const& text, std::string& value, std::string& error)
{
    if (text.size() > kMaxHostStringLength) {
        error = name + " takes at most " + std::to_string(kMaxHostStringLength) + " characters, not " +
            std::to_string(text.size());
        return false;
    }
    value = text;
    return true;
}

// Both bounds are inclusive and are quoted in the message, so a caller only has to state its range
// once.
bool NumberOption(std::string const& name, std::string const& text, long low, long high, long& value,
                  std::string& error)
{
    if (ParseLong(text, low, high, value)) return true;
    error = name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
        text + "\"";
    return false;
}

// Asking for exactly the int32_t range makes the cast below lossless. The result goes through a
// local long, so value changes only on success.
bool Int32Option(std::string const& name, std::string const& text, int32_t& value, std::string& error)
{
    long parsed = 0;
    if (!NumberOption(name, text, INT32_MIN, INT32_MAX, parsed, error)) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// "BLOCK:DELTA:90 3C 64"
bool ParseMidiOption(std::string const& text, BlockMidiEvent& event, std::string& error)
{
    // Only the first two colons separate fields. In "0:17:90 3C 64" they stand at 1 and 4, which
    // gives block "0", delta "17" (4 - 1 - 1 = 2 characters) and "90 3C 64" for the byte parser.
    size_t const first = text.find(':');
    // A missing first colon is passed on as npos. Without this test npos + 1 would wrap to 0 and
    // the search would start again at the front of the text.
    size_t const second = first == std::string::npos ? first : text.find(':', first + 1);
    long block = 0;
    long delta = 0;
    // The npos test stands first so that the substrings are cut only when both colons exist. Since
    // the second one implies the first, a single test is enough.
    if (second == std::string::npos || !ParseLong(text.substr(0, first), 0, kMaxBlocks, block) ||
        !ParseLong(text.substr(first + 1, second - first - 1), 0, kMaxFrames, delta)) {
        error = "--midi needs BLOCK:DELTA:HEX BYTES, e.g. \"0:17:90 3C 64\", not \"" + text + "\"";
        return false;
    }
    event.block = static_cast<int>(block);
    event.delta = static_cast<int32_t>(delta);
    // Block and delta are already written when the bytes are refused, so event is only usable if
    // the function returns true.
    if (!ParseMidiBytes(text.substr(second + 1), event.message, error)) {
        error = "--midi: " + error;
        return false;
    }
    return true;
}

// "BLOCK:INDEX=VALUE"
bool ParseSetOption(std::string const& text, ParameterChange& change, std::string& error)
{
    // Each separator is searched for after the one before it. In "1:3=0.5@64" they stand at 1, 3
    // and 7, so the block is "1", the index "3", the value "0.5" (7 - 3 - 1 = 3 characters) and
    // the frame "64".
    size_t const colon = text.find(':');
    size_t const equals = colon == std::string::npos ? colon : text.find('=', colon + 1);
    size_t const at = equals == std::string::npos ? equals : text.find('@', equals + 1);
    long block = 0;
    long index = 0;
    double value = 0;
    // Stays 0 when there is no "@", which places the change at the start of its block.
    long frame = 0;
    size_t const valueEnd = at == std::string::npos ? text.size() : at;
    // The "@" part is optional, so a missing one is no error, but an "@" followed by something
    // other than a number in range is. The index may be any int32_t; whether the plug-in has such
    // a parameter is not checked here.
    if (equals == std::string::npos || !ParseLong(text.substr(0, colon), 0, kMaxBlocks, block) ||
        !ParseLong(text.substr(colon + 1, equals - colon - 1), INT32_MIN, INT32_MAX, index) ||
        !ParseDouble(text.substr(equals + 1, valueEnd - equals - 1), value) ||
        std::fabs(value) > std::numeric_limits<float>::max() ||
        (at != std::string::npos && !ParseLong(text.substr(at + 1), 0, kMaxFrames, frame))) {
        error =
            "--set needs BLOCK:INDEX=VALUE[@FRAME] with a value a float holds, e.g. \"1:3=1\", not \"" + text + "\"";
        return false;
    }
    change = {static_cast<int>(block), static_cast<int32_t>(index), static_cast<float>(value),
              static_cast<int32_t>(frame)};
    return true;
}

using Handler = std::function<bool(CommandLine&, std::string const&, std::string&)>;

// The commands an option belongs to.
enum Scope : unsigned {
    // One bit per command, so a rule can name several at once and a single "and" tests membership.
    // RUN_GUI is 2 | 4 = 6, which matches run (2) and gui (4) but not info (1).
    INFO = 1u << 0,
    RUN = 1u << 1,
    GUI = 1u << 2,
    ALL = INFO | RUN | GUI,
    RUN_GUI = RUN | GUI,
};

// One row of the option table. The handler gets the value text and returns false with a message to
// refuse it; for a row without a value the text is empty and the handler ignores it.
struct OptionRule {
    char const* name;
    bool takesValue;
    unsigned scope;
    Handler handle;
};

// Help yields 0, which shares no bit with any rule, so no option would be accepted for it.
unsigned ScopeOf(CommandLine::Command command)
{
    switch (command) {
    case CommandLine::Command::Info:
        return INFO;
    case CommandLine::Command::Run:
        return RUN;
    case CommandLine::Command::Gui:
        return GUI;
    default:
        return 0;
    }
}

// Used for the wording of an error only. The default branch also covers Help, which does not get
// as far as option parsing.
char const* CommandName(CommandLine::Command command)
{
    switch (command) {
    case CommandLine::Command::Run:
        return "run";
    case CommandLine::Command::Gui:
        return "gui";
    default:
        return "info";
    }
}

std::vector<OptionRule> const& Options()
{
    using L = CommandLine;
    using S = std::string;
    // Built once, on the first call, and kept until the program ends, so references and pointers
    // into it stay valid. Names must not contain "=", because ParseOption cuts the argument at the
    // first one. When an option is repeated, a handler that assigns lets the last one win, while
    // one that appends keeps them all in order.
    static std::vector<OptionRule> const options = {
        {"--host-product", true, ALL,
         [](L& l, S const& v, S& e) { return HostText("--host-product", v, l.run.host.product, e); }},
        {"--host-vendor", true, ALL,
         [](L& l, S const& v, S& e) { return HostText("--host-vendor", v, l.run.host.vendor, e); }},
        {"--host-vendor-version", true, ALL,
         [](L& l, S const& v, S& e) { return Int32Option("--host-vendor-version", v, l.run.host.vendorVersion, e); }},
        {"--host-version", true, ALL,
         [](L& l, S const& v, S& e) { return Int32Option("--host-version", v, l.run.host.vstVersion, e); }},
        {"--host-size-window", true, ALL,
         [](L& l, S const& v, S& e) { return Int32Option("--host-size-window", v, l.run.host.canDoSizeWindow, e); }},
        {"--host-directory", true, ALL,
         [](L& l, S const& v, S&) {
             // Stored as given, with no length limit and no look at the file system.
             l.run.host.directory = v;
             return true;
         }},
        {"--trace", false, ALL,
         [](L& l, S const&, S&) {
             l.run.host.trace = true;
             return true;
         }},
        {"--blocks", true, RUN,
         [](L& l, S const& v, S& e) {
             // The result is copied into the record even when the number is refused, so n needs a
             // starting value. The false returned here makes Parse fail as a whole. The other
             // numeric handlers follow the same pattern.
             long n = 0;
             bool const ok = NumberOption("--blocks", v, 1, kMaxBlocks, n, e);
             l.run.blocks = static_cast<int>(n);
             return ok;
         }},
        {"--frames", true, RUN_GUI,
         [](L& l, S const& v, S& e) {
             long n = 0;
             bool const ok = NumberOption("--frames", v, 1, kMaxFrames, n, e);
             l.run.frames = static_cast<int>(n);
             return ok;
         }},
        {"--rate", true, RUN_GUI,
         [](L& l, S const& v, S& e) {
             // The number is parsed straight into the record and tested afterwards, so a refused
             // rate may remain there. Both tests are written so that a NaN fails them.
             if (ParseDouble(v, l.run.rate) && l.run.rate >= 1.0 && l.run.rate <= kMaxRate) return true;
             e = "--rate needs a sample rate from 1 to 1000000, not \"" + v + "\"";
             return false;
         }},
        {"--max-events", true, RUN,
         [](L& l, S const& v, S& e) {
             long n = 0;
             bool const ok = NumberOption("--max-events", v, 1, kMaxEvents, n, e);
             l.run.maxEvents = static_cast<int>(n);
             return ok;
         }},
        {"--midi", true, RUN_GUI,
         [](L& l, S const& v, S& e) {
             BlockMidiEvent event;
             // Parsed into a local first, so that a half-read event does not enter the list. The
             // position is checked against the block size, and for run the block count, only after
             // all options are known.
             if (!ParseMidiOption(v, event, e)) return false;
             l.run.midi.push_back(event);
             return true;
         }},
        {"--set", true, RUN,
         [](L& l, S const& v, S& e) {
             ParameterChange change;
             if (!ParseSetOption(v, change, e)) return false;
             l.run.sets.push_back(change);
             return true;
         }},
        {"--midi-file", true, RUN,
         [](L& l, S const& v, S&) {
             // Only the name is kept; opening the file, and reporting that it cannot be read, is
             // left to the code that uses the record.
             l.midiFile = v;
             return true;
         }},
        {"--load-chunk", true, RUN,
         [](L& l, S const& v, S&) {
             l.loadChunk = v;
             return true;
         }},
        {"--save-chunk", true, RUN,
         [](L& l, S const& v, S&) {
             l.saveChunk = v;
             return true;
         }},
        {"--write-midi", true, RUN,
         [](L& l, S const& v, S&) {
             l.writeMidi = v;
             return true;
         }},
        {"--preset", false, RUN,
         [](L& l, S const&, S&) {
             l.run.preset = true;
             return true;
         }},
        {"--accumulate", false, RUN,
         [](L& l, S const&, S&) {
             l.run.accumulate = true;
             return true;
         }},
        {"--in-place", false, RUN,
         [](L& l, S const&, S&) {
             l.run.inPlace = true;
             return true;
         }},
        {"--host-style", true, GUI, [](L& l, S const& v, S& e) { return ParseGuiStyle(v, l.gui.style, e); }},
        {"--screenshot", true, GUI,
         [](L& l, S const& v, S& e) {
             // The form "--screenshot=" arrives here with an empty value, which ParseOption does
             // not refuse by itself.
             if (v.empty()) {
                 e = "--screenshot needs a file name";
                 return false;
             }
             l.gui.screenshot = v;
             return true;
         }},
        {"--click", true, GUI,
         [](L& l, S const& v, S& e) {
             GuiAction action;
             // Clicks and hovers share one parser and one list, so they keep the order they have
             // on the command line; separate lists would lose it.
             if (!ParseGuiAction("--click", v, GuiAction::Kind::Click, action, e)) return false;
             l.gui.actions.push_back(action);
             return true;
         }},
        {"--hover", true, GUI,
         [](L& l, S const& v, S& e) {
             GuiAction action;
             if (!ParseGuiAction("--hover", v, GuiAction::Kind::Hover, action, e)) return false;
             l.gui.actions.push_back(action);
             return true;
         }},
        {"--automate", true, GUI,
         [](L& l, S const& v, S& e) {
             GuiAutomation automation;
             // Automations have a list of their own, so their order relative to clicks and hovers
             // is not recorded.
             if (!ParseGuiAutomation(v, automation, e)) return false;
             l.gui.automations.push_back(automation);
             return true;
         }},
        {"--close-reopen", true, GUI,
         [](L& l, S const& v, S& e) {
             long n = 0;
             // Unlike the block and frame counts, 0 is allowed here.
             bool const ok = NumberOption("--close-reopen", v, 0, kMaxReopens, n, e);
             l.gui.closeReopen = static_cast<int>(n);
             return ok;
         }},
        {"--duration", true, GUI,
         [](L& l, S const& v, S& e) {
             long n = 0;
             bool const ok = NumberOption("--duration", v, 0, kMaxDurationMs, n, e);
             l.gui.durationMs = static_cast<int>(n);
             return ok;
         }},
    };
    return options;
}

// Needs an exact match, without abbreviations; null means the name is not in the table. The
// pointer leads into the static table, so nobody frees it.
OptionRule const* FindOption(std::string const& name)
{
    for (OptionRule const& rule : Options()) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

// Block and frame positions can only be checked once --blocks and --frames are
// known. The gui command runs as many blocks as its time takes.
bool CheckPositions(CommandLine const& line, std::string& error)
{
    // For gui the block count is no limit, so an event at block 5000 is accepted there, while run
    // with 4 blocks refuses it. For info both lists are empty, because it accepts neither option.
    bool const blocksBound = line.command != CommandLine::Command::Gui;
    for (BlockMidiEvent const& event : line.run.midi) {
        // Positions count from 0: with 4 blocks of 256 frames the last valid place is block 3,
        // delta 255. The delta is tested for gui as well, since its blocks have a fixed size too.
        if ((blocksBound && event.block >= line.run.blocks) || event.delta >= line.run.frames) {
            error = "--midi event at block " + std::to_string(event.block) + " delta " + std::to_string(event.delta) +
                " lies outside " + std::to_string(line.run.blocks) + " blocks of " + std::to_string(line.run.frames) +
                " frames";
            return false;
        }
    }
    for (ParameterChange const& change : line.run.sets) {
        // No exception for gui is needed here, because --set belongs to run alone.
        if (change.block >= line.run.blocks) {
            error = "--set at block " + std::to_string(change.block) + " lies outside " +
                std::to_string(line.run.blocks) + " blocks";
            return false;
        }
        if (change.frame >= line.run.frames) {
            error = "--set at frame " + std::to_string(change.frame) + " lies outside blocks of " +
                std::to_string(line.run.frames) + " frames";
            return false;
        }
    }
    return true;
}

// Handles the option at args[i] and moves i onto its value when that is a separate argument.
// "--blocks 8" advances i by one and "--blocks=8" leaves it alone; the loop in Parse then steps
// past whatever was used last.
bool ParseOption(std::vector<std::string> const& args, size_t& i, CommandLine& line, std::string& error)
{
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    // Only the first "=" splits, so "--set=1:3=0.5" becomes the name "--set" and the value
    // "1:3=0.5".
    size_t const equals = name.find('=');
    if (equals != std::string::npos) {
        // The value has to be taken before name is shortened on the next line, which drops that
        // part of the text.
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        inlineValue = true;
    }
    OptionRule const* rule = FindOption(name);
    // The null test must come first, as the scope is read through the pointer. An option of
    // another command is reported like an unknown one: --click with run gives 4 & 2 = 0.
    if (rule == nullptr || (rule->scope & ScopeOf(line.command)) == 0) {
        error = "unknown option " + name + " for " + CommandName(line.command);
        return false;
    }
    if (rule->takesValue && !inlineValue) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like. That lets "--host-vendor-version -1"
        // pass a negative number, but it also means "--midi-file --help" uses "--help" as the file
        // name.
        value = args[++i];
    } else if (!rule->takesValue && inlineValue) {
        // Refused rather than ignored, so "--trace=0" cannot switch tracing on by mistake.
        error = name + " takes no value";
        return false;
    }
    return rule->handle(line, value, error);
}

}  // namespace

bool CommandLine::Parse(std::vector<std::string> const& args, CommandLine& line, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier parse into the same object survives,
    // not even in the lists that options append to.
    line = CommandLine();
    if (args.empty()) {
        error = "missing command (info, run or gui)";
        return false;
    }
    std::string const& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        line.command = Command::Help;
        return true;
    }
    if (command == "info") {
        line.command = Command::Info;
    } else if (command == "run") {
        line.command = Command::Run;
    } else if (command == "gui") {
        line.command = Command::Gui;
    } else {
        error = "unknown command \"" + command + "\" (info, run or gui)";
        return false;
    }
    // The plug-in may stand before, between or after the options, since each argument is sorted by
    // its own form.
    for (size_t i = 1; i < args.size(); ++i) {
        // Help ends the parse at once, without asking for a plug-in, but a mistake in an earlier
        // argument is reported first.
        if (args[i] == "--help" || args[i] == "-h") {
            line.command = Command::Help;
            return true;
        }
        // The length test lets a lone "-" count as a plug-in name. A file whose name starts with a
        // dash has to be given with a path, such as "./-x.so".
        if (args[i].size() > 1 && args[i][0] == '-') {
            if (!ParseOption(args, i, line, error)) return false;
        } else if (line.plugin.empty()) {
            // An empty argument leaves plugin empty, so it is treated as if it had not been given
            // and a later name can still fill the field.
            line.plugin = args[i];
        } else {
            error = "more than one plug-in given (\"" + line.plugin + "\", \"" + args[i] + "\")";
            return false;
        }
    }
    if (line.plugin.empty()) {
        error = "missing PLUGIN.so";
        return false;
    }
    // Comes last so that the order of options does not matter: "--midi 9:0:90" followed by
    // "--blocks 10" is judged against 10 blocks, not the default.
    return CheckPositions(line, error);
}

// The text is one raw string, printed exactly as written, line breaks included; a closing
// parenthesis directly followed by a double quote would end it early. Option names, defaults and
// exit codes are repeated here by hand, so a change to the table, the defaults or the exit
// constants has to be made here too.
std::string CommandLine::HelpText()
{
    return R"(Usage:
  vqhost info [HOST OPTIONS] PLUGIN.so
  vqhost run PLUGIN.so [RUN OPTIONS] [HOST OPTIONS]
  vqhost gui PLUGIN.so [GUI OPTIONS] [HOST OPTIONS]
  vqhost --help

A command-line VST 2, LV2 and CLAP host for testing plug-ins.

PLUGIN.so is a VST 2 library. An LV2 plug-in is given by its bundle folder
(e.g. build/lv2-path/velvetquench.lv2) or its URI (found in LV2_PATH). For
LV2, --set B:I=V sets the I-th control input, --load-chunk and --save-chunk
restore and save the plug-in's single state property, gui embeds its X11 UI
through ui:parent and prints the UI's writes ("ui: index I value V", "ui:
event TYPE"), and the VST 2 host options and --host-style do not apply.

A file whose name
ends in ".clap" is hosted as CLAP: the same commands and printing, with
CLAP's terms (info prints the descriptor, ports, parameters and gui; run and
gui send parameter events and print each event the plug-in sends as
"block B delta D: ..."). As a CLAP host, vqhost checks the plug-in's thread
rules: a host function called on the wrong thread or from inside
create_plugin is reported as "vqhost: thread rule: ..." and ends the run
with exit status 5.

info: load the plug-in, create an instance, effOpen, print one "key: value"
line per fact (unique-id, unique-id-hex, effect-name, vendor, product,
vendor-version, vst-version, category, inputs, outputs, programs, parameters,
initial-delay, version, flags, has-editor, editor-rect, parameter.N.name,
parameter.N.value, parameter.N.display, parameter.N.label,
parameter.N.automatable, program-name, can-do.TEXT), then effClose.

run: effOpen, set rate and block size, optionally load a chunk, resume, then
for each block: apply its --set changes, send its MIDI, process one block of
a test signal and check that the audio passes through unchanged. Prints
  load-chunk: RESULT                (with --load-chunk)
  block B automate: index I value V (each audioMasterAutomate call)
  block B delta D: XX YY ZZ         (each MIDI event the plug-in sent)
  block B other events: N           (events of other types it sent)
  audio: unchanged                  (or: audio: DIFFERS at block B channel C
                                     frame F (in X, out Y))
  save-chunk: BYTES                 (with --save-chunk)
then suspends and closes. Events of a --midi-file that lie after the last
block, and blocks that hand the plug-in more than --max-events events, are
reported on stderr.

Run options:
  --blocks N              blocks to process (default 4)
  --frames F              frames per block (default 256)
  --rate R                sample rate (default 44100)
  --midi "B:D:90 3C 64"   send a message at block B, frame D (repeatable)
  --midi-file FILE.mid    send the messages of a Standard MIDI File
  --set B:I=V[@F]         setParameter(I, V) at the start of block B (repeatable;
                          for CLAP a parameter event at frame F, default 0)
  --max-events N          events the plug-in takes in a block (default 256)
  --load-chunk FILE       effSetChunk with the file's bytes before resume
  --save-chunk FILE       effGetChunk after the run and write the bytes
  --preset                chunks are one program (index 1), not a bank (0)
  --accumulate            use process (adding) instead of processReplacing
  --in-place              CLAP: process with the output buffers being the input
  --write-midi OUT.mid    write the MIDI the plug-in sent as a format 0 file

gui: like run, but with the plug-in's editor open in a host window on the X
display (DISPLAY) and the audio blocks running in real time on their own
thread for as long as the window is up. Prints the run lines (automate, MIDI)
as they happen, and
  editor: WIDTH x HEIGHT            (once the editor first painted)
  screenshot: FILE                  (with --screenshot)
  click: X,Y [NAME] / hover: X,Y    (each pointer action, in frame pixels)
  set: index I value V              (each --automate when it is played)
  reopen: N                         (each --close-reopen cycle)
Without any scripted option it runs until the window is closed; otherwise
it ends --duration ms (default 500) after the last action.

Gui options:
  --host-style STYLE      how the host meets the editor: reparent (learns the
                          event procedure when a window is reparented into
                          its frame; default), child (reads it from the
                          frame's first child), no-display (hands over no
                          Display*: the plug-in reads its own events),
                          counting (learns like reparent; takes exactly the
                          events it counted, idle pass every 50 loops) or
                          subtree (delivers only events of its frame's windows)
  --screenshot FILE.png   write the frame's pixels after the first paint
  --click X,Y | NAME      left click at frame pixel X,Y, or at the centre of
                          the plug-in window named NAME (or whose name ends
                          with NAME, e.g. "Send"), through XTest (repeatable)
  --hover X,Y | NAME      move the pointer there and wait (repeatable)
  --automate T:I=V        setParameter(I, V) on the audio thread T ms after
                          the first paint (repeatable)
  --close-reopen N        close and reopen the editor N times at the end
  --duration MS           keep running MS ms after the last action
  --frames F, --rate R, --midi "B:D:90 3C 64"   as for run (B counts blocks
                          from the start of the audio thread)

Host options:
  --host-product TEXT         product string (default "vqhost"; at most 127
                              characters: a plug-in that passes the
                              interface's 64-byte buffer needs 63 or fewer)
  --host-vendor TEXT          vendor string (default "vqhost"; the same limit)
  --host-vendor-version N     vendor version (default 1)
  --host-version N            audioMasterVersion answer (default 2400; 0 allowed)
  --host-size-window N        canDo "sizeWindow" answer (default 1)
  --host-directory PATH       audioMasterGetDirectory answer (default none)
  --trace                     print every call across the boundary on stderr
                              ("callback" lines as the plug-in calls; "dispatch"
                              lines when a request returns, so after the
                              callbacks it caused)

Exit status: 0 ok, 1 the plug-in refused to load, 2 the file cannot be
loaded, 3 the audio differs, 5 a CLAP plug-in broke a thread rule, 64 usage
error, 66 an input file cannot be read, 69 no X display or no editor (gui),
73 an output file cannot be written.
)";
}

}  // namespace vqhost
