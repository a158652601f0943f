/*
 * Holds a fill colour and puts it into a graphics context as its foreground.
 */
#include "framework/gui/context/SDrawBrush.h"

#include "framework/gui/context/SDrawBitmap.h"

namespace vorn::gui::context {

SDrawBrush::SDrawBrush(int colour, int style, SDrawBitmap* bitmap)
    : bitmap(bitmap), style(style), colour(colour), alternateColour(0)
{
}

// The bitmap must come from new and have no other owner; null is fine.
SDrawBrush::~SDrawBrush() { delete bitmap; }

void SDrawBrush::ApplyTo(Display* display, GC gc) const
{
    if (!display || !gc) return;
    XSetForeground(display, gc, static_cast<unsigned long>(static_cast<unsigned int>(GetEffectiveColour())));
}

}  // namespace vorn::gui::context
