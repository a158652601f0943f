// A pen: line colour, width and dash.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawPen {
public:
    SDrawPen(int colour, int width, bool dashed) : width(width), dashed(dashed), colour(colour) {}

    int GetWidth() const { return width; }
    bool IsDashed() const { return dashed; }
    int GetColour() const { return colour; }

    // Editor or idle thread, on the device's display: line attributes (round
    // joins, no last point), then the foreground colour.
    void ApplyTo(Display* display, GC gc) const;

private:
    int width;  // 0: the server's thin lines
    bool dashed;
    int colour;
};

}  // namespace vorn::gui::context
