#pragma once

#include "framework/math/geom/Point.h"

namespace vorn {
namespace math {
namespace geom {

// An axis-aligned box in D dimensions; only the plane is used.
template <typename T, int D>
struct Rectangle;

// Top-left corner followed by the bottom-right corner; right and bottom are exclusive,
// so a client area of w x h pixels is (0, 0, w, h).
template <typename T>
struct Rectangle<T, 2> {
    T left = 0;
    T top = 0;
    T right = 0;
    T bottom = 0;

    static Rectangle FromCorners(Point<T, 2> const& topLeft, Point<T, 2> const& bottomRight)
    {
        return Rectangle{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }

    T GetWidth() const { return right - left; }
    T GetHeight() const { return bottom - top; }
    Point<T, 2> GetTopLeft() const { return Point<T, 2>{left, top}; }
    Point<T, 2> GetBottomRight() const { return Point<T, 2>{right, bottom}; }

    bool operator==(Rectangle const& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator!=(Rectangle const& other) const { return !(*this == other); }
};

}  // namespace geom
}  // namespace math
}  // namespace vorn
