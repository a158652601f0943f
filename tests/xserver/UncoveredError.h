// An error on the plug-in's own connection that no trap of its covers, as a
// request somebody forgot to wrap would leave: a map of a window that does
// not exist, queued on that connection (found with FlushInjection) and left
// for the plug-in to send, then waited for through the host's connection, so
// that the plug-in reads the error at its next read of its connection. The
// test never flushes that connection itself: Xlib reads what has arrived at
// every flush, and the error would meet whatever handler the test has.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace vqtest {

inline Atom UncoveredErrorMarker(Display* display) { return XInternAtom(display, "VQ_TEST_UNCOVERED_ERROR", False); }

// Queues the failing request and, behind it, a marker property on the root.
inline void QueueUncoveredError(Display* own, Display* host)
{
    Window const root = DefaultRootWindow(host);
    XDeleteProperty(host, root, UncoveredErrorMarker(host));
    XSync(host, False);
    // An id of the host's that it never used for a window.
    Window const noWindow = XAllocID(host);
    XMapWindow(own, noWindow);
    unsigned char const set = 1;
    // The atom asked through the host's connection: no round trip on ours.
    XChangeProperty(own, DefaultRootWindow(own), UncoveredErrorMarker(host), XA_INTEGER, 8, PropModeReplace, &set, 1);
}

// Once the plug-in has sent them: the server handles a client's requests in
// order, so when the marker shows the error is on its way: then it is read
// already, or soon waits to be read on the plug-in's connection. False when
// the marker does not show within a few seconds.
inline bool WaitForUncoveredError(Display* own, Display* host)
{
    Window const root = DefaultRootWindow(host);
    Atom const marker = UncoveredErrorMarker(host);
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (std::chrono::steady_clock::now() > limit) return false;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(host, root, marker, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data) XFree(data);
        if (type != None) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pollfd readable{ConnectionNumber(own), POLLIN, 0};
    poll(&readable, 1, 500);
    return true;
}

}  // namespace vqtest
