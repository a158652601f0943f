// What the SControl sources share about the X wire: geometry stays in ints
// with sums that saturate, and is clamped to what a request carries only when
// it goes out; the root window; 32-bit property writes. Only the SControl*.cpp
// files include this.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <climits>

namespace vorn::gui::wire {

// The wire carries 16-bit coordinates and sizes; sizes of 0 are refused.
constexpr int kWireMax = 32767;

// Sums that cannot overflow: geometry keeps the true values where they fit.
inline int Add(int a, int b)
{
    long long const sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

inline int WireCoordinate(int value) { return std::clamp(value, -kWireMax - 1, kWireMax); }
inline unsigned int WireSize(int value) { return static_cast<unsigned int>(std::clamp(value, 1, kWireMax)); }

inline Window Root(Display* display) { return RootWindow(display, DefaultScreen(display)); }

inline void WriteLongs(Display* display, Window window, Atom property, Atom type, long const* items, int count)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(items),
                    count);
}

}  // namespace vorn::gui::wire
