/*
 * Builds X cursors and attaches them to a single window, keeping the connection each was made on
 * so that later requests go to the same one. The constructor with a type makes and defines its
 * cursor at once, whereas CreateDefault and both Create overloads only make one, which shows after
 * Set. All defining and undefining passes through Define, which remembers the last window and
 * cursor that succeeded and so skips repeats. A cursor being replaced or destroyed is first
 * undefined, then released, and only then may display change.
 */
#include "framework/gui/widgets/SCursor.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/cursorfont.h>

namespace vorn::gui {

// Source: set bits black, clear bits orange; mask: the arrow's shape.
unsigned char const SCursor::kDefaultSource[kDefaultSize * 3] = {
    0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x05, 0x00, 0x00, 0x09, 0x00, 0x00, 0x11, 0x00, 0x00, 0x21, 0x00, 0x00,
    0x41, 0x00, 0x00, 0x81, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x04, 0x00, 0x01, 0x08, 0x00,
    0x01, 0x10, 0x00, 0x01, 0x20, 0x00, 0x01, 0x7F, 0x00, 0x11, 0x01, 0x00, 0x29, 0x02, 0x00, 0x25, 0x02, 0x00,
    0x43, 0x04, 0x00, 0x41, 0x04, 0x00, 0x80, 0x08, 0x00, 0x80, 0x0C, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
};

unsigned char const SCursor::kDefaultMask[kDefaultSize * 3] = {
    0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x3F, 0x00, 0x00,
    0x7F, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x01, 0x00, 0xFF, 0x03, 0x00, 0xFF, 0x07, 0x00, 0xFF, 0x0F, 0x00,
    0xFF, 0x1F, 0x00, 0xFF, 0x3F, 0x00, 0xFF, 0x7F, 0x00, 0xFF, 0x01, 0x00, 0xEF, 0x03, 0x00, 0xE7, 0x03, 0x00,
    0xC3, 0x07, 0x00, 0xC1, 0x07, 0x00, 0x80, 0x0F, 0x00, 0x80, 0x0F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
};

namespace {

// X colour components are 16 bits wide, so 0xFFFF is full intensity and 0x7F00 just under half.
XColor Rgb(unsigned short red, unsigned short green, unsigned short blue)
{
    XColor colour{};
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    colour.flags = DoRed | DoGreen | DoBlue;
    return colour;
}

// Both bitmaps are made on the root window and freed once the cursor holds them.
Cursor CursorFromData(Display* display, char const* source, char const* mask, unsigned int width, unsigned int height,
                      XColor* foreground, XColor* background, unsigned int x, unsigned int y)
{
    Window const root = DefaultRootWindow(display);
    Pixmap const sourceMap = XCreateBitmapFromData(display, root, source, width, height);
    Pixmap const maskMap = XCreateBitmapFromData(display, root, mask, width, height);
    Cursor made = 0;
    // A result of 0 means no cursor was made; whichever bitmap did get created is still freed
    // below.
    if (sourceMap && maskMap) made = XCreatePixmapCursor(display, sourceMap, maskMap, foreground, background, x, y);
    if (sourceMap) XFreePixmap(display, sourceMap);
    if (maskMap) XFreePixmap(display, maskMap);
    return made;
}

// An id the server does not know raises an X error, which the trap catches, so a bad pixmap simply
// counts as unsuitable.
bool IsBitmapOfDepthOne(Display* display, Pixmap pixmap)
{
    if (!pixmap) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    SErrorTrap trap(display);
    Status const status = XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    return !trap.Failed() && status && depth == 1;
}

}  // namespace

SCursor::SCursor() = default;

// Without a display the type and window are kept but no cursor is made.
SCursor::SCursor(unsigned int kind, int target) : type(kind), window(static_cast<Window>(target))
{
    display = ActiveDisplay();
    if (!display) return;
    if (kind == 0) {
        char const empty[1] = {0};
        XColor black = Rgb(0, 0, 0);
        // The single mask bit is clear, so no pixel is painted and the pointer disappears; the
        // colours have no effect.
        cursor = CursorFromData(display, empty, empty, 1, 1, &black, &black, 0, 0);
        hidden = true;
    } else if (kind == 2) {
        MakeFontCursor(XC_hand2);
    } else if (kind == 3) {
        MakeFontCursor(XC_watch);
    } else {
        MakeFontCursor(XC_left_ptr);
    }
    Define(true);
    XFlush(display);
}

SCursor::~SCursor()
{
    // This must precede Release, which only frees the cursor and never touches the window's
    // attribute.
    if (cursor) Define(false);
    Release();
    if (display) XFlush(display);
}

void SCursor::MakeFontCursor(unsigned int shape) { cursor = XCreateFontCursor(display, shape); }

// Works on the stored connection, so callers replace display only afterwards. Clearing definedOn
// and definedCursor makes the next Define(true) send its request instead of taking the new cursor
// for the old one.
void SCursor::Release()
{
    if (!display) return;
    if (cursor) XFreeCursor(display, cursor);
    cursor = 0;
    definedOn = 0;
    definedCursor = 0;
    if (orangeAllocated) {
        // The cell goes back to the default colormap, the same one CreateDefault allocated it
        // from.
        XFreeColors(display, DefaultColormap(display, DefaultScreen(display)), &orangePixel, 1, 0);
        orangeAllocated = false;
    }
}

// The pointer's every move sets the cursor again: while it is known to be
// defined on the window nothing is sent (each request waits for the trap's
// round trip).
void SCursor::Define(bool on)
{
    if (!display || !window) return;
    // Both must match: a second Set in a row returns here, while SetWindow zeroes definedOn and a
    // newly made cursor follows a Release, so either leads to a fresh request.
    if (on && definedOn == window && definedCursor == cursor) return;
    // The window is the host's: it may already be gone.
    SErrorTrap trap(display);
    if (on) {
        XDefineCursor(display, window, cursor);
    } else {
        XUndefineCursor(display, window);
    }
    // After a failure both fields become 0, so the next Define(true) tries again rather than
    // trusting a definition the server refused.
    bool const failed = trap.Failed();
    definedOn = on && !failed ? window : 0;
    definedCursor = on && !failed ? cursor : 0;
}

// Leaves the new cursor undefined on the window until Set is called. The old one is undefined and
// released first, while display still names its connection.
void SCursor::CreateDefault()
{
    if (cursor) {
        Define(false);
        Release();
    }
    display = ActiveDisplay();
    if (!display) return;
    XColor foreground = Rgb(0, 0, 0);
    XColor background = Rgb(0xFF00, 0x7F00, 0x0000);
    // The cursor itself takes the RGB values; the cell is kept (and freed
    // with the cursor), allocated on the cursor's own connection. A TrueColor
    // screen has no cells to hold: nothing is asked.
    XColor orange = background;
    // XAllocColor overwrites its argument with the pixel and the shade actually granted, so it
    // works on a copy and background keeps the exact orange for the cursor.
    if (!TrueColourPixel(display, DefaultScreen(display), orange) &&
        XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &orange)) {
        orangeAllocated = true;
        orangePixel = orange.pixel;
    }
    cursor = CursorFromData(display, reinterpret_cast<char const*>(kDefaultSource),
                            reinterpret_cast<char const*>(kDefaultMask), kDefaultSize, kDefaultSize, &foreground,
                            &background, 0, 0);
    hidden = false;
}

void SCursor::Set()
{
    // The cursor is checked here because Define does not check it, and defining 0 would make the
    // window show its parent's cursor.
    if (display && window && cursor) Define(true);
}

// Only the definition is removed: the cursor and its colour stay allocated, so a later Set can
// bring it back without making it again.
void SCursor::Free()
{
    if (display && window) {
        if (cursor) Define(false);
        XFlush(display);
    }
    hidden = false;
}

// The old cursor is dropped before the arguments are checked, so a call that returns false leaves
// no cursor at all. A new one appears on the window only after Set.
bool SCursor::Create(void* source, void* mask, int width, int height, int x, int y)
{
    if (cursor) {
        Define(false);
        Release();
    }
    display = ActiveDisplay();
    if (!display || !source || !mask || width <= 0 || height <= 0) return false;
    // The hot spot must lie inside the image: with a width of 16, x may run from 0 to 15.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    XColor black = Rgb(0, 0, 0);
    XColor white = Rgb(0xFFFF, 0xFFFF, 0xFFFF);
    cursor = CursorFromData(display, static_cast<char const*>(source), static_cast<char const*>(mask),
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height), &black, &white,
                            static_cast<unsigned int>(x), static_cast<unsigned int>(y));
    hidden = false;
    return cursor != 0;
}

// Both bitmaps are deleted on every path, including failure, so the caller must not use them after
// the call.
bool SCursor::Create(context::SDrawBitmap* source, context::SDrawBitmap* mask, int x, int y)
{
    if (cursor) {
        Define(false);
        Release();
    }
    display = ActiveDisplay();
    bool made = false;
    if (display && source && mask && x >= 0 && y >= 0) {
        Pixmap const sourceMap = source->GetPixmap();
        Pixmap const maskMap = mask->GetPixmap();
        // A cursor needs bitmaps of depth 1; anything else is a server error.
        if (IsBitmapOfDepthOne(display, sourceMap) && IsBitmapOfDepthOne(display, maskMap)) {
            XColor black = Rgb(0, 0, 0);
            XColor white = Rgb(0xFFFF, 0xFFFF, 0xFFFF);
            SErrorTrap trap(display);
            cursor = XCreatePixmapCursor(display, sourceMap, maskMap, &black, &white, static_cast<unsigned int>(x),
                                         static_cast<unsigned int>(y));
            // XCreatePixmapCursor returns an id before the server has judged the request, so a
            // nonzero value proves nothing until the trap is asked. This also covers a hot spot
            // outside the bitmap, since only negative values are ruled out above.
            if (trap.Failed()) cursor = 0;
            made = cursor != 0;
        }
    }
    // The pixmaps used above come from these objects, so they are deleted only after the request
    // has been checked.
    delete source;
    delete mask;
    hidden = false;
    return made;
}

}  // namespace vorn::gui
