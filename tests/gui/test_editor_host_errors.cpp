// The editor host's X error handler in a chain that leads back to it: a
// handler installed before it passes errors on to whatever handler is current
// (here the host's own). An error the host does not trap must then go round
// once and stop, not recurse until the stack is gone. Its own executable:
// the host installs its handler once per process.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "host/EditorHost.h"
#include "tests/xserver/XvfbServer.h"

#include <X11/Xlib.h>

#include <atomic>

VQ_PRIVATE_X_SERVER();

namespace {

XErrorHandler current = nullptr;
std::atomic<int> calls{0};

// Passes every error to the handler installed after it.
int PassOn(Display* display, XErrorEvent* error)
{
    if (++calls > 50) return 0;  // a loop ends here instead of in a stack overflow
    return current ? current(display, error) : 0;
}

TEST(EditorHostErrors, AHandlerChainLeadingBackRunsOnce)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(PassOn);
    {
        vqhost::EditorHost host(vqhost::EditorStyle::Child, 100, 100);
        ASSERT_TRUE(host.Valid());
        current = XSetErrorHandler(nullptr);
        XSetErrorHandler(current);
        // An untrapped error on a connection of another client.
        XDestroyWindow(display, 0x1FFFFFF);
        XSync(display, False);
        EXPECT_EQ(calls.load(), 1) << "the chain went round more than once";
    }
    XCloseDisplay(display);
}

}  // namespace
