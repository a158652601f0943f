/*
 * Looks at the editor's frame and sends it pointer input over an X connection separate from the
 * editor host's. Frames are passed in as window ids, and windows, pixels and positions are queried
 * afresh on each call because the plug-in can change them at any time. Pointer actions turn frame
 * coordinates into root coordinates, then inject events through XTest. An error handler for the
 * whole process ignores this connection's errors, so failures show up as false results instead.
 */
#include "host/GuiDisplay.h"

#include "host/PixelColours.h"
#include "host/PngFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <functional>

namespace vqhost {
namespace {

// Xlib's error handler is process-wide and is given just the Display, so this is how it recognises
// the looking connection.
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

// Depth first over the windows under parent; stops when visit returns true.
bool Walk(Display* display, Window parent, std::function<bool(Window)> const& visit)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that has vanished counts as a branch without a match.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return false;
    bool found = false;
    // A window is tested before its own children. XQueryTree lists siblings from bottom to top, so
    // the lowest matching sibling wins.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = visit(children[i]) || Walk(display, children[i], visit);
    if (children) XFree(children);
    return found;
}

// Gives an empty string both for a window without a name and for a failed request. The text is
// copied before Xlib's buffer is freed.
std::string WindowName(Display* display, Window window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) return std::string();
    std::string const text(name);
    XFree(name);
    return text;
}

// "Send" matches "Reverb Send": the last 4 of its 11 characters are compared, from position 7. An
// empty wanted text would match everything; ParseGuiAction rejects it.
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
    // Closing still syncs with the server and can raise errors, so the connection stays marked
    // until that is over.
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
        // IsViewable also requires the ancestors to be mapped, so a child in an unmapped frame
        // does not count.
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
    // Translating the window's own origin gives its place in the frame at whatever depth it is
    // nested; the x and y attributes would be relative to its direct parent.
    if (!XTranslateCoordinates(display, found, frame, 0, 0, &box.x, &box.y, &child)) return false;
    box.width = attributes.width;
    box.height = attributes.height;
    // The full name, which can be longer than the ending that was searched for.
    box.name = foundName;
    return true;
}

bool GuiDisplay::ReadFrame(unsigned long frame, RgbPicture& picture)
{
    if (!display) return false;
    XWindowAttributes attributes{};
    // XGetImage fails on a window that is not viewable, so that case is settled first.
    if (!XGetWindowAttributes(display, frame, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display, frame, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    // Pixel values depend on the frame's visual and colormap, so they are converted before being
    // stored. The result 0x336699 is written as the bytes 0x33, 0x66, 0x99.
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

// XTest moves the pointer in root coordinates. The display is not checked here, so callers do that
// first.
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
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    return true;
}

// MoveTo's checks cover the button events too. Press and release are synced separately, so the
// server has handled the press before the release is sent.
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
    if (!WriteRgbPng(path, picture.width, picture.height, picture.pixels.data(), error)) {
        // Replaces whatever text the PNG writer left with one that names the path.
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vqhost
