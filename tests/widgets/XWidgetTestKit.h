// Small helpers of the widget tests: window geometry and pixels read back
// from the server, real pointer input through XTest, and waiting for a
// window's map state.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace vqwidgets {

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Position in the parent window and size.
inline Geometry GeometryOf(Display* display, Window window)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    return Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
}

inline unsigned long PixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    unsigned long const pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// The point (x, y) of the window on the screen.
inline void ToScreen(Display* display, Window window, int& x, int& y)
{
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &x, &y, &child);
}

inline void MovePointer(Display* display, Window window, int x, int y)
{
    ToScreen(display, window, x, y);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

inline void Button(Display* display, unsigned int button, bool press)
{
    XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
    XSync(display, False);
}

// Waits (up to two seconds) until the window is mapped (or unmapped).
inline bool WaitMapped(Display* display, Window window, bool mapped)
{
    for (int i = 0; i < 400; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && (attributes.map_state != IsUnmapped) == mapped)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline Atom AtomNamed(Display* display, char const* name) { return XInternAtom(display, name, False); }

// What a window manager sends when the user closes a window.
inline void SendCloseRequest(Display* display, Window window)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = AtomNamed(display, "WM_PROTOCOLS");
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(AtomNamed(display, "WM_DELETE_WINDOW"));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &message);
    XSync(display, False);
}

}  // namespace vqwidgets
