#pragma once

namespace vorn {
namespace math {
namespace geom {

// A point in D dimensions; only the plane is used.
template <typename T, int D>
struct Point;

template <typename T>
struct Point<T, 2> {
    T x = 0;
    T y = 0;

    bool operator==(Point const& other) const { return x == other.x && y == other.y; }
    bool operator!=(Point const& other) const { return !(*this == other); }
};

}  // namespace geom
}  // namespace math
}  // namespace vorn
