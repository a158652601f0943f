#include "framework/gui/context/SRotatedBitmap.h"

#include "framework/gui/context/SDrawFont.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The sampling is specified in single precision. Every intermediate result is
// stored in a float variable of its own (the 32-bit build stores them with
// -ffloat-store), so that both architectures round alike and draw the same pixels.

namespace vorn::gui::context {

namespace {

// X sizes travel as 16-bit values.
int const kLargestSide = 32767;
float const kAlmostOne = 0.99999f;
float const kRadiansPerDegree = 0.017453292f;

// Nearest integer, halves going up (exact: a float plus 0.5 is exact in a double).
int Nearest(float value)
{
    double const shifted = static_cast<double>(value) + 0.5;
    int const truncated = static_cast<int>(shifted);
    return truncated > shifted ? truncated - 1 : truncated;
}

int MakeOdd(int value) { return (value & 1) ? value : value + 1; }

int RowBytes(int width) { return ((width - 1) >> 3) + 1; }

// A zero-filled one-bit client bitmap, most significant bit and byte first,
// rows padded to whole bytes; freed (with its memory) by XDestroyImage.
XImage* NewBitmap(int width, int height)
{
    XImage* image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
    if (!image) return nullptr;
    size_t const size = static_cast<size_t>(RowBytes(width)) * static_cast<size_t>(height);
    image->data = static_cast<char*>(std::calloc(size, 1));
    image->width = width;
    image->height = height;
    image->xoffset = 0;
    image->format = XYBitmap;
    image->byte_order = MSBFirst;
    image->bitmap_unit = 8;
    image->bitmap_bit_order = MSBFirst;
    image->bitmap_pad = 8;
    image->depth = 1;
    image->bytes_per_line = RowBytes(width);
    image->bits_per_pixel = 1;
    if (!image->data || !XInitImage(image)) {
        std::free(image->data);
        std::free(image);
        return nullptr;
    }
    return image;
}

bool Bit(XImage const* image, int x, int y)
{
    unsigned char const byte = static_cast<unsigned char>(image->data[y * image->bytes_per_line + (x >> 3)]);
    return byte & (0x80 >> (x & 7));
}

void SetBit(XImage* image, int x, int y)
{
    image->data[y * image->bytes_per_line + (x >> 3)] |= static_cast<char>(0x80 >> (x & 7));
}

// Sine and cosine of a whole-degree angle; exact for quarter turns, where the
// float error of sinf/cosf would otherwise decide ties and shear the text by
// a pixel between its halves.
void SineCosine(int angle, float* sine, float* cosine)
{
    switch (angle) {
    case 90:
        *sine = 1.0f, *cosine = 0.0f;
        return;
    case 180:
        *sine = 0.0f, *cosine = -1.0f;
        return;
    case 270:
        *sine = -1.0f, *cosine = 0.0f;
        return;
    default:
        break;
    }
    float const theta = static_cast<float>(angle) * kRadiansPerDegree;
    *sine = sinf(theta);
    *cosine = cosf(theta);
}

// The destination side: |a| + |b| + 0.99999 + 2, to the nearest, made odd.
int RotatedSide(float a, float b)
{
    float const absA = std::fabs(a);
    float const absB = std::fabs(b);
    float sum = absA + absB;
    sum = sum + kAlmostOne;
    sum = sum + 2.0f;
    return MakeOdd(Nearest(sum));
}

}  // namespace

SRotatedBitmap::SRotatedBitmap(Display* display, SDrawFont const* font, char const* text, int length)
    : display(display), font(font), text(text), length(length)
{
    XFontStruct const* info = font ? font->GetInfo() : nullptr;
    if (!info || !text || length <= 0) return;
    int direction = 0;
    XCharStruct overall{};
    XTextExtents(const_cast<XFontStruct*>(info), text, length, &direction, &ascent, &descent, &overall);
    textWidth = overall.width;
}

SRotatedBitmap::~SRotatedBitmap()
{
    FreeRender();
    if (stipple) XFreePixmap(display, stipple);
}

bool SRotatedBitmap::Render()
{
    if (!display || sourceColumns <= 0 || sourceRows <= 0 || sourceColumns > kLargestSide || sourceRows > kLargestSide)
        return false;
    Window const root = RootWindow(display, DefaultScreen(display));
    renderPixmap = XCreatePixmap(display, root, static_cast<unsigned int>(sourceColumns),
                                 static_cast<unsigned int>(sourceRows), 1);
    XGCValues values{};
    values.background = 0;
    values.font = font->GetInfo()->fid;
    renderGc = XCreateGC(display, renderPixmap, GCBackground | GCFont, &values);
    XSetForeground(display, renderGc, 0);
    XFillRectangle(display, renderPixmap, renderGc, 0, 0, static_cast<unsigned int>(sourceColumns + 1),
                   static_cast<unsigned int>(sourceRows + 1));
    XSetForeground(display, renderGc, 1);
    XDrawString(display, renderPixmap, renderGc, 0, ascent, text, length);
    source = NewBitmap(sourceColumns, sourceRows);
    // The one wait of the whole operation.
    if (!source ||
        !XGetSubImage(display, renderPixmap, 0, 0, static_cast<unsigned int>(sourceColumns),
                      static_cast<unsigned int>(sourceRows), 1, XYPixmap, source, 0, 0))
        return false;
    return true;
}

void SRotatedBitmap::FreeRender()
{
    if (source) XDestroyImage(source);
    source = nullptr;
    if (renderGc) XFreeGC(display, renderGc);
    renderGc = nullptr;
    if (renderPixmap) XFreePixmap(display, renderPixmap);
    renderPixmap = 0;
}

bool SRotatedBitmap::Rotate(int angle)
{
    if (textWidth <= 0 || ascent + descent <= 0) return false;
    // Negative angles as the same turn counter-clockwise, so that the row
    // bounds below (chosen by the half turn the angle lies in) fit them.
    if (angle < 0) angle += 360;
    sourceColumns = textWidth + 2;
    sourceRows = ascent + descent + 2;
    float sine = 0.0f;
    float cosine = 0.0f;
    SineCosine(angle, &sine, &cosine);
    float const ci = static_cast<float>(sourceColumns);
    float const ri = static_cast<float>(sourceRows);
    columns = RotatedSide(ri * sine, ci * cosine);
    rows = RotatedSide(ri * cosine, ci * sine);
    XImage* destination = Prepare();
    if (!destination) return false;

    if (angle % 90 == 0) {
        // Quarter turns map whole pixels to whole pixels: the float sampling
        // below reduces to integer steps (nearest of a half number going up).
        SampleQuarterTurn(destination, static_cast<int>(sine), static_cast<int>(cosine), (sourceColumns + 1) / 2,
                          (sourceRows + 1) / 2);
    } else {
        SampleAnyAngle(destination, angle, sine, cosine);
    }
    return Finish(destination);
}

void SRotatedBitmap::SampleAnyAngle(XImage* destination, int angle, float sine, float cosine)
{
    float const ci = static_cast<float>(sourceColumns);
    float const ri = static_cast<float>(sourceRows);
    float const halfColumns = static_cast<float>(columns) * 0.5f;
    float const halfCi = ci * 0.5f;
    float const halfRi = ri * 0.5f;
    float const yp0 = static_cast<float>(rows) * -0.5f + 0.5f;
    // The columns a row can reach: the rotated source band, with margins.
    float const a = 1.0f / tanf(static_cast<float>(angle) * kRadiansPerDegree);
    float const h = ri / (2.0f * cosine);
    float const low = a * (yp0 - h);
    float const high = a * (yp0 + h);
    float start = halfColumns + (angle < 180 ? low : high) - 2.0f;
    float end = halfColumns + (angle < 180 ? high : low) + 2.0f;
    float const step = a;
    float yp = yp0;
    for (int j = 0; j < rows; ++j) {
        int const i0 = start < 0.0f ? 0 : Nearest(start);
        int const i1 = std::min(columns, Nearest(end));
        float xp = std::max(start, 0.0f) + 0.5f;
        xp = xp - halfColumns;
        float const sy = sine * yp;
        float const cy = cosine * yp;
        float const rowY = halfRi - cy;
        for (int i = i0; i < i1; ++i) {
            float const cx = cosine * xp;
            float sx = cx + sy;
            sx = sx + halfCi;
            float const sxp = sine * xp;
            float const sy2 = rowY + sxp;
            int const xs = Nearest(sx);
            int const ys = Nearest(sy2);
            if (xs >= 0 && xs < sourceColumns && ys >= 0 && ys < sourceRows && Bit(source, xs, ys))
                SetBit(destination, i, rows - 1 - j);
            xp = xp + 1.0f;
        }
        start = start + step;
        end = end + step;
        yp = yp + 1.0f;
    }
}

void SRotatedBitmap::SampleQuarterTurn(XImage* destination, int sine, int cosine, int offsetX, int offsetY)
{
    // Destination pixel (i, row j from the bottom) relative to the centre:
    // xp = i - (columns - 1) / 2, yp = j - (rows - 1) / 2 (both sides are
    // odd); source xs = cosine xp + sine yp + offsetX, ys = offsetY - cosine
    // yp + sine xp.
    int const firstXp = -(columns - 1) / 2;
    for (int j = 0; j < rows; ++j) {
        int const yp = j - (rows - 1) / 2;
        int xs = cosine * firstXp + sine * yp + offsetX;
        int ys = offsetY - cosine * yp + sine * firstXp;
        for (int i = 0; i < columns; ++i, xs += cosine, ys += sine) {
            if (xs >= 0 && xs < sourceColumns && ys >= 0 && ys < sourceRows && Bit(source, xs, ys))
                SetBit(destination, i, rows - 1 - j);
        }
    }
}

bool SRotatedBitmap::TurnUpwards()
{
    int const height = ascent + descent;
    if (textWidth <= 0 || height <= 0) return false;
    sourceColumns = textWidth;
    sourceRows = height;
    columns = MakeOdd(height);
    rows = MakeOdd(textWidth);
    XImage* destination = Prepare();
    if (!destination) return false;
    // The source pixel is the one under the destination pixel's centre
    // (floor of a half number): rounding halves up would drop the first
    // column of an odd-width text and the top row of an odd-height font, as
    // there is no margin.
    SampleQuarterTurn(destination, 1, 0, textWidth / 2, height / 2);
    return Finish(destination);
}

XImage* SRotatedBitmap::Prepare()
{
    XImage* destination = nullptr;
    if (columns <= kLargestSide && rows <= kLargestSide && Render()) destination = NewBitmap(columns, rows);
    if (!destination) FreeRender();
    return destination;
}

bool SRotatedBitmap::Finish(XImage* destination)
{
    Window const root = RootWindow(display, DefaultScreen(display));
    stipple = XCreatePixmap(display, root, static_cast<unsigned int>(columns), static_cast<unsigned int>(rows), 1);
    XPutImage(display, stipple, renderGc, destination, 0, 0, 0, 0, static_cast<unsigned int>(columns),
              static_cast<unsigned int>(rows));
    XDestroyImage(destination);
    FreeRender();
    return true;
}

void SRotatedBitmap::Paint(Drawable target, GC gc, Rectangle box, int flags, Point const& offset)
{
    if (!stipple || !target || !gc) return;
    GC const painter = XCreateGC(display, target, 0, nullptr);
    XCopyGC(display, gc, GCFunction | GCPlaneMask | GCForeground | GCBackground, painter);
    XSetFillStyle(display, painter, FillStippled);
    XSetStipple(display, painter, stipple);
    box.left += offset.x;
    box.right += offset.x;
    box.top += offset.y;
    box.bottom += offset.y;
    int x;
    if (flags & 1) {
        x = box.left;
    } else if (flags & 4) {
        x = box.right - columns;
    } else {
        x = box.left + ((box.right - box.left - columns) >> 1);
    }
    int y;
    if (flags & 2) {
        y = box.top;
    } else if (flags & 8) {
        y = box.bottom - rows;
    } else {
        y = box.top + ((box.bottom - box.top - rows) >> 1);
    }
    XSetTSOrigin(display, painter, x, y);
    XFillRectangle(display, target, painter, x, y, static_cast<unsigned int>(columns), static_cast<unsigned int>(rows));
    XFreeGC(display, painter);
    XFreePixmap(display, stipple);
    stipple = 0;
}

}  // namespace vorn::gui::context
