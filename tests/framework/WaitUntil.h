// Polls until done() holds; false after a generous limit, so that a lost
// wake-up fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline bool WaitUntil(std::function<bool()> const& done)
{
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
