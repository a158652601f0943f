// A client-side X image over a caller's pixel buffer, for XPutImage.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawImage {
public:
    // Takes buffer (allocated with malloc). A ZPixmap image of the root depth
    // and visual with bitmap pad `pad` (8, 16 or 32) and bytesPerLine (0: the
    // smallest the pad allows); its height x bytes per line are cleared. With
    // a width or height of 0 (or below) there is no image and the buffer is
    // not touched. display null means the active display.
    SDrawImage(void* buffer, int width, int height, int bytesPerLine, int pad, Display* display = nullptr);
    // Destroys the image with its buffer, or frees the buffer alone.
    ~SDrawImage();
    SDrawImage(SDrawImage const&) = delete;
    SDrawImage& operator=(SDrawImage const&) = delete;

    // At least 1.
    int Width() const { return width; }
    int Height() const { return height; }
    // Null when no image could be made.
    XImage* GetImage() const { return image; }
    void* GetBuffer() const { return buffer; }

private:
    int width;
    int height;
    XImage* image = nullptr;
    void* buffer;
};

}  // namespace vorn::gui::context
