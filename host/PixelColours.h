// Pixel values read back from the X server (XGetImage) to 0xRRGGBB: by the
// masks of a true- or direct-colour visual, else by asking the server for each
// colormap cell once. Shared by the host tool's screenshots and the tests'
// golden images, so that both see the same colours.
#pragma once

#include <X11/Xlib.h>

#include <map>

namespace vqhost {

class PixelColours {
public:
    PixelColours(Display* display, Visual* visual, Colormap colormap);

    unsigned long Rgb(unsigned long pixel);

private:
    Display* display;
    Visual* visual;
    Colormap colormap;
    std::map<unsigned long, unsigned long> cells;
};

}  // namespace vqhost
