// Text turned by an angle, as a one-bit stipple: the text is rendered
// horizontally into a pixmap, read back once, resampled by the inverse
// rotation into a second bitmap and painted through a stipple, so that only
// the glyphs' own pixels of the target change.
#pragma once

#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawFont;

class SRotatedBitmap {
public:
    using Point = vorn::math::geom::Point<int, 2>;
    using Rectangle = vorn::math::geom::Rectangle<int, 2>;

    // Measures text (length bytes) in font; draws nothing yet. The font must have metrics.
    SRotatedBitmap(Display* display, SDrawFont const* font, char const* text, int length);
    // Frees the stipple if it was not painted.
    ~SRotatedBitmap();
    SRotatedBitmap(SRotatedBitmap const&) = delete;
    SRotatedBitmap& operator=(SRotatedBitmap const&) = delete;

    // Builds the stipple of the text turned angle degrees counter-clockwise
    // (angle in -359 ... 359, not 0), with a margin of one pixel around the
    // text. False, and nothing to paint, when the text measures empty or the
    // read-back fails.
    bool Rotate(int angle);
    // The same for a quarter turn, without margins (text reading upwards).
    bool TurnUpwards();

    // The stipple's size (both odd) once built.
    int Width() const { return columns; }
    int Height() const { return rows; }

    // Paints the stipple into target, aligned by flags in box shifted by
    // offset, with the function, plane mask and colours gc has now.
    void Paint(Drawable target, GC gc, Rectangle box, int flags, Point const& offset);

private:
    // Renders the text at (0, ascent) into a sourceColumns x sourceRows
    // depth-1 pixmap and reads it back into source.
    bool Render();
    // Render, then a cleared destination bitmap of columns x rows; null (and
    // nothing left over) when either fails.
    XImage* Prepare();
    // Fills destination from source by the inverse rotation: any angle in
    // single precision, or a quarter turn (sine and cosine -1, 0 or 1) in
    // whole pixels with the centre offsets of the source.
    void SampleAnyAngle(XImage* destination, int angle, float sine, float cosine);
    void SampleQuarterTurn(XImage* destination, int sine, int cosine, int offsetX, int offsetY);
    // The stipple pixmap from the destination bitmap; frees the render's temporaries.
    bool Finish(XImage* destination);
    void FreeRender();

    Display* display;
    SDrawFont const* font;
    char const* text;
    int length;
    int ascent = 0;
    int descent = 0;
    int textWidth = 0;

    int sourceColumns = 0;
    int sourceRows = 0;
    Pixmap renderPixmap = 0;
    GC renderGc = nullptr;
    XImage* source = nullptr;

    int columns = 0;
    int rows = 0;
    Pixmap stipple = 0;
};

}  // namespace vorn::gui::context
