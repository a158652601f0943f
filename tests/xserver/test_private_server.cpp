// A test's private X server lets in only this process and the programs it
// starts: a program that still has the display's number in DISPLAY (from a
// server that stopped; numbers are used again at once) would join it, and
// its windows, colours and resources would count in the test's census.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "XvfbServer.h"

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

namespace {

// XOpenDisplay with XAUTHORITY set to another file for the call (null: unset).
Display* OpenWithCookies(std::string const& name, char const* cookies)
{
    char const* const ours = std::getenv("XAUTHORITY");
    std::string const kept = ours ? ours : "";
    if (cookies) {
        setenv("XAUTHORITY", cookies, 1);
    } else {
        unsetenv("XAUTHORITY");
    }
    Display* const display = XOpenDisplay(name.c_str());
    if (ours) {
        setenv("XAUTHORITY", kept.c_str(), 1);
    } else {
        unsetenv("XAUTHORITY");
    }
    return display;
}

TEST(PrivateServer, LetsInOnlyClientsWithTheProcesssCookie)
{
    vqtest::XvfbServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_NE(std::getenv("XAUTHORITY"), nullptr) << "the programs this process starts get the cookie";

    Display* const ours = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(ours, nullptr);
    XCloseDisplay(ours);

    for (char const* cookies : {static_cast<char const*>(nullptr), "/dev/null"}) {
        SCOPED_TRACE(cookies ? cookies : "no XAUTHORITY");
        Display* const stranger = OpenWithCookies(server.Name(), cookies);
        EXPECT_EQ(stranger, nullptr) << "a program without the cookie joined the server";
        if (stranger) XCloseDisplay(stranger);
    }

    // A second server of the process takes the same cookie.
    vqtest::XvfbServer second;
    ASSERT_TRUE(second.Running());
    Display* const both = XOpenDisplay(second.Name().c_str());
    EXPECT_NE(both, nullptr);
    if (both) XCloseDisplay(both);
}

}  // namespace
