// A server-side pixmap, empty or made from XPM image data compiled into the
// program (an array of C strings).
#pragma once

#include "framework/data/datastring.h"

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SDrawBitmap {
public:
    SDrawBitmap();
    // Empty, then Create(xpmData, width, height, flag, display).
    SDrawBitmap(void const* xpmData, int width, int height, bool flag, Display* display = nullptr);
    // These leave the bitmap empty.
    SDrawBitmap(int, int, int, int, void*);
    explicit SDrawBitmap(int);
    SDrawBitmap(vorn::data::datastring<32, char> const&, bool, int);
    // Frees the pixmap.
    virtual ~SDrawBitmap();
    SDrawBitmap(SDrawBitmap const&) = delete;
    SDrawBitmap& operator=(SDrawBitmap const&) = delete;

    virtual bool Use();

    // Nothing when the bitmap already has a pixmap. Null data: an empty
    // pixmap of width x height (none for a size of 0) with the default depth.
    // Otherwise the XPM image, whose own size replaces width and height; a
    // failed conversion leaves no pixmap and a size of 1 x 1. display null
    // means the active display.
    void Create(void const* xpmData, int width, int height, bool flag, Display* display = nullptr);
    // These do nothing.
    void Create(int, int, int, int, void*);
    void Create(int);
    void Create(vorn::data::datastring<32, char> const&, bool, int);

    // The stored size, or 0 when there is no pixmap.
    int Width() const;
    int Height() const;
    Pixmap GetPixmap() const { return pixmap; }
    bool GetFlag() const { return flag; }
    // The connection the pixmap belongs to (null before Create).
    Display* GetDisplay() const { return display; }
    // That connection is gone (the host closed it): drop the pixmap without a request.
    void Forget()
    {
        pixmap = 0;
        display = nullptr;
    }

private:
    void CreateEmpty();
    void CreateFromXpm(void const* xpmData);

    int width = 0;
    int height = 0;
    bool flag = false;
    Pixmap pixmap = 0;
    Display* display = nullptr;
};

}  // namespace vorn::gui::context
