// The monitor layout of the X display: one rectangle per monitor in screen
// coordinates and the bounds of them all (always including the origin).
// Filled once at load and only read afterwards, so it takes no lock.
#pragma once

#include "framework/gui/windows/SDisplayInfo.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <X11/Xlib.h>

#include <vector>

namespace vorn::gui {

class SControl;

class SDisplay {
public:
    using Rect = vorn::math::geom::Rectangle<int, 2>;
    using Pt = vorn::math::geom::Point<int, 2>;

    SDisplay();

    // Loading thread. Rebuilds the layout from Xinerama, else the work areas of
    // several X screens, else the default screen's size (split into bands when
    // its shape suggests several monitors). The current display is used when
    // display is null; with no display at all there is one empty monitor.
    void AllMonitorRects(Display* display = nullptr);
    // Does nothing: named monitor descriptions are not collected.
    void AllMonitorInfos();

    // Editor thread. Centres control on the monitor containing its centre, or
    // on the monitor containing p. A null control does nothing.
    void CenterOnWindow(SControl* control);
    void CenterOnWindow(SControl* control, Pt const& p);

    // Any thread. The first monitor containing p (edges included), else the first monitor.
    Rect MonitorRect(Pt const& p) const;
    // The same for the control's centre; the first monitor for a null control.
    Rect MonitorRect(SControl* control) const;
    // Top-left corner that centres a width × height box on the monitor containing p.
    Pt CenteredPosition(Pt const& p, int width, int height) const;

    // The fallback for a screen of width × height with no other source: one
    // monitor, or bands when the screen is much taller or wider than 5 : 4.
    // Pure: no X call. A size of 0 or less gives one monitor.
    void SplitScreen(int width, int height);

    std::vector<Rect> const& GetMonitors() const { return monitors; }
    int GetCount() const { return count; }
    Rect const& GetBounds() const { return bounds; }
    bool IsSplit() const { return split; }
    std::vector<SDisplayInfo> const& GetInfos() const { return infos; }

    // Any thread. The process's layout, registered by the system facts at load; null before.
    static SDisplay* GetLayout();
    static void SetLayout(SDisplay* layout);

private:
    void AddMonitor(int x, int y, int width, int height);
    bool AddXineramaScreens(Display* display);
    void AddWorkAreas(Display* display);

    std::vector<SDisplayInfo> infos;
    std::vector<Rect> monitors;
    int count;
    Rect bounds;
    bool split;
};

}  // namespace vorn::gui
