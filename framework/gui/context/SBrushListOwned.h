// A brush list that deletes its brushes with itself.
#pragma once

#include "framework/gui/context/SBrushList.h"

namespace vorn::gui::context {

class SBrushListOwned : public SBrushList {
public:
    // Unload thread: deletes each brush once, in order.
    ~SBrushListOwned() override;
};

}  // namespace vorn::gui::context
