// A font list that deletes its fonts with itself.
#pragma once

#include "framework/gui/context/SFontList.h"

namespace vorn::gui::context {

class SFontListOwned : public SFontList {
public:
    explicit SFontListOwned(Display* display = nullptr) : SFontList(display) {}
    // Unload thread, before the fonts' connection closes: deletes each font once, in order.
    ~SFontListOwned() override;
};

}  // namespace vorn::gui::context
