// A flood of synthetic Expose events from a second client, for two windows of
// the library's own connection in turn, read and dispatched one by one the way
// the editor's idle call does it. Printed per event beside, in the same run,
// the floor (the same events only read, not dispatched) and, for the smaller
// floods, the former handling that took every queued Expose of the window off
// the queue at each one (a scan past the other window's events each time).
// The cost per event must stay flat as the flood grows.
//   build-bench/bench/bench_expose_flood [largest]   (default 80000)
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace vorn::gui;
using Clock = std::chrono::steady_clock;

enum class Handling { ReadOnly, Dispatch, FormerDrain };

// Queues count Expose events, alternately for a and b, on the library's connection.
void Flood(Display* sender, Window a, Window b, int count)
{
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.width = 10;
    event.xexpose.height = 10;
    for (int i = 0; i < count; ++i) {
        Window const target = i % 2 ? b : a;
        event.xexpose.window = target;
        XSendEvent(sender, target, False, ExposureMask, &event);
    }
    XSync(sender, False);
    // Everything the server holds for us is now in Xlib's queue.
    XSync(LibraryDisplay(), False);
}

// Seconds to empty the queue with the given handling.
double Drain(Handling handling)
{
    Display* const display = LibraryDisplay();
    auto const start = Clock::now();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (handling == Handling::Dispatch) SControl::eventProc(&event);
        if (handling == Handling::FormerDrain && event.type == Expose) {
            XEvent queued;
            while (XCheckTypedWindowEvent(display, event.xexpose.window, Expose, &queued)) {}
            SControl::eventProc(&event);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Measure(Display* sender, SWindow& a, SWindow& b, int count, Handling handling)
{
    Flood(sender, a.GetWindow(), b.GetWindow(), count);
    return Drain(handling);
}

}  // namespace

int main(int argc, char** argv)
{
    int const largest = argc > 1 ? std::atoi(argv[1]) : 80000;
    InitThreads();
    if (!OpenLibraryDisplay()) {
        std::fputs("bench_expose_flood: no X display (set DISPLAY)\n", stderr);
        return 1;
    }
    Display* const sender = XOpenDisplay(nullptr);
    if (!sender) {
        std::fputs("bench_expose_flood: cannot open a second connection\n", stderr);
        return 1;
    }
    {
        auto a = std::make_unique<SWindow>(nullptr, nullptr, 1, "a", 0, 0, 0, 100, 60, 0, false);
        auto b = std::make_unique<SWindow>(nullptr, nullptr, 2, "b", 0, 0, 0, 100, 60, 0, false);
        a->Show();
        b->Show();
        XSync(LibraryDisplay(), False);
        Drain(Handling::Dispatch);
        std::printf("%10s %16s %16s %16s\n", "events", "dispatch us/ev", "read-only us/ev", "former us/ev");
        for (int count = 5000; count <= largest; count *= 2) {
            double const floor = Measure(sender, *a, *b, count, Handling::ReadOnly);
            double const now = Measure(sender, *a, *b, count, Handling::Dispatch);
            std::printf("%10d %16.3f %16.3f", count, now / count * 1e6, floor / count * 1e6);
            // The former way grows with the square of the flood: the smaller ones only.
            if (count <= 20000)
                std::printf(" %16.3f", Measure(sender, *a, *b, count, Handling::FormerDrain) / count * 1e6);
            std::printf("\n");
        }
    }
    XCloseDisplay(sender);
    CloseLibraryDisplay();
    return 0;
}
