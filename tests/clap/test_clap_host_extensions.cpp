// Hosts that offer less than the plug-in would use: an extension with one of
// its functions null is taken as absent (one line on stderr at init), so that
// nothing calls through it later; a host without timer support (a scanner
// offers no extensions at all) still learns that the gui embeds into X11,
// and is refused at create.
#include "ClapSession.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <X11/Xlib.h>

#include <cctype>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::ClapFrame;
using vqhost::clap::HostIdentity;

struct BrokenCase {
    char const* extension;
    int index;
    char const* function;
};

std::string CaseName(testing::TestParamInfo<BrokenCase> const& info)
{
    std::string name = std::string(info.param.extension) + "_" + info.param.function;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class IncompleteExtension : public ::testing::TestWithParam<BrokenCase> {};

// Init, state save and load, the gui with a click on an option (a change the
// host is told of), an idle pass, destroy: every path that reaches a host
// function, with the one function null.
TEST_P(IncompleteExtension, IsTakenAsAbsentAndSaidOnce)
{
    BrokenCase const c = GetParam();
    HostIdentity identity;
    identity.broken = {{c.extension, c.index}};
    testing::internal::CaptureStderr();
    {
        ClapInstance instance(Library(), std::string(), identity);
        ASSERT_TRUE(instance.Valid());
        ASSERT_TRUE(instance.Activate(48000.0, 1, 4096));
        std::vector<uint8_t> state;
        EXPECT_TRUE(instance.SaveState(state));
        EXPECT_TRUE(instance.LoadState(state));
        bool const timers = std::string(c.extension) != CLAP_EXT_TIMER_SUPPORT;
        ClapFrame frame(156, 172);
        Display* look = XOpenDisplay(nullptr);
        ASSERT_NE(look, nullptr);
        XTestInput input(look);
        EXPECT_EQ(vqhost::clap::OpenGui(instance, frame), timers);
        if (timers) {
            vqhost::clap::Pump(instance, &frame, 150);
            // The "AS" option button: a change of state, which the host is told of.
            input.MoveTo(frame.Window(), 80, 28);
            input.Click(1);
            vqhost::clap::Pump(instance, &frame, 150);
            vqhost::clap::CloseGui(instance);
        }
        XCloseDisplay(look);
        // What the plug-in did without the extension.
        if (std::string(c.extension) == CLAP_EXT_PARAMS) {
            EXPECT_EQ(instance.RescanCount(), 0);
            EXPECT_EQ(instance.FlushRequests(), 0);
        }
        if (std::string(c.extension) == CLAP_EXT_STATE) {
            EXPECT_EQ(instance.DirtyMarks(), 0);
        }
        if (timers && std::string(c.extension) != CLAP_EXT_STATE) {
            EXPECT_EQ(instance.DirtyMarks(), 1) << "the click";
        }
        EXPECT_EQ(instance.TimerCount(), 0);
    }
    std::string const text = testing::internal::GetCapturedStderr();
    std::string const line = std::string("Velvetquench: the host's ") + c.extension + " has no " + c.function +
        "; the plug-in does without that extension\n";
    size_t const at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "once\n" << text;
}

INSTANTIATE_TEST_SUITE_P(EveryHostExtensionUsed, IncompleteExtension,
                         testing::Values(BrokenCase{CLAP_EXT_THREAD_CHECK, 0, "is_main_thread"},
                                         BrokenCase{CLAP_EXT_THREAD_CHECK, 1, "is_audio_thread"},
                                         BrokenCase{CLAP_EXT_PARAMS, 0, "rescan"},
                                         BrokenCase{CLAP_EXT_PARAMS, 1, "clear"},
                                         BrokenCase{CLAP_EXT_PARAMS, 2, "request_flush"},
                                         BrokenCase{CLAP_EXT_STATE, 0, "mark_dirty"},
                                         BrokenCase{CLAP_EXT_TIMER_SUPPORT, 0, "register_timer"},
                                         BrokenCase{CLAP_EXT_TIMER_SUPPORT, 1, "unregister_timer"}),
                         CaseName);

// The complete extensions say nothing.
TEST(HostExtensions, CompleteOnesAreTakenSilently)
{
    testing::internal::CaptureStderr();
    {
        ClapInstance instance(Library());
        ASSERT_TRUE(instance.Valid());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("does without"), std::string::npos);
}

// A host without timer support: the query answers for what the plug-in can
// do; create refuses, with its reason on stderr, and leaves nothing behind.
TEST(HostExtensions, WithoutTimerSupportTheGuiIsRefusedAtCreateNotAtTheQuery)
{
    HostIdentity identity;
    identity.withheld = {CLAP_EXT_TIMER_SUPPORT};
    ClapInstance instance(Library(), std::string(), identity);
    ASSERT_TRUE(instance.Valid());
    clap_plugin_gui_t const* gui = instance.Gui();
    clap_plugin_t const* plugin = instance.Plugin();
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    std::string const text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Velvetquench: the host offers no timer support, which the editor needs; no editor"),
              std::string::npos)
        << text;
    // The host tool's own open stops there too, not at the query.
    ClapFrame frame(156, 172);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vqhost::clap::OpenGui(instance, frame));
    std::string const opened = testing::internal::GetCapturedStderr();
    EXPECT_NE(opened.find("vqhost: gui create failed"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("cannot embed"), std::string::npos) << opened;
    EXPECT_TRUE(instance.Violations().empty());
}

}  // namespace
}  // namespace vqtest
