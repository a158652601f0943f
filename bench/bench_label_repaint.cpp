// A full repaint of a three-line label (rounded body, outline, text), ending
// with an XSync so that the server has drawn it, in units of one XSync round
// trip to the same server measured in the same run.
//   DISPLAY=:N build-bench/bench/bench_label_repaint [samples]   (default 2000)
#include "editor/SGlobals.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SLabel.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include "bench/XRoundTrip.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy because nth_element reorders the values. The list must not be empty; main's
// minimum of 10 samples sees to that.
double Median(std::vector<double> values)
{
    // Only the middle element has to land in its sorted place, so a full sort is not needed. With
    // an even count this is the upper of the two middle values: for 2000 samples, index 1000.
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    vorn::gui::InitThreads();
    if (!vorn::gui::OpenLibraryDisplay()) return 1;
    // atoi gives 0 for text that is not a number, which the lower bound turns into 10 samples.
    int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    Display* display = vorn::gui::LibraryDisplay();
    StaticData().AddColours();

    SGlobals globals;
    auto* panel = new vorn::gui::SWindow(&globals, nullptr, 1, "panel", 0, 0, 0, 156, 172, 0, false);
    auto* label = new vorn::gui::SLabel<false>(
        &globals, panel, 2, "label", vorn::gui::STYLE_ROUNDED | vorn::gui::STYLE_OUTLINE, 20, 20, 110, 60, 0, false);
    panel->Add(label);
    label->SetColours(statdata.GetColour(6), statdata.GetColour(1), statdata.GetColour(5), statdata.GetColour(0),
                      statdata.GetColour(0), statdata.GetColour(0), statdata.GetColour(0));
    label->SetLabel("Option:\nAll Notes Off\nthird line", statdata.FindFont(8), 0);
    label->SetLabelColours(statdata.GetColour(0), statdata.GetColour(19));
    panel->Show();
    label->Show();
    // Waits until the server has handled the set-up requests, so that they are not charged to the
    // first round-trip measurement.
    XSync(display, False);

    double const before = vqbench::RoundTripSeconds(display);
    vorn::gui::SControl::Rect const whole = label->GetClient();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        Clock::time_point const start = Clock::now();
        label->Draw(whole);
        // Without this wait only the queuing of requests would be timed. Each sample therefore
        // contains one round trip of its own.
        XSync(display, False);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    double const after = vqbench::RoundTripSeconds(display);
    // Averaging the readings from both ends evens out drift during the run. With 40 us before and
    // 60 us after, the unit is 50 us, and a 120 us median prints as 2.40 round trips.
    double const unit = (before + after) / 2;
    double const median = Median(times);
    std::printf("Full repaint of a three-line rounded label ending with XSync, %d samples\n", samples);
    std::printf("  XSync round trip  %.1f us (before %.1f, after %.1f)\n", unit * 1e6, before * 1e6, after * 1e6);
    std::printf("  median            %.1f us = %.2f round trips   (goal: at most 3)\n", median * 1e6, median / unit);
    // Must come before main returns, since globals, whose address the panel was given, is a local.
    delete panel;
    XSync(display, False);
    return 0;
}
