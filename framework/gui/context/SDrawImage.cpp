#include "framework/gui/context/SDrawImage.h"

#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace vorn::gui::context {

SDrawImage::SDrawImage(void* buffer, int width, int height, int bytesPerLine, int pad, Display* display)
    : width(width > 0 ? width : 1), height(height > 0 ? height : 1), buffer(buffer)
{
    if (!display) display = ActiveDisplay();
    // A 0 dimension has no pixels: making an image of it anyway would clear
    // (and later copy) memory the caller never gave.
    if (!display || !buffer || width <= 0 || height <= 0 || bytesPerLine < 0) return;
    int screen = DefaultScreen(display);
    image =
        XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned int>(DefaultDepth(display, screen)),
                     ZPixmap, 0, static_cast<char*>(buffer), static_cast<unsigned int>(width),
                     static_cast<unsigned int>(height), pad, bytesPerLine);
    // The image says how long its lines are (bytesPerLine 0 lets Xlib choose).
    if (image) std::memset(buffer, 0, static_cast<size_t>(image->height) * static_cast<size_t>(image->bytes_per_line));
}

SDrawImage::~SDrawImage()
{
    if (image)
        XDestroyImage(image);
    else
        std::free(buffer);
}

}  // namespace vorn::gui::context
