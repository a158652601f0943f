// The drawing layer in units of one XSync round trip to the same server,
// measured in the same run:
//   - a full paint of a 156 x 172 panel-like scene (background, frame, two
//     rounded areas, four labels, one pixmap copy) into a pixmap, ending
//     with XSync (goal: at most 3: the requests stream, only the sync waits);
//   - DrawRotatedText of a 20-character label at 90 degrees, ending with
//     XSync (goal: at most 5: it reads the rendered text back once).
//   DISPLAY=:N build-bench/bench/bench_drawing [samples]   (default 2000)
#include "editor/Images.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include "bench/XRoundTrip.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vorn::gui::context::SDrawBitmap;
using vorn::gui::context::SDrawDevice;
using vorn::gui::context::SDrawing;
using vorn::gui::context::SDrawMemoryDevice;
using Rect = SDrawing::Rectangle;
using Pt = SDrawing::Point;

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Median seconds of work() followed by XSync.
double Measure(Display* display, int samples, std::function<void()> const& work)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        Clock::time_point const start = Clock::now();
        work();
        XSync(display, False);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(times);
}

// The panel's layout in miniature: background, frame, an option area and a
// panic area with rounded corners, four labels and the title strip copied in.
void PaintScene(SDrawing* drawing, SDrawMemoryDevice* strip)
{
    Rect const whole{0, 0, 156, 172};
    drawing->SetBackgroundColour(statdata.GetColour(24));
    drawing->DrawBackground(whole, false);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(20)));
    drawing->DrawRect(whole);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(5)));
    drawing->SetBrush(statdata.FindBrush(statdata.GetColour(5)));
    drawing->FillRoundedRect(Rect{16, 8, 140, 70}, 6, 6);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(0)));
    drawing->DrawRoundedRect(Rect{16, 8, 140, 70}, 6, 6);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(6)));
    drawing->SetBrush(statdata.FindBrush(statdata.GetColour(6)));
    drawing->FillRoundedRect(Rect{16, 78, 140, 148}, 6, 6);
    drawing->SetPen(statdata.FindPen(statdata.GetColour(1)));
    drawing->DrawRoundedRect(Rect{16, 78, 140, 148}, 6, 6);
    drawing->SetFont(statdata.FindFont(8));
    drawing->SetTextColour(statdata.GetColour(0), false);
    drawing->DrawLabel("AN", Rect{20, 12, 60, 30}, 0, Pt{});
    drawing->DrawLabel("AS", Rect{60, 12, 100, 30}, 0, Pt{});
    drawing->DrawLabel("PB", Rect{100, 12, 140, 30}, 0, Pt{});
    drawing->DrawLabel("P A N I C", Rect{16, 78, 140, 148}, 0, Pt{});
    drawing->DrawMemory(strip, 2, 20, 0, 0, 12, 121);
}

}  // namespace

int main(int argc, char** argv)
{
    vorn::gui::InitThreads();
    if (!vorn::gui::OpenLibraryDisplay()) return 1;
    int const samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    Display* display = vorn::gui::LibraryDisplay();
    StaticData().AddColours();
    int const screen = DefaultScreen(display);

    SGlobals globals;
    Pixmap target = XCreatePixmap(display, RootWindow(display, screen), 156, 172,
                                  static_cast<unsigned int>(DefaultDepth(display, screen)));
    SDrawDevice device(target, display);
    SDrawing drawing(nullptr, &globals);
    SDrawDevice* original = drawing.GetDevice();
    drawing.SetDevice(&device);
    SDrawBitmap logo(vorn::images::text_logo, 12, 121, false, display);
    SDrawMemoryDevice strip(&device, &logo);
    // Fonts, pens and brushes are made once, as the panel's first paint does.
    PaintScene(&drawing, &strip);
    XSync(display, False);

    double const before = vqbench::RoundTripSeconds(display);
    double const scene = Measure(display, samples, [&] { PaintScene(&drawing, &strip); });
    drawing.SetFont(statdata.FindFont(10));
    drawing.SetTextColour(statdata.GetColour(1), false);
    double const rotated = Measure(display, samples, [&] {
        drawing.DrawRotatedText("Velvetquench panic 1", Rect{0, 0, 40, 172}, 90, 0, Pt{});
    });
    double const after = vqbench::RoundTripSeconds(display);
    double const unit = (before + after) / 2;

    std::printf("Drawing layer, %d samples each, medians\n", samples);
    std::printf("  XSync round trip            %.1f us (before %.1f, after %.1f)\n", unit * 1e6, before * 1e6,
                after * 1e6);
    std::printf("  panel scene into a pixmap   %.1f us = %.2f round trips   (goal: at most 3)\n", scene * 1e6,
                scene / unit);
    std::printf("  rotated 20-character label  %.1f us = %.2f round trips   (goal: at most 5)\n", rotated * 1e6,
                rotated / unit);

    drawing.SetDevice(original);
    XFreePixmap(display, target);
    XSync(display, False);
    return 0;
}
