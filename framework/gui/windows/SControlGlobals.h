// What every control receives of its instance: the source of identifiers,
// the host's window, the editor's cursor and the random generator of window
// names. A product derives its per-instance globals from it; dialogs make one
// of their own.
#pragma once

#include "framework/math/random/SRandomMarsaglia.h"

#include <atomic>

namespace vorn::gui {

class SCursor;

class SControlGlobals {
public:
    SControlGlobals();

    SControlGlobals(SControlGlobals const&) = delete;
    SControlGlobals& operator=(SControlGlobals const&) = delete;

    // Any thread: the value after an atomic increment, so the first is 1.
    int NextIdentifier() { return ++identifierCounter; }
    // Editor thread: takes the counter's value and restarts it at 0.
    int TakeIdentifier() { return identifierCounter.exchange(0); }

    std::atomic<int> identifierCounter{0};
    unsigned long hostWindow = 0;  // X window id of the host's editor frame while open
    SCursor* cursor = nullptr;
    vorn::math::random::generator::SRandomMarsaglia random;
};

}  // namespace vorn::gui
