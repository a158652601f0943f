// A bitmap with a mask value and a use flag (no caller sets the flag).
#pragma once

#include "framework/gui/context/SDrawBitmap.h"

namespace vorn::gui::context {

class SDrawBitmapMask : public SDrawBitmap {
public:
    SDrawBitmapMask();
    // Empty, then Create(xpmData, width, height, false, display).
    SDrawBitmapMask(unsigned char const* xpmData, int width, int height, Display* display = nullptr);
    // These leave the bitmap empty.
    SDrawBitmapMask(int, int, int, int, void*);
    explicit SDrawBitmapMask(int);
    SDrawBitmapMask(vorn::data::datastring<32, char> const&, bool, int);

    // Stores value and clears the use flag; source is not looked at.
    void SetMask(SDrawBitmap* source, int value);
    int GetMask() const { return maskValue; }

    bool Use() override;

private:
    int maskValue = 0;
    bool use = false;
};

}  // namespace vorn::gui::context
