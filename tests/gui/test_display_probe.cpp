// Opening a display without waiting for a server that never answers: every
// form of display name Xlib takes is looked up where Xlib looks, a silent
// server gives no connection, and every other case is XOpenDisplay's own.
#include "SilentServer.h"
#include "XvfbServer.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace {

// Short, so that the silent cases take little time; a real server answers
// within microseconds.
constexpr int kWaitMs = 300;

TEST(DisplayProbe, EachFormOfNameFindsItsServer)
{
    vqtest::XvfbServer real;
    ASSERT_TRUE(real.Running());
    vqtest::SilentServer silentLocal;
    vqtest::SilentServer silentTcp(vqtest::SilentServer::TCP);
    ASSERT_FALSE(silentLocal.Name().empty());
    ASSERT_FALSE(silentTcp.Name().empty());
    std::string const number = real.Name().substr(1);
    std::string const silentNumber = silentLocal.Name().substr(1);

    struct Case {
        std::string name;
        bool opens;
    };
    Case const cases[] = {
        {real.Name(), true},
        {real.Name() + ".0", true},
        {"unix:" + number, true},
        {"unix/:" + number, true},
        {silentLocal.Name(), false},
        {silentLocal.Name() + ".0", false},
        {"unix:" + silentNumber, false},
        {silentTcp.Name(), false},
        {"tcp/" + silentTcp.Name(), false},
        {vqtest::UnusedDisplayName(), false},
        {"no-display-here", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        Display* display = vorn::gui::OpenDisplayUnlessHung(c.name.c_str(), kWaitMs);
        EXPECT_EQ(display != nullptr, c.opens);
        if (display) XCloseDisplay(display);
    }
    EXPECT_GT(silentLocal.Accepted(), 0);
    EXPECT_GT(silentTcp.Accepted(), 0);
}

}  // namespace
