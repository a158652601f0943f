// A brush: a fill colour (and, unused here, a pattern bitmap it owns).
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawBitmap;

class SDrawBrush {
public:
    enum { STYLE_SOLID = -1 };

    // Takes the bitmap, if any; alternate colour 0.
    SDrawBrush(int colour, int style, SDrawBitmap* bitmap);
    ~SDrawBrush();
    SDrawBrush(SDrawBrush const&) = delete;
    SDrawBrush& operator=(SDrawBrush const&) = delete;

    // The colour for a solid brush, the alternate colour otherwise: every use
    // of a brush goes through it.
    int GetEffectiveColour() const { return style == STYLE_SOLID ? colour : alternateColour; }
    int GetColour() const { return colour; }
    int GetStyle() const { return style; }
    int GetAlternateColour() const { return alternateColour; }
    SDrawBitmap* GetBitmap() const { return bitmap; }

    // Editor or idle thread, on the device's display: the effective colour as foreground.
    void ApplyTo(Display* display, GC gc) const;

private:
    SDrawBitmap* bitmap;
    int style;
    int colour;
    int alternateColour;
};

}  // namespace vorn::gui::context
