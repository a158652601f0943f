// Per-instance record every control constructor receives.
#pragma once

#include "framework/data/datastring.h"
#include "framework/math/random/SRandomMarsaglia.h"

#include <atomic>

namespace vorn::gui {
class SCursor;
}

class SGlobals {
public:
    SGlobals();

    SGlobals(SGlobals const&) = delete;
    SGlobals& operator=(SGlobals const&) = delete;

    // Any thread: the value after an atomic increment, so the first is 1.
    int NextIdentifier() { return ++identifierCounter; }
    // Editor thread: takes the counter's value and restarts it at 0.
    int TakeIdentifier() { return identifierCounter.exchange(0); }

    std::atomic<int> identifierCounter{0};
    vorn::data::datastring<32, char> name;
    vorn::data::datastring<32, char> directory;
    unsigned long hostWindow = 0;  // X window id of the host's editor frame while open
    vorn::gui::SCursor* cursor = nullptr;
    vorn::math::random::generator::SRandomMarsaglia random;
};
