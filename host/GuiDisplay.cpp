#include "host/GuiDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace vqhost {
namespace {

Display* lookingConnection = nullptr;

// Errors of this connection's requests about windows that went away meanwhile
// are expected: it only looks. Any other error would end a real host; here it
// is reported and the run goes on.
int ReportErrors(Display* display, XErrorEvent* error)
{
    if (display == lookingConnection) return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vqhost: X error: %s (request %d, resource 0x%lx)\n", text, error->request_code,
                 error->resourceid);
    return 0;
}

unsigned long Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long const max = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / max;
}

// Pixel values to RGB, by the visual's masks or, for colour maps, by asking.
class PixelColours {
public:
    PixelColours(Display* display, Visual* visual, Colormap colormap)
        : display(display), visual(visual), colormap(colormap)
    {
    }

    unsigned long Rgb(unsigned long pixel)
    {
        if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
            return (Channel(pixel, visual->red_mask) << 16) | (Channel(pixel, visual->green_mask) << 8) |
                Channel(pixel, visual->blue_mask);
        }
        auto const known = cache.find(pixel);
        if (known != cache.end()) return known->second;
        XColor colour{};
        colour.pixel = pixel;
        XQueryColor(display, colormap, &colour);
        unsigned long const rgb = ((colour.red >> 8) << 16) | ((colour.green >> 8) << 8) | (colour.blue >> 8);
        cache[pixel] = rgb;
        return rgb;
    }

private:
    Display* display;
    Visual* visual;
    Colormap colormap;
    std::map<unsigned long, unsigned long> cache;
};

// Depth first over the windows under parent; stops when visit returns true.
bool Walk(Display* display, Window parent, std::function<bool(Window)> const& visit)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = visit(children[i]) || Walk(display, children[i], visit);
    if (children) XFree(children);
    return found;
}

std::string WindowName(Display* display, Window window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) return std::string();
    std::string const text(name);
    XFree(name);
    return text;
}

bool NameMatches(std::string const& name, std::string const& wanted)
{
    if (name == wanted) return true;
    return name.size() > wanted.size() && name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0;
}

}  // namespace

GuiDisplay::GuiDisplay()
{
    display = XOpenDisplay(nullptr);
    if (!display) return;
    lookingConnection = display;
    XSetErrorHandler(ReportErrors);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    xtest = XTestQueryExtension(display, &event, &error, &major, &minor) == True;
}

GuiDisplay::~GuiDisplay()
{
    if (display) XCloseDisplay(display);
    lookingConnection = nullptr;
}

void GuiDisplay::SetTitle(unsigned long frame, std::string const& title)
{
    if (!display) return;
    XStoreName(display, frame, title.c_str());
    XSync(display, False);
}

bool GuiDisplay::HasMappedChild(unsigned long frame)
{
    if (!display) return false;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &root, &up, &children, &count)) return false;
    bool mapped = false;
    for (unsigned int i = 0; i < count && !mapped; ++i) {
        XWindowAttributes attributes{};
        mapped = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
    }
    if (children) XFree(children);
    return mapped;
}

bool GuiDisplay::FindWindow(unsigned long frame, std::string const& name, FrameBox& box)
{
    if (!display) return false;
    Window found = 0;
    std::string foundName;
    Walk(display, frame, [&](Window window) {
        std::string const text = WindowName(display, window);
        if (text.empty() || !NameMatches(text, name)) return false;
        found = window;
        foundName = text;
        return true;
    });
    if (!found) return false;
    XWindowAttributes attributes{};
    Window child = 0;
    if (!XGetWindowAttributes(display, found, &attributes)) return false;
    if (!XTranslateCoordinates(display, found, frame, 0, 0, &box.x, &box.y, &child)) return false;
    box.width = attributes.width;
    box.height = attributes.height;
    box.name = foundName;
    return true;
}

bool GuiDisplay::ReadFrame(unsigned long frame, RgbPicture& picture)
{
    if (!display) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, frame, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display, frame, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    PixelColours colours(display, attributes.visual, attributes.colormap);
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3, 0);
    size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            unsigned long const rgb = colours.Rgb(XGetPixel(image, x, y));
            picture.pixels[at++] = static_cast<uint8_t>(rgb >> 16);
            picture.pixels[at++] = static_cast<uint8_t>(rgb >> 8);
            picture.pixels[at++] = static_cast<uint8_t>(rgb);
        }
    }
    XDestroyImage(image);
    return true;
}

bool GuiDisplay::FrameToRoot(unsigned long frame, int x, int y, int& rootX, int& rootY)
{
    Window child = 0;
    return XTranslateCoordinates(display, frame, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
}

bool GuiDisplay::MoveTo(unsigned long frame, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    if (!display || !xtest || !FrameToRoot(frame, x, y, rootX, rootY)) return false;
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    return true;
}

bool GuiDisplay::Click(unsigned long frame, int x, int y)
{
    if (!MoveTo(frame, x, y)) return false;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool GuiDisplay::WritePng(std::string const& path, RgbPicture const& picture, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vqhost
