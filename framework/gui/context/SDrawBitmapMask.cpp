/*
 * Passes the mask constructor's arguments to the base class's Create with flag false. SetMask
 * changes only the two fields declared here and leaves the pixmap alone, so it works before or
 * after Create.
 */
#include "framework/gui/context/SDrawBitmapMask.h"

namespace vorn::gui::context {

SDrawBitmapMask::SDrawBitmapMask() = default;

SDrawBitmapMask::SDrawBitmapMask(unsigned char const* xpmData, int width, int height, Display* display)
{
    Create(xpmData, width, height, false, display);
}

SDrawBitmapMask::SDrawBitmapMask(int, int, int, int, void*) {}

SDrawBitmapMask::SDrawBitmapMask(int) {}

SDrawBitmapMask::SDrawBitmapMask(vorn::data::datastring<32, char> const&, bool, int) {}

void SDrawBitmapMask::SetMask(SDrawBitmap*, int value)
{
    maskValue = value;
    use = false;
}

bool SDrawBitmapMask::Use() { return use; }

}  // namespace vorn::gui::context
