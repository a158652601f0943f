// A pen list that deletes its pens with itself.
#pragma once

#include "framework/gui/context/SPenList.h"

namespace vorn::gui::context {

class SPenListOwned : public SPenList {
public:
    // Unload thread: deletes each pen once, in order.
    ~SPenListOwned() override;
};

}  // namespace vorn::gui::context
