// Opening a display without waiting for a server that never answers: every
// form of display name Xlib takes is looked up where Xlib looks, a silent
// server gives no connection, and every other case is XOpenDisplay's own.
#include "SilentServer.h"
#include "XvfbServer.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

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

// Without a server the library's own connection is tried again at each
// editor open, while a message box on another thread reads the name it tried.
TEST(DisplayProbe, TheNameTriedLastIsReadWholeWhileItChanges)
{
    ASSERT_EQ(vorn::gui::LibraryDisplay(), nullptr) << "this test process opens no library connection";
    char const* const names[] = {":9997", ":9998.0"};
    std::atomic<bool> done{false};
    std::thread opener([&] {
        for (int i = 0; i < 200; ++i)
            EXPECT_FALSE(vorn::gui::OpenLibraryDisplay(names[i % 2]));
        done = true;
    });
    int reads = 0;
    while (!done) {
        std::string const name = vorn::gui::LibraryDisplayName();
        EXPECT_TRUE(name.empty() || name == names[0] || name == names[1]) << name;
        ++reads;
    }
    opener.join();
    EXPECT_EQ(vorn::gui::LibraryDisplayName(), names[1]);
    EXPECT_GT(reads, 0);
}

}  // namespace
