/*
 * Builds the list of monitor rectangles and uses it to place controls. AllMonitorRects clears the
 * old layout and tries Xinerama, then the work areas of several X screens, then SplitScreen,
 * moving on while no rectangle has been found. Centring goes from a control's centre to the
 * monitor that holds it, then to a corner from CenteredPosition, and ends in SetPosition. The
 * lookups read the list without a lock, so it must not be rebuilt while they run.
 */
#include "framework/gui/windows/SDisplay.h"

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vorn::gui {

namespace {

// Only the pointer is atomic and it is not owned: SetLayout deletes nothing, so whoever registers
// a layout keeps it alive while it is in use.
std::atomic<SDisplay*> processLayout{nullptr};

// The fallback split assumes monitors of 5 : 4 (height 0.8 of the width).
float const kMonitorShape = 0.8f;
// Ratios above 1.5 round to 2 or more, so a split gives at least two bands.
float const kSplitThreshold = 1.5f;

// With all edges included, a point on the border of two adjoining monitors lies in both;
// MonitorRect takes the one listed first.
bool Contains(SDisplay::Rect const& m, SDisplay::Pt const& p)
{
    return m.left <= p.x && p.x <= m.right && m.top <= p.y && p.y <= m.bottom;
}

// The control's centre in screen coordinates; halving keeps the sign.
SDisplay::Pt ScreenCentre(SControl* control)
{
    int x = 0;
    int y = 0;
    control->GetClient2Screen(&x, &y);
    // Only the size is used from here; the origin comes from GetClient2Screen.
    SDisplay::Rect const& position = control->GetPosition();
    return SDisplay::Pt{x + (position.GetWidth() >> 1), y + (position.GetHeight() >> 1)};
}

}  // namespace

SDisplay::SDisplay() : count(0), split(false) {}

SDisplay* SDisplay::GetLayout() { return processLayout.load(); }

void SDisplay::SetLayout(SDisplay* layout) { processLayout.store(layout); }

void SDisplay::AllMonitorInfos() {}

void SDisplay::AllMonitorRects(Display* display)
{
    monitors.clear();
    // AddMonitor only ever widens the bounds, so without this reset the extent of an earlier
    // layout would remain.
    bounds = Rect{};
    split = false;
    count = 0;
    // ActiveDisplay prefers the calling thread's display, then the host's, then the library's own;
    // it may still be null.
    if (!display) display = ActiveDisplay();
    if (display && !AddXineramaScreens(display)) AddWorkAreas(display);
    if (monitors.empty()) {
        if (display) {
            int const screen = DefaultScreen(display);
            SplitScreen(DisplayWidth(display, screen), DisplayHeight(display, screen));
        } else {
            SplitScreen(0, 0);
        }
    }
    // The helpers set count to the number of screens reported, which can exceed the rectangles
    // added when a work area could not be read.
    count = static_cast<int>(monitors.size());
}

void SDisplay::AddMonitor(int x, int y, int width, int height)
{
    monitors.push_back(Rect{x, y, x + width, y + height});
    bounds.left = std::min(bounds.left, x);
    bounds.top = std::min(bounds.top, y);
    bounds.right = std::max(bounds.right, x + width);
    bounds.bottom = std::max(bounds.bottom, y + height);
}

bool SDisplay::AddXineramaScreens(Display* display)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XINERAMA", &opcode, &event, &error) || !XineramaIsActive(display)) return false;
    int number = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &number);
    count = number;
    if (!screens) return false;
    for (int i = 0; i < number; ++i)
        AddMonitor(screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height);
    XFree(screens);
    return !monitors.empty();
}

void SDisplay::AddWorkAreas(Display* display)
{
    count = ScreenCount(display);
    // With a single screen no rectangle is added, and the caller falls back to splitting by shape.
    if (count <= 1) return;
    // True means the atom is only looked up, not created; None shows that nothing has defined it
    // on this server.
    Atom const workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea == None) return;
    for (int screen = 0; screen < count; ++screen) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads just the first four values, x, y, width and height; whatever follows is left
        // unread.
        int const status = XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL,
                                              &type, &format, &items, &after, &data);
        if (status != Success) continue;
        if (type == XA_CARDINAL && format == 32 && items == 4 && data) {
            // Format-32 data comes back as longs, whatever the size of long.
            long const* area = reinterpret_cast<long const*>(data);
            AddMonitor(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                       static_cast<int>(area[3]));
        }
        if (data) XFree(data);
    }
}

void SDisplay::SplitScreen(int width, int height)
{
    monitors.clear();
    split = false;
    bounds = Rect{0, 0, std::max(width, 0), std::max(height, 0)};
    // Also keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0) {
        monitors.push_back(bounds);
        count = 1;
        return;
    }
    // The two ratios are reciprocals, so at most one of them passes the threshold. For 2560 x
    // 1024, wide is 2048 / 1024 = 2 and the screen splits; for 1920 x 1080 it is about 1.42 and
    // the screen stays whole.
    float const tall = static_cast<float>(height) / (kMonitorShape * static_cast<float>(width));
    float const wide = kMonitorShape * static_cast<float>(width) / static_cast<float>(height);
    if (tall > kSplitThreshold) {
        split = true;
        // lrintf rounds halfway values to the even neighbour.
        long const bands = std::lrintf(tall);
        int const band = static_cast<int>(std::lrintf(static_cast<float>(height) / tall));
        for (long i = 0; i < bands; ++i) {
            int const top = static_cast<int>(i) * band;
            monitors.push_back(Rect{0, top, width, top + band});
        }
    } else if (wide > kSplitThreshold) {
        split = true;
        long const bands = std::lrintf(wide);
        // Dividing by wide leaves height / 0.8, so a band is 5 : 4 however wide the screen is: a
        // height of 1024 gives bands of 1280, here 0 to 1280 and 1280 to 2560.
        int const band = static_cast<int>(std::lrintf(static_cast<float>(width) / wide));
        for (long i = 0; i < bands; ++i) {
            int const left = static_cast<int>(i) * band;
            monitors.push_back(Rect{left, 0, left + band, height});
        }
    } else {
        monitors.push_back(bounds);
    }
    count = static_cast<int>(monitors.size());
}

SDisplay::Rect SDisplay::MonitorRect(Pt const& p) const
{
    for (Rect const& m : monitors) {
        if (Contains(m, p)) return m;
    }
    // Reached when p lies in a gap or off the screen; the empty check covers a layout not yet
    // filled.
    return monitors.empty() ? Rect{} : monitors.front();
}

SDisplay::Rect SDisplay::MonitorRect(SControl* control) const
{
    if (!control) return monitors.empty() ? Rect{} : monitors.front();
    return MonitorRect(ScreenCentre(control));
}

void SDisplay::CenterOnWindow(SControl* control)
{
    if (control) CenterOnWindow(control, ScreenCentre(control));
}

void SDisplay::CenterOnWindow(SControl* control, Pt const& p)
{
    if (!control) return;
    SDisplay::Rect const& position = control->GetPosition();
    Pt const corner = CenteredPosition(p, position.GetWidth(), position.GetHeight());
    control->SetPosition(corner.x, corner.y);
}

// The point only selects the monitor. On one spanning 1920 to 3840 by 0 to 1080, an 800 x 600 box
// goes to 1920 + 560 = 2480 and 240. A box wider than the monitor gets a corner left of its edge:
// 2000 on 1920 gives an offset of -40.
SDisplay::Pt SDisplay::CenteredPosition(Pt const& p, int width, int height) const
{
    Rect const m = MonitorRect(p);
    return Pt{m.left + (((m.right - m.left) - width) >> 1), m.top + (((m.bottom - m.top) - height) >> 1)};
}

}  // namespace vorn::gui
