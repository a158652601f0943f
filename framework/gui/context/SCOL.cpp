#include "framework/gui/context/SCOL.h"

#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui {

namespace {

// One channel of a TrueColor visual as the server's colormap holds it: the
// requested value is first rounded to the visual's bits per value, then the
// nearest of the channel's ramp entries is chosen (the first on a tie).
// False for a mask this cannot follow (then the server is asked).
bool TrueColourChannel(unsigned long mask, int bitsPerValue, unsigned short& value, unsigned long& pixel)
{
    if (mask == 0 || bitsPerValue < 1 || bitsPerValue > 16) return false;
    int offset = 0;
    while (!((mask >> offset) & 1ul))
        ++offset;
    unsigned long const limit = mask >> offset;
    if ((limit & (limit + 1)) != 0 || limit > 0xffff) return false;
    unsigned long const shift = 16 - static_cast<unsigned long>(bitsPerValue);
    unsigned long const top = (1ul << bitsPerValue) - 1;
    unsigned long const wanted = ((static_cast<unsigned long>(value) >> shift) * 65535ul) / top;
    auto const entryAt = [&](unsigned long i) { return ((((i * 65535ul) / limit) >> shift) * 65535ul) / top; };
    // The ramp never falls: the nearest entry is the first at or above the
    // value, or the one before it (which wins a tie, as the first found).
    unsigned long low = 0;
    unsigned long high = limit;
    while (low < high) {
        unsigned long const middle = low + (high - low) / 2;
        if (entryAt(middle) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    unsigned long best = low;
    if (low > 0) {
        unsigned long const above = entryAt(low);
        unsigned long const below = entryAt(low - 1);
        unsigned long const aboveDistance = above > wanted ? above - wanted : wanted - above;
        if (wanted - below <= aboveDistance) best = low - 1;
    }
    // Equal entries before it (a ramp with fewer steps than values) come first.
    while (best > 0 && entryAt(best - 1) == entryAt(best))
        --best;
    unsigned long const bestEntry = entryAt(best);
    pixel |= best << offset;
    value = static_cast<unsigned short>(bestEntry);
    return true;
}

}  // namespace

bool TrueColourPixel(Display* display, int screen, XColor& colour)
{
    if (!display || screen < 0 || screen >= ScreenCount(display)) return false;
    Visual const* const visual = DefaultVisual(display, screen);
    // A 32-bit visual adds an alpha part of its own: left to the server.
    if (!visual || visual->c_class != TrueColor || DefaultDepth(display, screen) >= 32) return false;
    XColor rounded = colour;
    unsigned long pixel = 0;
    if (!TrueColourChannel(visual->red_mask, visual->bits_per_rgb, rounded.red, pixel) ||
        !TrueColourChannel(visual->green_mask, visual->bits_per_rgb, rounded.green, pixel) ||
        !TrueColourChannel(visual->blue_mask, visual->bits_per_rgb, rounded.blue, pixel))
        return false;
    rounded.pixel = pixel;
    colour = rounded;
    return true;
}

unsigned short SCOLChannel(int value)
{
    return static_cast<unsigned short>((static_cast<unsigned int>(value) << 8) & 0xffffu);
}

int SCOL(int red, int green, int blue) { return SCOL(red, green, blue, ActiveDisplay()); }

int SCOL(int red, int green, int blue, Display* display)
{
    if (!display) return 0;
    XColor colour{};
    colour.red = SCOLChannel(red);
    colour.green = SCOLChannel(green);
    colour.blue = SCOLChannel(blue);
    colour.flags = DoRed | DoGreen | DoBlue;
    int const screen = 0;
    if (TrueColourPixel(display, screen, colour)) return static_cast<int>(colour.pixel);
    // A full colormap refuses quietly (status 0, no X error); black is then
    // the closest thing to a colour that is always there.
    if (!XAllocColor(display, DefaultColormap(display, screen), &colour)) {
        return static_cast<int>(BlackPixel(display, screen));
    }
    return static_cast<int>(colour.pixel);
}

}  // namespace vorn::gui
