// A named monitor description; nothing in the plug-in creates one.
#pragma once

#include "framework/data/datastring.h"
#include "framework/math/geom/Rectangle.h"

namespace vorn::gui {

class SDisplayInfo {
public:
    SDisplayInfo(vorn::math::geom::Rectangle<int, 2> rectangle, vorn::data::datastring<32, char> name, int index)
        : rectangle(rectangle), name(name), index(index)
    {
    }

    vorn::math::geom::Rectangle<int, 2> rectangle;
    vorn::data::datastring<32, char> name;
    int index;
};

}  // namespace vorn::gui
