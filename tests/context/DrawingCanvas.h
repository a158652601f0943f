// A drawing context pointed at a pixmap (or a window) of the test's own X
// server, with the pixels read back as RGB. Shared by the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <set>
#include <utility>

namespace vqtest {

using vorn::gui::context::SDrawDevice;
using vorn::gui::context::SDrawing;
using Rect = SDrawing::Rectangle;
using Pt = SDrawing::Point;
using Points = std::set<std::pair<int, int>>;

// The library's own connection on the test's server, and the shared colour
// table on it, for the whole executable (closed by the process's exit).
inline Display* DrawingDisplay()
{
    static Display* display = [] {
        if (!vorn::gui::LibraryDisplay()) vorn::gui::OpenLibraryDisplay();
        statdata.AddColours();
        return vorn::gui::LibraryDisplay();
    }();
    return display;
}

// Counts the X errors of every connection while it lives.
class XErrorCount {
public:
    XErrorCount() : previous(XSetErrorHandler(Count)) { errors = 0; }
    ~XErrorCount() { XSetErrorHandler(previous); }
    int Errors(Display* display)
    {
        XSync(display, False);
        return errors;
    }

private:
    static int Count(Display*, XErrorEvent*)
    {
        ++errors;
        return 0;
    }
    static inline int errors = 0;
    int (*previous)(Display*, XErrorEvent*);
};

// RGB of a colour integer as it reads back on a 24-bit true-colour screen.
inline unsigned long Rgb(int red, int green, int blue)
{
    return (static_cast<unsigned long>(red) << 16) | (static_cast<unsigned long>(green) << 8) |
        static_cast<unsigned long>(blue);
}

class Canvas {
public:
    // A width x height pixmap of the default depth, cleared to background;
    // the context is made as a control's would be (with globals unless null)
    // and then pointed at the pixmap.
    Canvas(int width, int height, SGlobals* globals, unsigned long background = 0)
        : display(DrawingDisplay()), width(width), height(height)
    {
        int const screen = DefaultScreen(display);
        pixmap =
            XCreatePixmap(display, RootWindow(display, screen), static_cast<unsigned int>(width),
                          static_cast<unsigned int>(height), static_cast<unsigned int>(DefaultDepth(display, screen)));
        device = std::make_unique<SDrawDevice>(pixmap, display);
        drawing = std::make_unique<SDrawing>(nullptr, globals);
        original = drawing->GetDevice();
        drawing->SetDevice(device.get());
        Clear(background);
    }
    ~Canvas()
    {
        drawing->SetDevice(original);
        drawing.reset();
        device.reset();
        XFreePixmap(display, pixmap);
        XSync(display, False);
    }

    // Fills the whole pixmap with pixel, outside the context's graphics context.
    void Clear(unsigned long pixel)
    {
        GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XSetForeground(display, gc, pixel);
        XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        XFreeGC(display, gc);
    }

    RgbImage Read() { return ReadDrawable(display, pixmap, 0, 0, width, height); }

    Display* display;
    int width;
    int height;
    Pixmap pixmap = 0;
    std::unique_ptr<SDrawDevice> device;
    std::unique_ptr<SDrawing> drawing;
    SDrawDevice* original = nullptr;
};

// Every pixel of the box (right and bottom exclusive).
inline Points Area(Rect const& r)
{
    Points points;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x)
            points.insert({x, y});
    }
    return points;
}

// The pixels of image that differ from background.
inline std::set<std::pair<int, int>> Ink(RgbImage const& image, unsigned long background)
{
    std::set<std::pair<int, int>> ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) != background) ink.insert({x, y});
        }
    }
    return ink;
}

// The smallest box (right and bottom exclusive) holding every point; all 0 when empty.
inline Rect Bounds(std::set<std::pair<int, int>> const& points)
{
    if (points.empty()) return Rect{};
    Rect r{points.begin()->first, points.begin()->second, points.begin()->first + 1, points.begin()->second + 1};
    for (auto const& p : points) {
        r.left = std::min(r.left, p.first);
        r.top = std::min(r.top, p.second);
        r.right = std::max(r.right, p.first + 1);
        r.bottom = std::max(r.bottom, p.second + 1);
    }
    return r;
}

}  // namespace vqtest

namespace vorn::math::geom {
// Lets messages and GoogleTest print rectangles.
inline std::ostream& operator<<(std::ostream& out, Rectangle<int, 2> const& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace vorn::math::geom
