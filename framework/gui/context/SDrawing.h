// The drawing context of one control: its drawing target, its colour scheme,
// the selected font and brush, and immediate-mode primitives that draw
// straight into the target (no back buffer, no clip of its own).
//
// Rectangles are left, top, right, bottom with right and bottom exclusive.
// Colours are colour integers (SCOL). Every X request goes to the display of
// the current device. A context is used by the thread that paints its
// control; it takes no lock of its own.
#pragma once

#include "framework/data/datastring.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"
#include "framework/threading/SMutexID.h"

#include <X11/Xlib.h>

namespace vorn::gui {
class SControlGlobals;
class SControl;
}  // namespace vorn::gui

namespace vorn::gui::context {

class SDrawDevice;
class SDrawPen;
class SDrawBrush;
class SDrawFont;
class SDrawBitmap;
class SDrawBitmapMask;
class SDrawImage;
class SDrawPath;

// Alignment flags of text in a box; 0 centres in both directions. When both
// bits of a direction are set, left and top win.
enum SAlignment { ALIGN_CENTRE = 0, ALIGN_LEFT = 1, ALIGN_TOP = 2, ALIGN_RIGHT = 4, ALIGN_BOTTOM = 8 };

class SDrawing {
public:
    using Point = vorn::math::geom::Point<int, 2>;
    using Rectangle = vorn::math::geom::Rectangle<int, 2>;
    using String = vorn::data::datastring<32, char>;

    // Unbound: no device, control, globals, font or brush; logic code 15.
    SDrawing();
    // A device with a fresh graphics context for the control's window, on
    // the control's display (none without a window); the default colours.
    SDrawing(SControl* control, SControlGlobals* globals);
    // Deletes the current device.
    virtual ~SDrawing();
    SDrawing(SDrawing const&) = delete;
    SDrawing& operator=(SDrawing const&) = delete;

    // --- binding -------------------------------------------------------------
    virtual SDrawDevice* GetDevice();
    // Replaces the pointer without deleting the previous device: the caller
    // keeps it and puts it back.
    virtual void SetDevice(SDrawDevice* device);
    // Deletes the current device and makes a new one for the control's window.
    virtual void InitDrawing(SControl* control, SDrawing* unused);
    // Deletes the device.
    virtual void CleanDrawing();

    // --- colour state (no X request unless said) -----------------------------
    virtual void SetColours(int background, int activeBackground, int parentBackground, int foreground,
                            int activeForeground, int text, int activeText);
    virtual void SetBackgroundColour(bool active);
    virtual void SetBackgroundColour(int colour);
    virtual void SetBackground(int colour, bool active);
    virtual void SetBackgroundMode(bool mode);
    virtual int GetBackgroundColour();
    virtual int GetParentBackgroundColour();
    // Selects the active or normal foreground and sets it as the X foreground.
    virtual void SetForegroundColour(bool active);
    virtual int GetForegroundColour();
    virtual int GetFrameColour(bool enabled, bool active);
    virtual void SetFrameColour(int frame, int activeFrame, int disabledFrame);

    // --- raster state --------------------------------------------------------
    // X fill rule (EvenOddRule 0, WindingRule 1).
    virtual void SetFillMode(int mode);
    virtual int GetFillMode();
    // X fill style (FillSolid 0 ... FillOpaqueStippled 3).
    virtual void SetFillStyle(int style);
    virtual int GetFillStyle();
    // Raster operation by code: 0 clear, 1 xor, 2 invert, 3 orReverse,
    // 4 andReverse, 5 and, 6 or, 7 andInverted, 8 noop, 9 nor, 10 equiv,
    // 11 copyInverted, 12 orInverted, 13 nand, 14 set, anything else copy.
    virtual void SetLogic(int code);

    // Fills r with the (parent) background through the shared pen and brush
    // of that colour; nothing without globals.
    virtual void DrawBackground(Rectangle const& r, bool parent);

    // --- primitives (x1, y1, x2, y2: left, top, right, bottom) ---------------
    virtual void DrawPoint(int x, int y);
    virtual void DrawPoint(Point const& p);
    virtual void DrawLine(int x1, int y1, int x2, int y2);
    virtual void DrawLine(Point const& from, Point const& to);
    // The outline on the pixels x1 ... x2 - 1 and y1 ... y2 - 1; nothing for
    // an empty or negative size.
    virtual void DrawRect(int x1, int y1, int x2, int y2);
    virtual void DrawRect(Point const& topLeft, Point const& bottomRight);
    virtual void DrawRect(Rectangle const& r);
    virtual void DrawRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight);
    virtual void DrawRoundedRect(Point const& topLeft, Point const& bottomRight, int ellipseWidth, int ellipseHeight);
    virtual void DrawRoundedRect(Rectangle const& r, int ellipseWidth, int ellipseHeight);

    // --- text ----------------------------------------------------------------
    // y is the top of the text line: the baseline is y + ascent.
    virtual void DrawText(char const* text, int x, int y);
    virtual void DrawText(char const* text, Point const& p);
    virtual void DrawText(String const& text, int x, int y);
    virtual void DrawText(String const& text, Point const& p);
    // One line aligned in r shifted by offset (flags: SAlignment).
    virtual void DrawLabel(char const* text, Rectangle r, int flags, Point const& offset);
    virtual void DrawLabel(String const& text, Rectangle r, int flags, Point const& offset);
    // Fills r with colour, then the text centred in r shifted by offset, in
    // the normal text colour.
    virtual void DrawLabelRect(char const* text, Rectangle const& r, int colour, Point const& offset);
    virtual void DrawLabelRect(String const& text, Rectangle const& r, int colour, Point const& offset);
    // Text turned angle degrees counter-clockwise, aligned in box shifted by
    // offset; only the glyphs' pixels are touched.
    virtual void DrawRotatedText(char const* text, Rectangle box, int angle, int flags, Point const& offset);
    virtual void DrawRotatedText(String const& text, Rectangle box, int angle, int flags, Point const& offset);
    // Text reading upwards (a quarter turn counter-clockwise). The first int,
    // the bools and the last pointer have no effect.
    virtual void DrawVerticalLabel(char const* text, Rectangle box, int unused, int flags, Point const& offset,
                                   bool unused1, bool unused2, char const* unused3);
    virtual void DrawVerticalLabel(String const& text, Rectangle box, int unused, int flags, Point const& offset,
                                   bool unused1, bool unused2, char const* unused3);

    // --- pixel digits --------------------------------------------------------
    // A digit 0 ... 9 from line segments in the 5 x 7 cell at (x + 1, y + 3);
    // any other value draws nothing.
    virtual void DrawPixelNumber(int x, int y, int digit);
    virtual void DrawPixelNumber(Point const& p, int digit);
    // These draw nothing.
    virtual void DrawVerticalPixelNumber(int x, int y, int digit, bool flag);
    virtual void DrawVerticalPixelNumber(Point const& p, int digit, bool flag);
    virtual void DrawPixelLabel(char const* text, Point const& p);
    virtual void DrawVerticalPixelLabel(char const* text, Point const& p);

    // --- arcs and polygons (angles in whole degrees, counter-clockwise from
    // three o'clock) ---------------------------------------------------------
    virtual void DrawEllipse(int x1, int y1, int x2, int y2);
    virtual void DrawChord(int x1, int y1, int x2, int y2, int start, int extent);
    virtual void DrawPie(int x1, int y1, int x2, int y2, int start, int extent);
    // These draw nothing.
    virtual void DrawArc(int x1, int y1, int x2, int y2, int start, int extent);
    virtual void DrawBezier(Point const* points, int count);
    // An open polyline; nothing for fewer than 2 points.
    virtual void DrawPoly(Point const* points, int count);

    // --- fills ---------------------------------------------------------------
    // Exactly (x2 - x1) x (y2 - y1) pixels; nothing for a negative size.
    virtual void FillRect(int x1, int y1, int x2, int y2);
    virtual void FillRect(Point const& topLeft, Point const& bottomRight);
    virtual void FillRect(Rectangle const& r);
    virtual void FillRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight);
    virtual void FillRoundedRect(Point const& topLeft, Point const& bottomRight, int ellipseWidth, int ellipseHeight);
    virtual void FillRoundedRect(Rectangle const& r, int ellipseWidth, int ellipseHeight);
    virtual void FillEllipse(int x1, int y1, int x2, int y2);
    virtual void FillChord(int x1, int y1, int x2, int y2, int start, int extent);
    virtual void FillPie(int x1, int y1, int x2, int y2, int start, int extent);
    // A non-convex polygon; nothing for fewer than 2 points.
    virtual void FillPoly(Point const* points, int count);

    // --- paths (no effect) ---------------------------------------------------
    virtual void PathStart();
    virtual void PathStroke(SDrawPath* path);
    virtual void PathFill(SDrawPath* path);
    virtual void PathStrokeFill(SDrawPath* path);
    virtual void PathEnd();

    // --- bitmaps, memory copies, client images -------------------------------
    // No effect.
    virtual void DrawBitmap(SDrawBitmap* bitmap, int x1, int y1, int x2, int y2, bool flag, SDrawBitmapMask* mask);
    virtual void DrawBitmap(SDrawBitmap* bitmap, Rectangle const& r, bool flag, SDrawBitmapMask* mask);
    // Copies (left, top) - (right, bottom) of source's drawable to (x, y) with
    // the source's graphics context; nothing without a source. The forms with
    // trailing extra arguments do the same and ignore them.
    virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom);
    virtual void DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle);
    virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom,
                            unsigned char unused);
    virtual void DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle,
                            unsigned char unused);
    virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom, int unused,
                            SDrawBitmapMask* mask);
    virtual void DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle, int unused,
                            SDrawBitmapMask* mask);
    // Puts the part source of the image at destination's top-left corner
    // (the part is clipped to the image).
    virtual void DrawImage(SDrawImage* image, Rectangle const& source, Rectangle const& destination);

    // --- resources and text colours (not virtual) ----------------------------
    // Applies the pen (line width, dash, colour); not stored; null changes nothing.
    void SetPen(SDrawPen* pen);
    // Stores the brush (null too); a brush sets the X foreground to its effective colour.
    void SetBrush(SDrawBrush* brush);
    // Stores the font (null too) and selects it when it has metrics.
    void SetFont(SDrawFont* font);
    SDrawFont* GetFont() const { return font; }
    SDrawBrush* GetBrush() const { return brush; }
    int GetTextColour(bool active) const { return active ? activeTextColour : normalTextColour; }
    // Stores the text colour and sets it as the X foreground at once.
    void SetTextColour(int colour, bool active);

    SControl* GetControl() const { return control; }
    SControlGlobals* GetGlobals() const { return globals; }
    int GetLogic() const { return logicCode; }
    vorn::threading::SMutexID* GetLock() { return &lock; }

    // Measures one line: the overall width, and the font's ascent plus
    // descent; either pointer may be null. Empty or null text, a null font
    // or a font without metrics measure 0 x 0.
    static void GetTextDimensions(char const* text, int* width, int* height, SDrawFont* font);

private:
    // The current device's display, graphics context and drawable, or false
    // when one of them is missing.
    bool Target(Display** display, GC* gc, Drawable* drawable);
    void SetXForeground(int colour);
    void SetArcMode(int mode);
    void Arc(int x1, int y1, int x2, int y2, int start, int extent, int mode, bool fill);
    void Poly(Point const* points, int count, bool fill);
    void MakeDefaultColours();

    SDrawDevice* device = nullptr;
    SControl* control = nullptr;
    SControlGlobals* globals = nullptr;
    SDrawFont* font = nullptr;
    SDrawBrush* brush = nullptr;
    vorn::threading::SMutexID lock;
    int backgroundColour = 0;
    int parentBackgroundColour = 0;
    int activeBackgroundColour = 0;
    int normalBackgroundColour = 0;
    int foregroundColour = 0;
    int activeForegroundColour = 0;
    int normalForegroundColour = 0;
    int normalTextColour = 0;
    int activeTextColour = 0;
    int frameColour = 0;
    int disabledFrameColour = 0;
    int activeFrameColour = 0;
    int fillMode = 0;
    int previousFillMode = 0;
    int fillStyle = 0;
    int logicCode = 15;
};

}  // namespace vorn::gui::context
