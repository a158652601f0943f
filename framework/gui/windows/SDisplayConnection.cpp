#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/threading/ThreadLocal.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn::gui {
namespace {

Display* dps = nullptr;  // opened and closed on the loading thread only
std::atomic<Display*> dp{nullptr};  // the display of the latest editor open that gave one
// Plain storage, so that it is ready before any static constructor of the library runs.
char displayName[256];
VORN_THREAD_LOCAL Display* threadDisplay = nullptr;

}  // namespace

void InitThreads()
{
    // Safe to repeat: Xlib only initialises once.
    XInitThreads();
}

bool OpenLibraryDisplay()
{
    char const* name = std::getenv("DISPLAY");
    std::snprintf(displayName, sizeof displayName, "%s", name ? name : ":0.0");
    dps = XOpenDisplay(displayName);
    if (!dps) {
        std::fputs("Error: XOpenDisplay failed.\n", stderr);
        return false;
    }
    XFlush(dps);
    return true;
}

void LoadXlibHelpers(Display* display)
{
    if (!display) return;
    // Each of these asks for the helper once per process (without a reply).
    static char const bits[1] = {0};
    Pixmap const bitmap = XCreateBitmapFromData(display, DefaultRootWindow(display), bits, 1, 1);
    if (bitmap) {
        XColor colour{};
        XFreeCursor(display, XCreatePixmapCursor(display, bitmap, bitmap, &colour, &colour, 0, 0));
        XFreePixmap(display, bitmap);
    }
    XFreeCursor(display, XCreateFontCursor(display, XC_left_ptr));
}

void CloseLibraryDisplay()
{
    if (dps) XCloseDisplay(dps);
    dps = nullptr;
}

_XDisplay* LibraryDisplay() { return dps; }

char const* LibraryDisplayName() { return displayName; }

void AdoptHostDisplay(_XDisplay* display)
{
    // The latest, not the first: a host may close the connection it handed
    // over before and open the editor again on a new one.
    if (display) dp.store(display);
}

void AdoptHostDisplayValue(std::intptr_t value) { AdoptHostDisplay(reinterpret_cast<Display*>(value)); }

void ReleaseHostDisplay() { dp.store(nullptr); }

_XDisplay* HostDisplay() { return dp.load(); }

void SetThreadDisplay(_XDisplay* display) { threadDisplay = display; }

_XDisplay* ThreadDisplay() { return threadDisplay; }

_XDisplay* ActiveDisplay()
{
    if (threadDisplay) return threadDisplay;
    Display* host = dp.load();
    return host ? host : dps;
}

}  // namespace vorn::gui
