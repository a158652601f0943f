#include "framework/gui/context/SDrawBrush.h"

#if __has_include("framework/gui/context/SDrawBitmap.h")
#include "framework/gui/context/SDrawBitmap.h"
#define VQ_HAVE_DRAW_BITMAP 1
#endif

namespace vorn::gui::context {

SDrawBrush::SDrawBrush(int colour, int style, SDrawBitmap* bitmap)
    : bitmap(bitmap), style(style), colour(colour), alternateColour(0)
{
}

SDrawBrush::~SDrawBrush()
{
#ifdef VQ_HAVE_DRAW_BITMAP
    delete bitmap;
#endif
}

void SDrawBrush::ApplyTo(Display* display, GC gc) const
{
    if (!display || !gc) return;
    XSetForeground(display, gc, static_cast<unsigned long>(static_cast<unsigned int>(GetEffectiveColour())));
}

}  // namespace vorn::gui::context
