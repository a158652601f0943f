// Conversions between the framework's geometry and Xlib's, each a new value.
// Xlib's fields are 16 bits wide: larger values are cut, as the wire cuts them.
#pragma once

#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <X11/Xlib.h>

namespace vorn::gui {

inline XPoint S2POINT(math::geom::Point<int, 2> const& p)
{
    return XPoint{static_cast<short>(p.x), static_cast<short>(p.y)};
}

inline math::geom::Point<int, 2> POINT2S(XPoint const& p) { return math::geom::Point<int, 2>{p.x, p.y}; }

inline XRectangle S2RECT(math::geom::Rectangle<int, 2> const& r)
{
    return XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                      static_cast<unsigned short>(r.right - r.left), static_cast<unsigned short>(r.bottom - r.top)};
}

inline math::geom::Rectangle<int, 2> RECT2S(XRectangle const& r)
{
    return math::geom::Rectangle<int, 2>{r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace vorn::gui
