// The rules `vqhost` holds a CLAP plug-in to that only show at its end: a
// timer still registered once the plug-in is destroyed fails the command,
// as a rule broken while it runs does.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vqtest::CommandResult;

TEST(HostClapRules, ATimerLeftRegisteredAtDestroyFailsTheCommand)
{
    struct Case {
        char const* fault;
        int exitCode;
        bool reported;
    };
    for (Case c : {Case{"leave", 5, true}, Case{"none", 0, false}}) {
        for (std::vector<std::string> const& args :
             {std::vector<std::string>{"run", VQ_CLAP_TIMER_PROBE_PATH, "--blocks", "2", "--in-place"},
              std::vector<std::string>{"info", VQ_CLAP_TIMER_PROBE_PATH}}) {
            SCOPED_TRACE(std::string(c.fault) + ": " + args[0]);
            std::vector<std::string> argv = {VQ_HOST_TOOL_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            CommandResult const run = vqtest::RunCommand(argv, {{"VQ_TIMER_PROBE", std::string(c.fault)}});
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            EXPECT_EQ(run.err.find("left 1 timers registered at destroy") != std::string::npos, c.reported) << run.err;
        }
    }
}

}  // namespace
