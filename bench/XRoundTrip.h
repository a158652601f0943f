// The unit of the X benchmarks: one XSync round trip to the same server,
// measured in the same run, so that ratios hold on any machine.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vqbench {

// Median seconds of one XSync on this connection.
inline double RoundTripSeconds(Display* display, int samples = 2001)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(samples));
    XSync(display, False);
    for (int i = 0; i < samples; ++i) {
        auto start = std::chrono::steady_clock::now();
        XSync(display, False);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + samples / 2, times.end());
    return times[static_cast<size_t>(samples / 2)];
}

}  // namespace vqbench
