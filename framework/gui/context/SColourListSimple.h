// Eight ready-made colour integers: white, blue, yellow, red, magenta, cyan,
// lime and a light cream, in that order.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace vorn::gui {

class SColourListSimple {
public:
    // Any thread. Each entry is allocated as SCOL does, on the given connection
    // (null: the active display).
    explicit SColourListSimple(Display* display = nullptr);

    int GetCount() const { return static_cast<int>(colours.size()); }
    // The colour at index; 0 outside the list.
    int Get(int index) const;
    std::vector<int> const& GetColours() const { return colours; }

private:
    std::vector<int> colours;
};

}  // namespace vorn::gui
