// Where a hover tooltip goes around its control: the preferred side, the
// opposite side when the first choice leaves the screen, and always on a monitor.
#pragma once

#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <vector>

namespace vorn::gui {

class SControl;
class SToolTipData;

class STooltipPlacement {
public:
    using Point = math::geom::Point<int, 2>;
    using Rect = math::geom::Rectangle<int, 2>;

    // Position modes of a tooltip record.
    enum { ABOVE = 0, RIGHT = 1, BELOW = 2, LEFT = 3 };
    // Margins of the tooltip window around its text.
    static int const kMarginWidth = 48;
    static int const kMarginHeight = 16;
    // Gap between the control and the tooltip.
    static int const kGap = 3;

    struct Input {
        int mode = ABOVE;
        Point controlOrigin;  // the control's (0, 0) on the screen
        int controlWidth = 0;
        int controlHeight = 0;
        Rect text;  // the record's bounds
        Point offset;
        Point flippedOffset;
        Rect screen;  // bounds of the monitor layout
        std::vector<Rect> monitors;  // empty: the screen is the one monitor
    };

    struct Result {
        Point where;  // the tooltip window's top-left corner on the screen
        bool flipped = false;
    };

    // Any thread; no X call.
    static Result Compute(Input const& input);

    // Editor thread. Places the control's tooltip for record (its window's
    // flipped flag included) and opens it with ShowTooltip. False when there is
    // nothing to show.
    static bool Open(SControl* control, SToolTipData* record);

    // The tooltip window's size for a text rectangle, never below 1 x 1.
    static int Width(Rect const& text);
    static int Height(Rect const& text);

private:
    static Point Candidate(Input const& input, bool flipped, int width, int height);
    static bool FirstChoiceFits(Input const& input, Point const& where, int textWidth, int textHeight);
    static std::vector<Rect> Monitors(Input const& input);
    static bool OnMonitors(Input const& input, Point const& where, int width, int height);
    static Point KeepOnMonitor(Input const& input, Point where, int width, int height);
};

}  // namespace vorn::gui
