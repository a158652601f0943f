// A button's full repaint in its pressed look and the message box's
// call-to-painted time, as multiples of one XSync round trip measured in the
// same run. Needs DISPLAY. Prints one line per figure.
#include "XRoundTrip.h"

#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SInfoBox.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "framework/gui/windows/SWindow.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Needs at least one sample, and takes the upper of the middle two when the count is even.
double Median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// Times each step from call to return, so a step has to wait for its own painting; otherwise only
// the queuing of requests would be measured.
double MedianSeconds(int samples, std::function<void()> const& step)
{
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        auto const start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(times);
}

// The goal is only printed beside the figure, not enforced. A step of 150 us on a 50 us round trip
// shows as 3.00.
void Report(char const* what, double seconds, double roundTrip, double goal)
{
    std::printf("%-44s %9.1f us  %6.2f round trips  (goal <= %g)\n", what, seconds * 1e6, seconds / roundTrip, goal);
}

// Dispatches events until the button's Expose has been painted.
void PaintFromRequest(Display* x, vorn::gui::SButton<false>* button)
{
    button->Refresh();
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        // Other events are dispatched too, but only an Expose for the button's own window ends the
        // loop. XNextEvent blocks, so the loop relies on Refresh leading to one.
        bool const done = event.type == Expose && event.xexpose.window == button->GetWindow();
        vorn::gui::SControl::eventProc(&event);
        if (done) break;
    }
    // Painting requests may still be buffered or unprocessed; this waits until the server has
    // handled them.
    XSync(x, False);
}

void BenchButton(Display* x, double roundTrip)
{
    vorn::gui::SThreadDisplay scope(x);
    SGlobals globals;
    vorn::gui::context::SDrawFont font(10, true, false, false, nullptr);
    auto* panel = new vorn::gui::SWindow(&globals, nullptr, 1, "panel", 0, 0, 0, 200, 100, 0, false);
    auto* button = new vorn::gui::SButton<false>(&globals, panel, 2, "button", vorn::gui::STYLE_ROUNDED, 20, 20, 130,
                                                 40, static_cast<int>(panel->GetWindow()), false);
    panel->Add(button);
    button->SetColours(0x400000, 0xFFFF00, 0x202020, 0xFFFFFF, 0, 0xFFFFFF, 0);
    button->SetLabel("P A N I C", &font, 0);
    button->SetLabelColours(0xFFFFFF, 0x808080);
    button->Show();
    panel->Show();
    XSync(x, False);
    // Clears what creating and showing the windows has queued, so that an old Expose is not taken
    // for the answer to the first timed Refresh.
    while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
        vorn::gui::SControl::eventProc(&event);
    }
    button->SetValue(1, false);
    // One untimed paint in the pressed look, which keeps first-use costs out of the samples.
    PaintFromRequest(x, button);
    // The button's full 130 by 40 area, in its own coordinates; keep it in step with the size
    // given to the constructor.
    vorn::gui::SControl::Rect const whole{0, 0, 130, 40};
    // Calls Draw directly, so the figure leaves out the event queue; the next one adds the way
    // from Refresh through the Expose.
    Report("button, pressed look: Draw + XSync",
           MedianSeconds(500,
                         [&] {
                             button->Draw(whole);
                             XSync(x, False);
                         }),
           roundTrip, 3);
    Report("button, pressed look: Refresh to painted", MedianSeconds(500, [&] { PaintFromRequest(x, button); }),
           roundTrip, 3);
    // The windows go while the font, the globals and the display scope declared above still exist.
    delete panel;
    XSync(x, False);
}

void BenchMessageBox(double roundTrip)
{
    vorn::gui::SInfoBox& box = vorn::gui::SInfoBox::Instance();
    char const* texts[2] = {"Failed to load plugin\n(Reason: Host not supported (Usine))",
                            "Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)"};
    // The clock starts after Instance has returned, so this figure covers Show and the wait for
    // painting but not that call.
    auto const start = Clock::now();
    box.WaitPainted(box.Show(texts[0], "Velvetquench"), 10000);
    double const first = std::chrono::duration<double>(Clock::now() - start).count();
    Report("SInfo, first call (connection, box) to painted", first, roundTrip, 10);
    int k = 0;
    Report("SInfo, later call to painted",
           MedianSeconds(200,
                         [&] {
                             // The first call showed texts[0], so k goes 1, 0, 1 and so on, and
                             // each call shows a different text from the one before it.
                             k = 1 - k;
                             box.WaitPainted(box.Show(texts[k], "Velvetquench"), 10000);
                         }),
           roundTrip, 10);
    box.Stop();
}

}  // namespace

int main()
{
    // Stays ahead of XOpenDisplay, since Xlib's thread support has to be set up before other Xlib
    // calls.
    vorn::gui::InitThreads();
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fputs("bench_button_message_box: no X display (set DISPLAY)\n", stderr);
        return 1;
    }
    // Measured once, before any window exists, and used as the divisor for both benchmarks.
    double const roundTrip = vqbench::RoundTripSeconds(x);
    std::printf("one XSync round trip: %.1f us\n", roundTrip * 1e6);
    BenchButton(x, roundTrip);
    BenchMessageBox(roundTrip);
    XCloseDisplay(x);
    return 0;
}
