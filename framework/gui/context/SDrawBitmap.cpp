#include "framework/gui/context/SDrawBitmap.h"

#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/xpm.h>

namespace vorn::gui::context {

namespace {

// How far (in 16-bit channel units) a colour may be moved when the colormap
// cannot hold it exactly.
unsigned int const kXpmCloseness = 40000;

// One channel of a true-colour pixel: the top bits of the 16-bit value, as
// many as the mask has (what the server does for a true-colour map), shifted
// into place.
unsigned long Channel(unsigned short value, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int bits = 0;
    while (bits < 16 && ((mask >> (shift + bits)) & 1))
        ++bits;
    return (static_cast<unsigned long>(value) >> (16 - bits)) << shift;
}

// libXpm's colour allocator for true-colour screens: the pixel follows from the
// visual's masks, so no round trip to the server is needed (libXpm's own asks
// the server once for every colour of the image, hundreds for our artwork).
int TrueColourPixel(Display* display, Colormap colormap, char* name, XColor* colour, void* closure)
{
    if (name && !XParseColor(display, colormap, name, colour)) return -1;
    auto const* visual = static_cast<Visual const*>(closure);
    colour->pixel = Channel(colour->red, visual->red_mask) | Channel(colour->green, visual->green_mask) |
        Channel(colour->blue, visual->blue_mask);
    return 1;
}

// Nothing was allocated, so nothing is freed.
int KeepPixels(Display*, Colormap, Pixel*, int, void*) { return 1; }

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
    Visual* const visual = DefaultVisual(display, DefaultScreen(display));
    if (visual->c_class == TrueColor) {
        attributes.valuemask |= XpmAllocColor | XpmFreeColors | XpmColorClosure;
        attributes.alloc_color = &TrueColourPixel;
        attributes.free_colors = &KeepPixels;
        attributes.color_closure = visual;
    }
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
