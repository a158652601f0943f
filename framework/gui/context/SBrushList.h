// Shared brushes, looked up by effective colour.
#pragma once

#include "framework/gui/context/SDrawBrush.h"
#include "framework/gui/context/SResourceList.h"

namespace vorn::gui::context {

class SBrushList : public SResourceList<SDrawBrush> {
public:
    // Any thread. The first brush whose effective colour is colour, else a new
    // SDrawBrush(colour, -1, null) appended and returned.
    SDrawBrush* FindBrush(int colour);
};

}  // namespace vorn::gui::context
