/*
 * Turns drawing calls into Xlib requests on whichever device is current. Overloads that take
 * points, rectangles or strings forward to a form with plain coordinates and characters, which
 * asks Target for display, graphics context and drawable and draws nothing when one is missing.
 * Pen, brush, text and foreground colours all end up in the single X foreground of that graphics
 * context, so the last one set wins and has to be set right before the shape it is meant for. A
 * device brings its own graphics context, so raster settings do not follow this object from one
 * device to the next.
 */
#include "framework/gui/context/SDrawing.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawBrush.h"
#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawImage.h"
#include "framework/gui/context/SDrawPen.h"
#include "framework/gui/context/SRotatedBitmap.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SControl.h"

#include <X11/Xmu/Drawing.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace vorn::gui::context {

namespace {

// Entries of the shared colour table with the RGB of the context defaults.
int const kTableWhite = 0;
int const kTableBlack = 20;
int const kTableDisabledFrame = 23;
// X measures arc angles in 64ths of a degree, so a full turn is 23040.
int const kFullCircle = 360 * 64;

// Goes through unsigned int so that a negative colour integer is not sign-extended where long has
// 64 bits: -1 becomes 0xFFFFFFFF, not a value with all 64 bits set.
unsigned long Pixel(int colour) { return static_cast<unsigned long>(static_cast<unsigned int>(colour)); }

// The table's entry when the table is filled, else a fresh allocation on display.
int TableColour(int k, int red, int green, int blue, Display* display)
{
    // The count is tested first so that no entry is read before the shared table is complete.
    if (statdata.colours.Count() == SStaticData::COLOUR_COUNT) return statdata.GetColour(k);
    return SCOL(red, green, blue, display);
}

int LogicFunction(int code)
{
    // Indexed by the logic code: 1 gives GXxor, 14 gives GXset. The order is part of the
    // interface, so a new entry may not shift the existing ones.
    static int const functions[] = {GXclear, GXxor, GXinvert, GXorReverse,    GXandReverse, GXand,  GXor, GXandInverted,
                                    GXnoop,  GXnor, GXequiv,  GXcopyInverted, GXorInverted, GXnand, GXset};
    // Negative codes and codes past the table mean a plain copy; the default code 15 is the first
    // value past its end.
    if (code < 0 || code >= static_cast<int>(sizeof(functions) / sizeof(functions[0]))) return GXcopy;
    return functions[code];
}

int TextLength(char const* text)
{
    // Xlib takes text lengths as int, so a longer length is capped instead of turning negative in
    // the conversion.
    size_t const length = std::strlen(text);
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

bool HasText(char const* text) { return text && text[0]; }

// The digit renderer's segments as offsets from the cell's corner: columns
// 1 (left) and 5 (right), rows 3 (top), 6 (middle) and 9 (bottom); the digit
// 1 uses columns 2 and 3. An entry of zeros ends a digit.
struct DigitSegment {
    int x1, y1, x2, y2;
};
// Rows are indexed by the digit itself. Unused places at the end of a row are zero-initialised,
// and that is what marks the end of a shorter digit.
DigitSegment const kDigitSegments[10][5] = {
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {5, 3, 5, 9}, {1, 9, 5, 9}},
    {{2, 3, 3, 3}, {3, 3, 3, 9}},
    {{1, 3, 5, 3}, {5, 3, 5, 6}, {5, 6, 1, 6}, {1, 6, 1, 9}, {1, 9, 5, 9}},
    {{1, 3, 5, 3}, {5, 3, 5, 9}, {1, 6, 5, 6}, {1, 9, 5, 9}},
    {{1, 3, 1, 6}, {1, 6, 5, 6}, {5, 3, 5, 9}},
    {{1, 3, 5, 3}, {1, 3, 1, 6}, {1, 6, 5, 6}, {5, 6, 5, 9}, {1, 9, 5, 9}},
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {1, 6, 5, 6}, {5, 6, 5, 9}, {1, 9, 5, 9}},
    {{1, 3, 5, 3}, {5, 3, 5, 9}},
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {1, 6, 5, 6}, {5, 3, 5, 9}, {1, 9, 5, 9}},
    {{1, 3, 5, 3}, {1, 3, 1, 6}, {1, 6, 5, 6}, {5, 3, 5, 9}, {1, 9, 5, 9}},
};

}  // namespace

SDrawing::SDrawing() = default;

SDrawing::SDrawing(SControl* control, SControlGlobals* globals) : control(control), globals(globals)
{
    // The device has to exist before the default colours are made, because they may be allocated
    // on its display.
    device = control ? new SDrawDevice(control->GetWindow(), control->GetDisplay()) : new SDrawDevice();
    MakeDefaultColours();
}

// Deletes whichever device is current at this moment. A caller that swapped in its own device with
// SetDevice must put the previous one back first, or its device is deleted here and the previous
// one is left behind.
SDrawing::~SDrawing() { delete device; }

void SDrawing::MakeDefaultColours()
{
    Display* display = device ? device->GetDisplay() : nullptr;
    int const white = TableColour(kTableWhite, 255, 255, 255, display);
    int const black = TableColour(kTableBlack, 0, 0, 0, display);
    foregroundColour = activeForegroundColour = normalForegroundColour = white;
    normalTextColour = activeTextColour = white;
    backgroundColour = parentBackgroundColour = activeBackgroundColour = normalBackgroundColour = black;
    frameColour = activeFrameColour = black;
    disabledFrameColour = TableColour(kTableDisabledFrame, 138, 145, 150, display);
}

// --- binding -----------------------------------------------------------------

SDrawDevice* SDrawing::GetDevice() { return device; }

// Nothing is reapplied to the incoming device: font, brush, pen and logic must be selected after
// the swap if the drawing needs them. The usual order is to keep the result of GetDevice, swap,
// draw, and swap back.
void SDrawing::SetDevice(SDrawDevice* replacement) { device = replacement; }

void SDrawing::InitDrawing(SControl* owner, SDrawing*)
{
    delete device;
    // Only device and control are replaced. The colours, font and brush stored here stay, but the
    // fresh graphics context gets the font and brush only through new SetFont and SetBrush calls.
    device = owner ? new SDrawDevice(owner->GetWindow(), owner->GetDisplay()) : new SDrawDevice();
    control = owner;
}

void SDrawing::CleanDrawing()
{
    delete device;
    // The null keeps the destructor from deleting the device twice and makes Target fail, so later
    // drawing calls do nothing until a device is set again.
    device = nullptr;
}

// Asks the device anew on each call, so a memory device swapped in redirects all primitives to its
// pixmap without further changes. The outputs may be partly filled, or untouched without a device,
// when the result is false; use them only after true.
bool SDrawing::Target(Display** display, GC* gc, Drawable* drawable)
{
    if (!device) return false;
    *display = device->GetDisplay();
    *gc = device->Get();
    *drawable = device->GetDrawable();
    return *display && *gc && *drawable;
}

void SDrawing::SetXForeground(int colour)
{
    // No drawable is needed here: the foreground is an attribute of the graphics context and stays
    // until the next pen, brush or colour call overwrites it.
    if (device && device->GetDisplay() && device->Get())
        XSetForeground(device->GetDisplay(), device->Get(), Pixel(colour));
}

// --- colour state ------------------------------------------------------------

void SDrawing::SetColours(int background, int activeBackground, int parentBackground, int foreground,
                          int activeForeground, int text, int activeText)
{
    // The background is also taken as both frame colours, so a separate frame colour has to be set
    // with SetFrameColour after this call, not before.
    backgroundColour = normalBackgroundColour = frameColour = activeFrameColour = background;
    activeBackgroundColour = activeBackground;
    parentBackgroundColour = parentBackground;
    foregroundColour = normalForegroundColour = foreground;
    activeForegroundColour = activeForeground;
    normalTextColour = text;
    activeTextColour = activeText;
    // The table's grey, not a colour cell allocated (and waited for) per call.
    disabledFrameColour = TableColour(kTableDisabledFrame, 138, 145, 150, device ? device->GetDisplay() : nullptr);
}

// The argument type picks the overload: false selects the stored normal background, while the
// integer 0 is taken as a colour.
void SDrawing::SetBackgroundColour(bool active)
{
    backgroundColour = active ? activeBackgroundColour : normalBackgroundColour;
}

// Changes the current colour alone. The stored normal and active backgrounds stay, so the next
// call with a bool drops this value again.
void SDrawing::SetBackgroundColour(int colour) { backgroundColour = colour; }

void SDrawing::SetBackground(int colour, bool active)
{
    if (active) {
        activeBackgroundColour = colour;
    } else {
        normalBackgroundColour = colour;
    }
    // Makes the slot just written the current one, even if the other state was current before.
    SetBackgroundColour(active);
}

void SDrawing::SetBackgroundMode(bool) {}

int SDrawing::GetBackgroundColour() { return backgroundColour; }

int SDrawing::GetParentBackgroundColour() { return parentBackgroundColour; }

void SDrawing::SetForegroundColour(bool active)
{
    foregroundColour = active ? activeForegroundColour : normalForegroundColour;
    SetXForeground(foregroundColour);
}

int SDrawing::GetForegroundColour() { return foregroundColour; }

int SDrawing::GetFrameColour(bool enabled, bool active)
{
    // Disabled is tested first, so it wins over active.
    if (!enabled) return disabledFrameColour;
    return active ? activeFrameColour : frameColour;
}

void SDrawing::SetFrameColour(int frame, int activeFrame, int disabledFrame)
{
    frameColour = frame;
    activeFrameColour = activeFrame;
    disabledFrameColour = disabledFrame;
}

void SDrawing::SetTextColour(int colour, bool active)
{
    if (active) {
        activeTextColour = colour;
    } else {
        normalTextColour = colour;
    }
    // The colour goes to X whichever slot was written, so setting the active colour also affects
    // text drawn next.
    SetXForeground(colour);
}

// --- resources -----------------------------------------------------------------

void SDrawing::SetPen(SDrawPen* pen)
{
    // Since the pen is not kept, it has to be set again after a change of device.
    if (pen && device) device->SetPen(pen);
}

void SDrawing::SetBrush(SDrawBrush* selected)
{
    // Stored even without a device, so GetBrush returns the last selection although no graphics
    // context has received it.
    brush = selected;
    if (brush && device) device->SetBrush(brush);
}

void SDrawing::SetFont(SDrawFont* selected)
{
    font = selected;
    if (font && device) device->SetFont(font);
}

// --- raster state ----------------------------------------------------------------

void SDrawing::SetFillMode(int mode)
{
    previousFillMode = fillMode;
    // A value X does not know would be a BadValue error, which ends the host.
    bool const known = mode == EvenOddRule || mode == WindingRule;
    if (known && device && device->GetDisplay() && device->Get())
        XSetFillRule(device->GetDisplay(), device->Get(), mode);
    // The requested mode is kept even when X was not told about it, so GetFillMode returns the
    // request and not necessarily the rule in use.
    fillMode = mode;
}

int SDrawing::GetFillMode() { return fillMode; }

void SDrawing::SetFillStyle(int style)
{
    fillStyle = style;
    // The four X styles are the consecutive values 0 ... 3, so a range test is enough. A style of
    // 4 is stored but not sent.
    bool const known = style >= FillSolid && style <= FillOpaqueStippled;
    if (known && device && device->GetDisplay() && device->Get())
        XSetFillStyle(device->GetDisplay(), device->Get(), style);
}

int SDrawing::GetFillStyle() { return fillStyle; }

void SDrawing::SetLogic(int code)
{
    logicCode = code;
    // The function applies to all later shapes and text on this device until it is changed. With
    // code 1 (xor), drawing the same shape twice restores the pixels; code 15 returns to plain
    // drawing.
    if (device && device->GetDisplay() && device->Get())
        XSetFunction(device->GetDisplay(), device->Get(), LogicFunction(code));
}

void SDrawing::DrawBackground(Rectangle const& r, bool parent)
{
    int const colour = parent ? GetParentBackgroundColour() : GetBackgroundColour();
    if (!globals) return;
    SetPen(statdata.FindPen(colour));
    // Comes after the pen, so the fill takes the brush's colour. The shared brush stays selected
    // afterwards, and the X foreground is then the background colour: text drawn next needs its
    // own colour set first.
    SetBrush(statdata.FindBrush(colour));
    FillRect(r);
}

// --- primitives ------------------------------------------------------------------

void SDrawing::DrawPoint(int x, int y)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (Target(&display, &gc, &drawable)) XDrawPoint(display, drawable, gc, x, y);
}

void SDrawing::DrawPoint(Point const& p) { DrawPoint(p.x, p.y); }

// Both ends are passed on as they are. With a thin pen, which leaves out the last point, a line
// from x = 2 to x = 6 covers the pixels 2 ... 5.
void SDrawing::DrawLine(int x1, int y1, int x2, int y2)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (Target(&display, &gc, &drawable)) XDrawLine(display, drawable, gc, x1, y1, x2, y2);
}

void SDrawing::DrawLine(Point const& from, Point const& to) { DrawLine(from.x, from.y, to.x, to.y); }

void SDrawing::DrawRect(int x1, int y1, int x2, int y2)
{
    Display* display;
    GC gc;
    Drawable drawable;
    // An empty box has no outline (width - 1 would wrap to 65535 on the wire).
    if (x2 <= x1 || y2 <= y1 || !Target(&display, &gc, &drawable)) return;
    // A box one pixel wide or high is all outline; as a rectangle of size 0
    // with lines that leave out their last point it would draw nothing.
    if (x2 - x1 == 1 || y2 - y1 == 1) {
        // For example, x 3 ... 4 and y 5 ... 9 becomes a filled column of 1 x 4 pixels at (3, 5).
        XFillRectangle(display, drawable, gc, x1, y1, static_cast<unsigned int>(x2 - x1),
                       static_cast<unsigned int>(y2 - y1));
        return;
    }
    // X draws the outline on x and on x + width, so the size is one less than the box: x1 = 10 and
    // x2 = 20 give width 9 and the columns 10 ... 19.
    XDrawRectangle(display, drawable, gc, x1, y1, static_cast<unsigned int>(x2 - x1 - 1),
                   static_cast<unsigned int>(y2 - y1 - 1));
}

void SDrawing::DrawRect(Point const& topLeft, Point const& bottomRight)
{
    DrawRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void SDrawing::DrawRect(Rectangle const& r) { DrawRect(r.left, r.top, r.right, r.bottom); }

void SDrawing::DrawRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (x2 <= x1 || y2 <= y1 || !Target(&display, &gc, &drawable)) return;
    // One less in each direction for the same reason as in DrawRect: the right and bottom edges
    // are exclusive.
    XmuDrawRoundedRectangle(display, drawable, gc, x1, y1, x2 - x1 - 1, y2 - y1 - 1, ellipseWidth, ellipseHeight);
}

void SDrawing::DrawRoundedRect(Point const& topLeft, Point const& bottomRight, int ellipseWidth, int ellipseHeight)
{
    DrawRoundedRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, ellipseWidth, ellipseHeight);
}

void SDrawing::DrawRoundedRect(Rectangle const& r, int ellipseWidth, int ellipseHeight)
{
    DrawRoundedRect(r.left, r.top, r.right, r.bottom, ellipseWidth, ellipseHeight);
}

// --- text --------------------------------------------------------------------------

void SDrawing::GetTextDimensions(char const* text, int* width, int* height, SDrawFont* measured)
{
    // Zero is the answer for anything that cannot be measured, so a pointer that was passed is
    // written on every path.
    int w = 0;
    int h = 0;
    XFontStruct const* info = measured ? measured->GetInfo() : nullptr;
    if (HasText(text) && info) {
        int direction = 0;
        int ascent = 0;
        int descent = 0;
        XCharStruct overall{};
        // Works on the metrics held in the client, so no device is needed. The const_cast is there
        // because Xlib declares the parameter without const.
        XTextExtents(const_cast<XFontStruct*>(info), text, TextLength(text), &direction, &ascent, &descent, &overall);
        w = overall.width;
        // The font's own ascent and descent, not those of the characters: with 11 and 3 each text
        // is 14 high, so lines in one font get equal heights.
        h = ascent + descent;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void SDrawing::DrawText(char const* text, int x, int y)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (!font || !HasText(text) || !font->GetInfo() || !Target(&display, &gc, &drawable)) return;
    // X places text by its baseline: y = 20 with ascent 11 gives baseline 31. The text takes the
    // current X foreground; the stored text colours are not looked up here.
    XDrawString(display, drawable, gc, x, y + font->GetInfo()->ascent, text, TextLength(text));
}

void SDrawing::DrawText(char const* text, Point const& p) { DrawText(text, p.x, p.y); }

void SDrawing::DrawText(String const& text, int x, int y) { DrawText(text.GetText(), x, y); }

void SDrawing::DrawText(String const& text, Point const& p) { DrawText(text.GetText(), p.x, p.y); }

void SDrawing::DrawLabel(char const* text, Rectangle r, int flags, Point const& offset)
{
    if (!font || !HasText(text)) return;
    // The rectangle is a copy, so shifting it does not reach the caller.
    r.left += offset.x;
    r.right += offset.x;
    r.top += offset.y;
    r.bottom += offset.y;
    XFontStruct const* info = font->GetInfo();
    Display* display;
    GC gc;
    Drawable drawable;
    if (!info || !Target(&display, &gc, &drawable)) return;
    int const length = TextLength(text);
    int const ascent = info->ascent;
    int const descent = info->descent;
    int const width = XTextWidth(const_cast<XFontStruct*>(info), text, length);
    int baseline;
    if (flags & ALIGN_TOP) {
        baseline = r.top + ascent;
    } else if (flags & ALIGN_BOTTOM) {
        baseline = r.bottom - descent;
    } else {
        // Centres the ascent part only and lifts it by one pixel; the descent is not counted. With
        // top 10, bottom 30 and ascent 11 the baseline is 10 + 5 + 10 - 1 = 24.
        baseline = r.top + (ascent >> 1) + ((r.bottom - r.top) >> 1) - 1;
    }
    int x;
    if (flags & ALIGN_LEFT) {
        x = r.left;
    } else if (flags & ALIGN_RIGHT) {
        x = r.right - width;
    } else {
        // With left 0, right 100 and width 31, x is 0 + 50 - 15 = 35. A text 120 wide starts at
        // -10: it sticks out on both sides, as nothing clips it to the box.
        x = r.left + ((r.right - r.left) >> 1) - (width >> 1);
    }
    XDrawString(display, drawable, gc, x, baseline, text, length);
}

void SDrawing::DrawLabel(String const& text, Rectangle r, int flags, Point const& offset)
{
    DrawLabel(text.GetText(), r, flags, offset);
}

void SDrawing::DrawLabelRect(char const* text, Rectangle const& r, int colour, Point const& offset)
{
    // Tested before the fill, so without a font or text the rectangle is not filled either.
    if (!font || !HasText(text)) return;
    SetXForeground(colour);
    // Fills the unshifted rectangle; the offset moves the text alone. The colour was set directly,
    // so the selected brush stays as it was.
    FillRect(r);
    // In the fill colour the text would not show.
    SetXForeground(normalTextColour);
    DrawLabel(text, r, ALIGN_CENTRE, offset);
}

void SDrawing::DrawLabelRect(String const& text, Rectangle const& r, int colour, Point const& offset)
{
    DrawLabelRect(text.GetText(), r, colour, offset);
}

void SDrawing::DrawRotatedText(char const* text, Rectangle box, int angle, int flags, Point const& offset)
{
    if (!font || !HasText(text) || !font->GetInfo()) return;
    // Brings the angle into -359 ... 359 and keeps its sign: 725 becomes 5, -720 becomes 0, and
    // -90 stays -90.
    while (angle > 359)
        angle -= 360;
    while (angle < -359)
        angle += 360;
    // Whole turns need no rotated bitmap and go through the ordinary label code.
    if (angle == 0) {
        DrawLabel(text, box, flags, offset);
        return;
    }
    Display* display;
    GC gc;
    Drawable drawable;
    if (!Target(&display, &gc, &drawable)) return;
    // The box grows by one pixel on each side before the text is aligned in it: 10 ... 50 becomes
    // 9 ... 51, with the same centre.
    box.left -= 1;
    box.top -= 1;
    box.right += 1;
    box.bottom += 1;
    SRotatedBitmap rotated(display, font, text, TextLength(text));
    // On failure nothing is painted and the foreground is left alone.
    if (!rotated.Rotate(angle)) return;
    rotated.Paint(drawable, gc, box, flags, offset);
    // Later drawing takes the text colour; the text itself kept the foreground it had.
    XSetForeground(display, gc, Pixel(normalTextColour));
}

void SDrawing::DrawRotatedText(String const& text, Rectangle box, int angle, int flags, Point const& offset)
{
    DrawRotatedText(text.GetText(), box, angle, flags, offset);
}

void SDrawing::DrawVerticalLabel(char const* text, Rectangle box, int, int flags, Point const& offset, bool, bool,
                                 char const*)
{
    if (!font || !HasText(text) || !font->GetInfo()) return;
    Display* display;
    GC gc;
    Drawable drawable;
    if (!Target(&display, &gc, &drawable)) return;
    // Same route as DrawRotatedText, but with a fixed quarter turn, the box as given, and no
    // change of the foreground afterwards.
    SRotatedBitmap rotated(display, font, text, TextLength(text));
    if (!rotated.TurnUpwards()) return;
    rotated.Paint(drawable, gc, box, flags, offset);
}

void SDrawing::DrawVerticalLabel(String const& text, Rectangle box, int unused, int flags, Point const& offset,
                                 bool unused1, bool unused2, char const* unused3)
{
    DrawVerticalLabel(text.GetText(), box, unused, flags, offset, unused1, unused2, unused3);
}

// --- pixel digits --------------------------------------------------------------------

void SDrawing::DrawPixelNumber(int x, int y, int digit)
{
    if (digit < 0 || digit > 9) return;
    for (DigitSegment const& segment : kDigitSegments[digit]) {
        // Real segments start at column 1 or further right, so a zero marks the end. Digits with
        // five segments have no such entry; for them the loop ends with the row. Digit 1 at (10,
        // 20) gives the lines (12, 23) - (13, 23) and (13, 23) - (13, 29).
        if (segment.x1 == 0) break;
        DrawLine(x + segment.x1, y + segment.y1, x + segment.x2, y + segment.y2);
    }
}

void SDrawing::DrawPixelNumber(Point const& p, int digit) { DrawPixelNumber(p.x, p.y, digit); }

void SDrawing::DrawVerticalPixelNumber(int, int, int, bool) {}

void SDrawing::DrawVerticalPixelNumber(Point const&, int, bool) {}

void SDrawing::DrawPixelLabel(char const*, Point const&) {}

void SDrawing::DrawVerticalPixelLabel(char const*, Point const&) {}

// --- arcs and polygons -------------------------------------------------------------------

void SDrawing::SetArcMode(int mode)
{
    if (device && device->GetDisplay() && device->Get()) XSetArcMode(device->GetDisplay(), device->Get(), mode);
}

// Shared by ellipses, chords and pies, outlined or filled. Start and extent are expected in 64ths
// of a degree here; the callers convert.
void SDrawing::Arc(int x1, int y1, int x2, int y2, int start, int extent, int mode, bool fill)
{
    Display* display;
    GC gc;
    Drawable drawable;
    // A negative size would wrap to a huge unsigned one on the wire.
    if (x2 < x1 || y2 < y1 || !Target(&display, &gc, &drawable)) return;
    // The mode matters to fills: ArcChord closes the arc with a straight line, ArcPieSlice through
    // the centre. An outline traces the curve alone. The mode stays in the graphics context, so it
    // is set on each call.
    SetArcMode(mode);
    unsigned int const width = static_cast<unsigned int>(x2 - x1);
    unsigned int const height = static_cast<unsigned int>(y2 - y1);
    if (fill) {
        XFillArc(display, drawable, gc, x1, y1, width, height, start, extent);
    } else {
        XDrawArc(display, drawable, gc, x1, y1, width, height, start, extent);
    }
}

void SDrawing::DrawEllipse(int x1, int y1, int x2, int y2) { Arc(x1, y1, x2, y2, 0, kFullCircle, ArcPieSlice, false); }

void SDrawing::DrawChord(int x1, int y1, int x2, int y2, int start, int extent)
{
    // 90 degrees become 5760.
    Arc(x1, y1, x2, y2, start * 64, extent * 64, ArcChord, false);
}

void SDrawing::DrawPie(int x1, int y1, int x2, int y2, int start, int extent)
{
    Arc(x1, y1, x2, y2, start * 64, extent * 64, ArcPieSlice, false);
}

void SDrawing::DrawArc(int, int, int, int, int, int) {}

void SDrawing::DrawBezier(Point const*, int) {}

void SDrawing::Poly(Point const* points, int count, bool fill)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (!points || count < 2 || !Target(&display, &gc, &drawable)) return;
    // Xlib wants its own point type with 16-bit fields, hence the copy. Coordinates have to lie
    // within -32768 ... 32767 to keep their value.
    std::vector<XPoint> converted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        converted[static_cast<size_t>(i)].x = static_cast<short>(points[i].x);
        converted[static_cast<size_t>(i)].y = static_cast<short>(points[i].y);
    }
    if (fill) {
        // X closes a filled polygon itself, so a triangle needs three points. As an outline it
        // needs four, with the first one repeated at the end.
        XFillPolygon(display, drawable, gc, converted.data(), count, Nonconvex, CoordModeOrigin);
    } else {
        XDrawLines(display, drawable, gc, converted.data(), count, CoordModeOrigin);
    }
}

void SDrawing::DrawPoly(Point const* points, int count) { Poly(points, count, false); }

// --- fills ---------------------------------------------------------------------------

void SDrawing::FillRect(int x1, int y1, int x2, int y2)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (x2 <= x1 || y2 <= y1 || !Target(&display, &gc, &drawable)) return;
    // The far edges are exclusive: x 3 ... 8 fills the five columns 3 ... 7, so boxes that share
    // an edge coordinate neither overlap nor leave a gap.
    XFillRectangle(display, drawable, gc, x1, y1, static_cast<unsigned int>(x2 - x1),
                   static_cast<unsigned int>(y2 - y1));
}

void SDrawing::FillRect(Point const& topLeft, Point const& bottomRight)
{
    FillRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void SDrawing::FillRect(Rectangle const& r) { FillRect(r.left, r.top, r.right, r.bottom); }

void SDrawing::FillRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (x2 <= x1 || y2 <= y1 || !Target(&display, &gc, &drawable)) return;
    // The full size, without the 1 taken off for the outline, because a fill covers exactly width
    // x height pixels.
    XmuFillRoundedRectangle(display, drawable, gc, x1, y1, x2 - x1, y2 - y1, ellipseWidth, ellipseHeight);
}

void SDrawing::FillRoundedRect(Point const& topLeft, Point const& bottomRight, int ellipseWidth, int ellipseHeight)
{
    FillRoundedRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, ellipseWidth, ellipseHeight);
}

void SDrawing::FillRoundedRect(Rectangle const& r, int ellipseWidth, int ellipseHeight)
{
    FillRoundedRect(r.left, r.top, r.right, r.bottom, ellipseWidth, ellipseHeight);
}

void SDrawing::FillEllipse(int x1, int y1, int x2, int y2) { Arc(x1, y1, x2, y2, 0, kFullCircle, ArcPieSlice, true); }

void SDrawing::FillChord(int x1, int y1, int x2, int y2, int start, int extent)
{
    Arc(x1, y1, x2, y2, start * 64, extent * 64, ArcChord, true);
}

void SDrawing::FillPie(int x1, int y1, int x2, int y2, int start, int extent)
{
    Arc(x1, y1, x2, y2, start * 64, extent * 64, ArcPieSlice, true);
}

void SDrawing::FillPoly(Point const* points, int count) { Poly(points, count, true); }

// --- paths -------------------------------------------------------------------------------

void SDrawing::PathStart() {}

void SDrawing::PathStroke(SDrawPath*) {}

void SDrawing::PathFill(SDrawPath*) {}

void SDrawing::PathStrokeFill(SDrawPath*) {}

void SDrawing::PathEnd() {}

// --- bitmaps, memory copies, client images -----------------------------------------------

void SDrawing::DrawBitmap(SDrawBitmap*, int, int, int, int, bool, SDrawBitmapMask*) {}

void SDrawing::DrawBitmap(SDrawBitmap*, Rectangle const&, bool, SDrawBitmapMask*) {}

void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom)
{
    Display* display;
    GC gc;
    Drawable drawable;
    if (!source || right <= left || bottom <= top || !Target(&display, &gc, &drawable)) return;
    // A memory device returns 0 here until a bitmap is selected, and the copy is then skipped.
    Drawable const from = source->GetDrawable();
    GC const sourceGc = source->Get();
    if (!from || !sourceGc) return;
    // The request goes out on the target's display, so source and target must belong to the same
    // connection, and X also demands equal depth. Since the source's graphics context is used, a
    // SetLogic on this object's device does not affect the copy.
    XCopyArea(display, from, drawable, sourceGc, left, top, static_cast<unsigned int>(right - left),
              static_cast<unsigned int>(bottom - top), x, y);
}

void SDrawing::DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle)
{
    DrawMemory(source, destination.x, destination.y, sourceRectangle.left, sourceRectangle.top, sourceRectangle.right,
               sourceRectangle.bottom);
}

void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom, unsigned char)
{
    // The extra argument only selects the overload; the copy is the plain one.
    DrawMemory(source, x, y, left, top, right, bottom);
}

void SDrawing::DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle,
                          unsigned char)
{
    DrawMemory(source, destination, sourceRectangle);
}

void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom, int,
                          SDrawBitmapMask*)
{
    DrawMemory(source, x, y, left, top, right, bottom);
}

void SDrawing::DrawMemory(SDrawDevice* source, Point const& destination, Rectangle const& sourceRectangle, int,
                          SDrawBitmapMask*)
{
    DrawMemory(source, destination, sourceRectangle);
}

void SDrawing::DrawImage(SDrawImage* image, Rectangle const& source, Rectangle const& destination)
{
    Display* display;
    GC gc;
    Drawable drawable;
    XImage* ximage = image ? image->GetImage() : nullptr;
    if (!ximage || !Target(&display, &gc, &drawable)) return;
    // XPutImage reads client memory: a part outside the image would read past its buffer.
    int const left = std::max(source.left, 0);
    int const top = std::max(source.top, 0);
    int const right = std::min(source.right, ximage->width);
    int const bottom = std::min(source.bottom, ximage->height);
    if (right <= left || bottom <= top) return;
    // What was clipped off at the left or top moves the destination by the same amount, so the
    // remaining pixels land where they would have been: source.left = -4 and destination.left = 10
    // put column 0 at 14. The destination's right and bottom are not used, so nothing is scaled or
    // cut to them.
    XPutImage(display, drawable, gc, ximage, left, top, destination.left + (left - source.left),
              destination.top + (top - source.top), static_cast<unsigned int>(right - left),
              static_cast<unsigned int>(bottom - top));
}

}  // namespace vorn::gui::context
