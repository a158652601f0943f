// A press while the CLAP host sleeps: the editor embedded in a host window on
// a private X server, clicked through XTest while nothing processes. The
// plug-in asks the host to process (request_process) and the burst leaves in
// the first block after it, not at the next play. A press leaves the project
// as it was; an option changes it.
#include "ClapSession.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <X11/Xlib.h>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::ClapFrame;
using vqhost::clap::ParamValueEvent;

struct SleepingHost {
    SleepingHost() : frame(156, 172), look(XOpenDisplay(nullptr)), input(look)
    {
        EXPECT_TRUE(frame.Valid());
        EXPECT_TRUE(input.Available());
        EXPECT_TRUE(vqhost::clap::OpenGui(a.instance, frame));
        Pump(300);
    }
    ~SleepingHost()
    {
        vqhost::clap::CloseGui(a.instance);
        XCloseDisplay(look);
    }
    // The host's main loop: its timers, flushes and callbacks.
    void Pump(int ms) { vqhost::clap::Pump(a.instance, &frame, ms); }
    void Click(int x, int y)
    {
        input.MoveTo(frame.Window(), x, y);
        input.Click(1);
        Pump(100);
    }
    void ClickPanic() { Click(80, 90); }
    void ClickSoundsOption() { Click(80, 28); }

    Active a;
    ClapFrame frame;
    Display* look;
    XTestInput input;
};

TEST(ClapWake, APressWhileNotProcessingAsksTheHostToProcessAndLeavesInTheFirstBlock)
{
    SleepingHost s;
    EXPECT_EQ(s.a.instance.ProcessRequests(), 0);
    s.ClickPanic();
    EXPECT_GE(s.a.instance.ProcessRequests(), 1) << "request_process, to wake the plug-in";
    EXPECT_EQ(MidiOf(s.a.Process(InputList())), ExpectedBurst(true, false, true)) << "the first block after it";
    EXPECT_TRUE(s.a.Process(InputList()).empty());
}

TEST(ClapWake, APressWhileDeactivatedLeavesInTheFirstBlockAfterActivation)
{
    SleepingHost s;
    s.a.instance.Deactivate();
    s.ClickPanic();
    EXPECT_GE(s.a.instance.ProcessRequests(), 1);
    ASSERT_TRUE(s.a.instance.Activate(48000.0, 1, 4096));
    EXPECT_EQ(MidiOf(s.a.Process(InputList())), ExpectedBurst(true, false, true));
}

TEST(ClapWake, HostAutomationSwitchingSendOnInAFlushAsksToo)
{
    SleepingHost s;
    InputList option;
    option.Add(ParamValueEvent(0, 1, 1.0));
    s.a.instance.Flush(option);
    EXPECT_EQ(s.a.instance.ProcessRequests(), 0) << "an option alone fires nothing";
    InputList on;
    on.Add(ParamValueEvent(0, 3, 1.0));
    s.a.instance.Flush(on);
    EXPECT_EQ(s.a.instance.ProcessRequests(), 1);
    EXPECT_EQ(MidiOf(s.a.Process(InputList())), ExpectedBurst(true, true, true));
}

TEST(ClapWake, OnlyAnOptionMarksTheProjectChanged)
{
    SleepingHost s;
    s.ClickPanic();
    s.ClickPanic();
    EXPECT_EQ(s.a.instance.DirtyMarks(), 0) << "a press changes no state";
    s.ClickSoundsOption();
    EXPECT_EQ(s.a.instance.DirtyMarks(), 1);
    double value = 0.0;
    EXPECT_TRUE(s.a.instance.GetValue(1, value));
    EXPECT_EQ(value, 1.0);
    s.ClickSoundsOption();
    EXPECT_EQ(s.a.instance.DirtyMarks(), 2);
}

}  // namespace
}  // namespace vqtest
