// vqhost: a command-line VST 2, VST 3, LV2 and CLAP host for testing plug-ins. See `vqhost --help`.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/GuiCommand.h"
#include "host/InfoCommand.h"
#include "host/PluginLibrary.h"
#include "host/RunCommand.h"
#include "host/clap/ClapCommands.h"
#include "host/clap/ClapHost.h"
#include "host/lv2/Lv2Commands.h"
#include "host/lv2/Lv2Host.h"
#include "host/vst3/Vst3Commands.h"
#include "host/vst3/Vst3Host.h"

namespace {

// Returns the usage exit code, so that a caller can print the message and leave in a single return
// statement.
int UsageError(std::string const& error)
{
    std::fprintf(stderr, "vqhost: %s\nTry 'vqhost --help'.\n", error.c_str());
    return vqhost::kExitUsage;
}

int Execute(vqhost::CommandLine& line)
{
    using vqhost::CommandLine;
    // CLAP and VST 3 have to be tried before the --in-place test below, because that test turns
    // the option down for every format that is left.
    if (vqhost::clap::IsClapFile(line.plugin)) return vqhost::clap::RunClapCommand(line);
    if (vqhost::vst3::IsVst3Bundle(line.plugin)) return vqhost::vst3::RunVst3Command(line);
    if (line.run.inPlace) return UsageError("--in-place is for CLAP and VST 3 plug-ins");
    if (line.command == CommandLine::Command::Run) {
        // Only the run command reads these inputs. A failed read ends the program with its own
        // exit code, before the branches below open a plug-in.
        int const read = vqhost::ReadRunInputs(line);
        if (read != vqhost::kExitOk) return read;
    }
    // The format is found from what is given: a bundle folder or a URI is LV2.
    if (vqhost::IsLv2Name(line.plugin)) {
        if (line.command == CommandLine::Command::Info) return vqhost::RunLv2Info(line);
        if (line.command == CommandLine::Command::Gui) return vqhost::RunLv2Gui(line);
        return vqhost::RunLv2Run(line);
    }
    std::string error;
    // Whatever matched none of the tests above is opened as a plain library. The pointer lives
    // until Execute returns, so the library stays open for the whole command.
    std::unique_ptr<vqhost::PluginLibrary> library = vqhost::PluginLibrary::Open(line.plugin, error);
    if (!library) {
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
        return vqhost::kExitCannotLoad;
    }
    if (line.command == CommandLine::Command::Info) {
        return vqhost::RunInfoCommand(line, *library);
    }
    if (line.command == CommandLine::Command::Gui) {
        return vqhost::RunGuiCommand(line, *library);
    }
    return vqhost::RunRunCommand(line, *library);
}

}  // namespace

int main(int argc, char** argv)
{
    // Skips the program's own name: with argc at 3, args holds two strings.
    std::vector<std::string> const args(argv + 1, argv + argc);
    vqhost::CommandLine line;
    std::string error;
    if (!vqhost::CommandLine::Parse(args, line, error)) {
        return UsageError(error);
    }
    // Help is answered here, so Execute is never called with it and its last return can stand for
    // the run command.
    if (line.command == vqhost::CommandLine::Command::Help) {
        std::fputs(vqhost::CommandLine::HelpText().c_str(), stdout);
        return vqhost::kExitOk;
    }
    return Execute(line);
}
