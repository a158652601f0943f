// SControl's geometry: showing and hiding, stacking, moving, sizing, centring
// on a monitor, reading the size back, reparenting, the rounded shape, and
// converting between the window's and the screen's coordinates.
#include "framework/gui/windows/SControl.h"

#include "framework/gui/windows/SControlWire.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>

namespace vorn::gui {

namespace {

using wire::Add;
using wire::Root;
using wire::WireCoordinate;
using wire::WireSize;

}  // namespace

// ---------------------------------------------------------------------------
// Visibility, geometry

// Inside a host's frame our window may be gone with the frame at any moment:
// each request on it is covered; nobody asks whether a map, move or resize
// worked, so those make no round trip of their own.

void SControl::Show()
{
    if (state & STATE_VISIBLE) return;
    if (HasWindow()) {
        SErrorTrap trap(InForeignWindow() ? display.load() : nullptr, SErrorTrap::kDeferred);
        XMapRaised(display, window);
    }
    state |= STATE_VISIBLE;
    Refresh();
}

void SControl::Hide()
{
    if ((state & STATE_VISIBLE) && HasWindow()) {
        // Inside a host's frame the window may be gone with the frame (editors
        // close after hosts destroy their frames).
        SErrorTrap trap(InForeignWindow() ? display.load() : nullptr);
        XUnmapWindow(display, window);
    }
    state &= ~STATE_VISIBLE;
}

void SControl::Foreground(bool)
{
    if (!HasWindow()) return;
    SErrorTrap trap(InForeignWindow() ? display.load() : nullptr, SErrorTrap::kDeferred);
    XRaiseWindow(display, window);
}

void SControl::Move(int dx, int dy)
{
    position = Rect{Add(position.left, dx), Add(position.top, dy), Add(position.right, dx), Add(position.bottom, dy)};
    if (!HasWindow()) return;
    SErrorTrap trap(InForeignWindow() ? display.load() : nullptr, SErrorTrap::kDeferred);
    XMoveWindow(display, window, WireCoordinate(position.left), WireCoordinate(position.top));
}

void SControl::Move(Point& d) { Move(d.x, d.y); }

void SControl::Move(Point const& d) { Move(d.x, d.y); }

void SControl::SetPosition(int x, int y)
{
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    position = Rect{x, y, Add(x, width), Add(y, height)};
    if (!HasWindow()) return;
    SErrorTrap trap(InForeignWindow() ? display.load() : nullptr, SErrorTrap::kDeferred);
    XMoveWindow(display, window, WireCoordinate(x), WireCoordinate(y));
}

void SControl::SetSize(int width, int height)
{
    position.right = Add(position.left, width);
    position.bottom = Add(position.top, height);
    client.right = Add(client.left, width);
    client.bottom = Add(client.top, height);
    if (!HasWindow()) return;
    SErrorTrap trap(InForeignWindow() ? display.load() : nullptr, SErrorTrap::kDeferred);
    XResizeWindow(display, window, WireSize(width), WireSize(height));
}

void SControl::Center()
{
    // The centre is the window's own, on the screen.
    Point centre{0, 0};
    GetClient2Screen(centre);
    centre.x += (position.right - position.left) >> 1;
    centre.y += (position.bottom - position.top) >> 1;
    Center(centre);
}

void SControl::Center(Point& p)
{
    SDisplay* const layout = SDisplay::GetLayout();
    if (!layout) return;
    Point const corner = layout->CenteredPosition(p, position.right - position.left, position.bottom - position.top);
    SetPosition(corner.x, corner.y);
}

void SControl::Resized(bool refresh)
{
    if (!HasWindow()) return;
    XWindowAttributes attributes{};
    SErrorTrap trap(InForeignWindow() ? display.load() : nullptr);
    bool const known = XGetWindowAttributes(display, window, &attributes) != 0;
    trap.Answered();
    if (!known || trap.Failed()) return;
    position =
        Rect{attributes.x, attributes.y, Add(attributes.x, attributes.width), Add(attributes.y, attributes.height)};
    client = Rect{0, 0, attributes.width, attributes.height};
    if (refresh) Refresh();
}

void SControl::Reparent(int target)
{
    bool const wasVisible = (state & STATE_VISIBLE) != 0;
    Hide();
    if (!HasWindow()) return;
    Window const newParent = target ? static_cast<Window>(static_cast<unsigned int>(target)) : Root(display);
    // The old parent (a host's frame) may have taken our window with it, and the
    // new one may be gone too.
    SErrorTrap trap(display, true);
    XWindowAttributes attributes{};
    bool const known = XGetWindowAttributes(display, window, &attributes);
    trap.Answered();
    if (!known || trap.Failed()) {
        std::fputs("Error: the window is gone; it cannot be moved.\n", stderr);
        WindowGone();
        return;
    }
    XReparentWindow(display, window, newParent, attributes.x, attributes.y);
    if (trap.Failed()) {
        std::fprintf(stderr, "Error: the window could not be moved into window 0x%lx.\n", newParent);
        return;
    }
    xparent = newParent;
    if (wasVisible) Show();
}

void SControl::SetRoundShape(bool round)
{
    if (!HasWindow()) return;
    if (!round) {
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    auto const w = static_cast<unsigned short>(position.right - position.left);
    auto const h = static_cast<unsigned short>(position.bottom - position.top);
    // Corner pieces: 5, 3, 2, 1 and 1 pixels of the outermost five rows.
    struct Piece {
        int x, y, width, height;
    };
    Piece const pieces[] = {
        {0, 0, 5, 1},         {0, 1, 3, 1},         {0, 2, 2, 1},         {0, 3, 1, 2},
        {w - 5, 0, 5, 1},     {w - 3, 1, 3, 1},     {w - 2, 2, 2, 1},     {w - 1, 3, 1, 2},
        {0, h - 1, 5, 1},     {0, h - 2, 3, 1},     {0, h - 3, 2, 1},     {0, h - 5, 1, 2},
        {w - 5, h - 1, 5, 1}, {w - 3, h - 2, 3, 1}, {w - 2, h - 3, 2, 1}, {w - 1, h - 5, 1, 2},
    };
    Region corners = XCreateRegion();
    for (Piece const& piece : pieces) {
        XRectangle r{static_cast<short>(piece.x), static_cast<short>(piece.y), static_cast<unsigned short>(piece.width),
                     static_cast<unsigned short>(piece.height)};
        XUnionRectWithRegion(&r, corners, corners);
    }
    Region full = XCreateRegion();
    XRectangle whole{0, 0, w, h};
    XUnionRectWithRegion(&whole, full, full);
    XSubtractRegion(full, corners, full);
    XDestroyRegion(corners);
    XShapeCombineRegion(display, window, ShapeBounding, 0, 0, full, ShapeSet);
    XDestroyRegion(full);
}

// ---------------------------------------------------------------------------
// Coordinates

void SControl::GetClient2Screen(int* x, int* y)
{
    if (!HasWindow() || !x || !y) return;
    int sx = 0;
    int sy = 0;
    Window child = 0;
    // Asked from event handlers too: the window may have gone with a host's frame.
    SErrorTrap trap(display);
    if (XTranslateCoordinates(display, window, Root(display), *x, *y, &sx, &sy, &child) && !trap.Failed()) {
        *x = sx;
        *y = sy;
    }
}

void SControl::GetClient2Screen(Point& p) { GetClient2Screen(&p.x, &p.y); }

void SControl::GetScreen2Client(int* x, int* y)
{
    if (!HasWindow() || !x || !y) return;
    int cx = 0;
    int cy = 0;
    Window child = 0;
    SErrorTrap trap(display);
    if (XTranslateCoordinates(display, Root(display), window, *x, *y, &cx, &cy, &child) && !trap.Failed()) {
        *x = cx;
        *y = cy;
    }
}

void SControl::GetScreen2Client(Point& p) { GetScreen2Client(&p.x, &p.y); }

SControl::Point SControl::GetTopPosition()
{
    if (!HasWindow()) return Point{};
    Window const root = Root(display);
    Window current = window;
    SErrorTrap trap(display);
    while (current != root) {
        Window treeRoot = 0;
        Window above = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Status const ok = XQueryTree(display, current, &treeRoot, &above, &children, &count);
        if (children) XFree(children);
        if (!ok || above == 0 || above == root) break;
        current = above;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, current, &attributes)) return Point{};
    return Point{attributes.x, attributes.y};
}

SControl::Point SControl::GetScreenPosition()
{
    if (!HasWindow()) return Point{};
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return Point{};
    return Point{attributes.x, attributes.y};
}

}  // namespace vorn::gui
