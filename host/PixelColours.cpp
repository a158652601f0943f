/*
 * Turns X pixel values into 0xRRGGBB, by arithmetic where the visual has colour masks and
 * otherwise through a cache in front of a server round trip.
 */
#include "host/PixelColours.h"

#include <X11/Xutil.h>

namespace vqhost {
namespace {

// One channel of a true-colour pixel, scaled to 8 bits.
unsigned long Channel(unsigned long pixel, unsigned long mask)
{
    // Without this a zero mask would keep the loop below from ending.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long const max = mask >> shift;
    // With mask 0xF800 the shift is 11 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131
    // and a full field gives 255.
    return ((pixel & mask) >> shift) * 255 / max;
}

}  // namespace

PixelColours::PixelColours(Display* display, Visual* visual, Colormap colormap)
    : display(display), visual(visual), colormap(colormap)
{
}

unsigned long PixelColours::Rgb(unsigned long pixel)
{
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        return (Channel(pixel, visual->red_mask) << 16) | (Channel(pixel, visual->green_mask) << 8) |
            Channel(pixel, visual->blue_mask);
    }
    auto const known = cells.find(pixel);
    if (known != cells.end()) return known->second;
    XColor colour{};
    colour.pixel = pixel;
    XQueryColor(display, colormap, &colour);
    // XColor channels have 16 bits; the top 8 are kept.
    unsigned long const rgb = (static_cast<unsigned long>(colour.red >> 8) << 16) |
        (static_cast<unsigned long>(colour.green >> 8) << 8) | (colour.blue >> 8);
    cells[pixel] = rgb;
    return rgb;
}

}  // namespace vqhost
