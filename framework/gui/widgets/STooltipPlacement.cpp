#include "framework/gui/widgets/STooltipPlacement.h"

#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/widgets/SToolTipData.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <climits>

namespace vorn::gui {

namespace {

using Point = STooltipPlacement::Point;
using Rect = STooltipPlacement::Rect;

// Halving by an arithmetic shift, rounding towards minus infinity.
int Half(int value) { return value >> 1; }

bool Contains(Rect const& outer, Rect const& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

// Whether the monitors together cover every pixel of area (a tooltip may
// straddle the seam between two monitors).
bool Covered(std::vector<Rect> const& monitors, Rect const& area)
{
    std::vector<int> xs{area.left, area.right};
    std::vector<int> ys{area.top, area.bottom};
    for (Rect const& m : monitors) {
        if (m.left > area.left && m.left < area.right) xs.push_back(m.left);
        if (m.right > area.left && m.right < area.right) xs.push_back(m.right);
        if (m.top > area.top && m.top < area.bottom) ys.push_back(m.top);
        if (m.bottom > area.top && m.bottom < area.bottom) ys.push_back(m.bottom);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // Every cell of the grid the monitors' edges cut the area into lies on one monitor.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i] == xs[i + 1]) continue;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            if (ys[j] == ys[j + 1]) continue;
            Rect const cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
            bool inside = false;
            for (Rect const& m : monitors)
                inside = inside || Contains(m, cell);
            if (!inside) return false;
        }
    }
    return true;
}

bool ContainsPoint(Rect const& area, Point const& p)
{
    return p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom;
}

long long DistanceSquared(Rect const& area, Point const& p)
{
    long long const dx = p.x < area.left ? area.left - p.x : (p.x >= area.right ? p.x - area.right + 1 : 0);
    long long const dy = p.y < area.top ? area.top - p.y : (p.y >= area.bottom ? p.y - area.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// The one coordinate of a box of the given size kept inside [low, high).
int Clamp(int value, int size, int low, int high)
{
    if (value + size > high) value = high - size;
    if (value < low) value = low;
    return value;
}

int OppositeSide(int side)
{
    switch (side) {
    case STooltipPlacement::ABOVE:
        return STooltipPlacement::BELOW;
    case STooltipPlacement::RIGHT:
        return STooltipPlacement::LEFT;
    case STooltipPlacement::BELOW:
        return STooltipPlacement::ABOVE;
    default:
        return STooltipPlacement::RIGHT;
    }
}

}  // namespace

int STooltipPlacement::Width(Rect const& text) { return std::max(0, text.right - text.left) + kMarginWidth; }

int STooltipPlacement::Height(Rect const& text) { return std::max(0, text.bottom - text.top) + kMarginHeight; }

STooltipPlacement::Point STooltipPlacement::Candidate(Input const& input, bool flipped, int width, int height)
{
    int const cw = input.controlWidth;
    int const ch = input.controlHeight;
    int const side = flipped ? OppositeSide(input.mode) : input.mode;
    Point local;
    switch (side) {
    case ABOVE:
        local = Point{Half(cw - width), -height - kGap};
        break;
    case RIGHT:
        local = Point{cw + kGap, Half(ch - height)};
        break;
    case BELOW:
        local = Point{Half(cw - width), ch + kGap};
        break;
    default:
        local = Point{-kGap - width, Half(ch - height)};
        break;
    }
    Point const& offset = flipped ? input.flippedOffset : input.offset;
    return Point{input.controlOrigin.x + local.x + offset.x, input.controlOrigin.y + local.y + offset.y};
}

// The first choice is tested with the text size for the right and lower
// edges, and with the window's corner for the upper and left ones.
bool STooltipPlacement::FirstChoiceFits(Input const& input, Point const& where, int textWidth, int textHeight)
{
    switch (input.mode) {
    case ABOVE:
        return where.y >= input.screen.top;
    case RIGHT:
        return where.x + textWidth <= input.screen.right;
    case BELOW:
        return where.y + textHeight <= input.screen.bottom;
    default:
        return where.x >= input.screen.left;
    }
}

std::vector<STooltipPlacement::Rect> STooltipPlacement::Monitors(Input const& input)
{
    return input.monitors.empty() ? std::vector<Rect>{input.screen} : input.monitors;
}

bool STooltipPlacement::OnMonitors(Input const& input, Point const& where, int width, int height)
{
    return Covered(Monitors(input), Rect{where.x, where.y, where.x + width, where.y + height});
}

// A tooltip off the monitors is pushed onto the monitor of the control's
// centre (or the monitor nearest to it).
STooltipPlacement::Point STooltipPlacement::KeepOnMonitor(Input const& input, Point where, int width, int height)
{
    if (OnMonitors(input, where, width, height)) return where;
    std::vector<Rect> const monitors = Monitors(input);
    Point const centre{input.controlOrigin.x + Half(input.controlWidth),
                       input.controlOrigin.y + Half(input.controlHeight)};
    Rect const* home = nullptr;
    long long best = LLONG_MAX;
    for (Rect const& monitor : monitors) {
        if (monitor.right <= monitor.left || monitor.bottom <= monitor.top) continue;
        long long const distance = ContainsPoint(monitor, centre) ? -1 : DistanceSquared(monitor, centre);
        if (distance < best) {
            best = distance;
            home = &monitor;
        }
    }
    if (!home) return where;
    return Point{Clamp(where.x, width, home->left, home->right), Clamp(where.y, height, home->top, home->bottom)};
}

STooltipPlacement::Result STooltipPlacement::Compute(Input const& input)
{
    Result result;
    int const width = Width(input.text);
    int const height = Height(input.text);
    if (input.mode < ABOVE || input.mode > LEFT) {
        result.where = KeepOnMonitor(input, Point{0, 0}, width, height);
        return result;
    }
    int const textWidth = width - kMarginWidth;
    int const textHeight = height - kMarginHeight;
    Point const first = Candidate(input, false, width, height);
    result.flipped = !FirstChoiceFits(input, first, textWidth, textHeight);
    result.where = result.flipped ? Candidate(input, true, width, height) : first;
    if (OnMonitors(input, result.where, width, height)) return result;
    // Off the monitors (a frame past the edge, a hole in the layout): the
    // other side when that one is wholly shown, else pushed onto the monitor.
    Point const other = Candidate(input, !result.flipped, width, height);
    if (OnMonitors(input, other, width, height)) {
        result.flipped = !result.flipped;
        result.where = other;
        return result;
    }
    result.where = KeepOnMonitor(input, result.where, width, height);
    return result;
}

bool STooltipPlacement::Open(SControl* control, SToolTipData* record)
{
    if (!control || !record) return false;
    SToolTip* tip = record->GetTip();
    Display* display = control->GetDisplay();
    if (!tip || !display || !control->GetWindow()) return false;
    tip->SetFlipped(false);

    Input input;
    input.mode = record->GetPosition();
    Window child = 0;
    {
        // The control's window may have gone with a host's frame since the event was queued.
        SErrorTrap trap(display);
        if (!XTranslateCoordinates(display, control->GetWindow(), DefaultRootWindow(display), 0, 0,
                                   &input.controlOrigin.x, &input.controlOrigin.y, &child) ||
            trap.Failed())
            return false;
    }
    Rect const& position = control->GetPosition();
    input.controlWidth = position.right - position.left;
    input.controlHeight = position.bottom - position.top;
    input.text = record->GetBounds();
    input.offset = record->GetNormalOffset();
    input.flippedOffset = record->GetFlippedOffset();
    SDisplay const* layout = SDisplay::GetLayout();
    if (layout && !layout->GetMonitors().empty()) {
        input.screen = layout->GetBounds();
        input.monitors = layout->GetMonitors();
    } else {
        // No layout gathered (no system facts): the screen of the control's display.
        int const screen = DefaultScreen(display);
        input.screen = Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }

    Result const result = Compute(input);
    tip->SetFlipped(result.flipped);
    control->ShowTooltip(result.where);
    return true;
}

}  // namespace vorn::gui
