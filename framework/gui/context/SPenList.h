// Shared pens, looked up by colour.
#pragma once

#include "framework/gui/context/SDrawPen.h"
#include "framework/gui/context/SResourceList.h"

namespace vorn::gui::context {

class SPenList : public SResourceList<SDrawPen> {
public:
    // Any thread. The first pen of that colour, else a new SDrawPen(colour, 1,
    // false) appended and returned.
    SDrawPen* FindPen(int colour);
};

}  // namespace vorn::gui::context
