/*
 * Writes the pen's line attributes and colour into a graphics context, replacing the foreground a
 * brush may have set there.
 */
#include "framework/gui/context/SDrawPen.h"

namespace vorn::gui::context {

void SDrawPen::ApplyTo(Display* display, GC gc) const
{
    if (!display || !gc) return;
    XSetLineAttributes(display, gc, static_cast<unsigned int>(width < 0 ? 0 : width),
                       dashed ? LineOnOffDash : LineSolid, CapNotLast, JoinRound);
    XSetForeground(display, gc, static_cast<unsigned long>(static_cast<unsigned int>(colour)));
}

}  // namespace vorn::gui::context
