#include "framework/gui/context/SDrawBitmap.h"

#include "framework/gui/SDisplayConnection.h"

#include <X11/xpm.h>

namespace vorn::gui::context {

namespace {

// How far (in 16-bit channel units) a colour may be moved when the colormap
// cannot hold it exactly.
unsigned int const kXpmCloseness = 40000;

}  // namespace

SDrawBitmap::SDrawBitmap() = default;

SDrawBitmap::SDrawBitmap(void const* xpmData, int width, int height, bool flag, Display* display)
{
    Create(xpmData, width, height, flag, display);
}

SDrawBitmap::SDrawBitmap(int, int, int, int, void*) {}

SDrawBitmap::SDrawBitmap(int) {}

SDrawBitmap::SDrawBitmap(vorn::data::datastring<32, char> const&, bool, int) {}

SDrawBitmap::~SDrawBitmap()
{
    if (pixmap && display) XFreePixmap(display, pixmap);
    pixmap = 0;
}

bool SDrawBitmap::Use() { return false; }

void SDrawBitmap::Create(void const* xpmData, int width, int height, bool flag, Display* display)
{
    if (pixmap) return;
    this->flag = flag;
    this->width = width;
    this->height = height;
    this->display = display ? display : ActiveDisplay();
    if (!this->display) return;
    if (xpmData)
        CreateFromXpm(xpmData);
    else
        CreateEmpty();
}

void SDrawBitmap::Create(int, int, int, int, void*) {}

void SDrawBitmap::Create(int) {}

void SDrawBitmap::Create(vorn::data::datastring<32, char> const&, bool, int) {}

int SDrawBitmap::Width() const { return pixmap ? width : 0; }

int SDrawBitmap::Height() const { return pixmap ? height : 0; }

void SDrawBitmap::CreateEmpty()
{
    // XCreatePixmap with a 0 (or wrapped negative) size is a BadValue error.
    if (width <= 0 || height <= 0) return;
    int screen = DefaultScreen(display);
    pixmap = XCreatePixmap(display, RootWindow(display, screen), static_cast<unsigned int>(width),
                           static_cast<unsigned int>(height), static_cast<unsigned int>(DefaultDepth(display, screen)));
}

void SDrawBitmap::CreateFromXpm(void const* xpmData)
{
    XpmAttributes attributes{};
    attributes.valuemask = XpmCloseness;
    attributes.closeness = kXpmCloseness;
    Pixmap created = 0;
    // libXpm only reads the strings; its interface just predates const.
    char** data = const_cast<char**>(static_cast<char const* const*>(xpmData));
    int result = XpmCreatePixmapFromData(display, DefaultRootWindow(display), data, &created, nullptr, &attributes);
    // XpmColorError is a warning (a colour had to be approximated, typical on
    // 8-bit screens): the pixmap it comes with is good.
    bool usable = created && (result == XpmSuccess || result == XpmColorError);
    if (usable) {
        pixmap = created;
        width = static_cast<int>(attributes.width);
        height = static_cast<int>(attributes.height);
    } else {
        if (created) XFreePixmap(display, created);
        width = 1;
        height = 1;
    }
    XpmFreeAttributes(&attributes);
}

}  // namespace vorn::gui::context
