// The command line of the vqhost tool, parsed without touching any file.
#pragma once

#include <string>
#include <vector>

#include "host/GuiOptions.h"
#include "host/Runner.h"

namespace vqhost {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitCannotLoad = 2;
constexpr int kExitAudioDiffers = 3;
constexpr int kExitThreadRule = 5;  // CLAP: the plug-in called a host function on the wrong thread
constexpr int kExitUsage = 64;
constexpr int kExitNoDisplay = 69;  // gui: no X display, or no editor to show
constexpr int kExitNoInput = 66;  // a --midi-file or --load-chunk file cannot be read
constexpr int kExitCannotWrite = 73;  // a --save-chunk or --write-midi file cannot be written

struct CommandLine {
    enum class Command { Help, Info, Run, Gui };
    Command command = Command::Help;
    std::string plugin;
    RunOptions run;  // host options live in run.host for every command
    GuiOptions gui;  // the gui command's own options
    std::string midiFile;  // --midi-file
    std::string loadChunk;  // --load-chunk
    std::string saveChunk;  // --save-chunk
    std::string writeMidi;  // --write-midi

    // args without the program name. False with a message on a usage error.
    static bool Parse(std::vector<std::string> const& args, CommandLine& line, std::string& error);
    static std::string HelpText();
};

}  // namespace vqhost
