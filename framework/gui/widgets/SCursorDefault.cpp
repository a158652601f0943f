/*
 * Makes a font cursor with no window, so SetWindow must precede Set; active records the last Set
 * or Free, not the server's answer.
 */
#include "framework/gui/widgets/SCursorDefault.h"

#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/cursorfont.h>

namespace vorn::gui {

SCursorDefault::SCursorDefault()
{
    display = ActiveDisplay();
    if (display) MakeFontCursor(XC_left_ptr);
}

void SCursorDefault::Set()
{
    if (!window || !cursor) return;
    Define(true);
    active = true;
}

void SCursorDefault::Free()
{
    SCursor::Free();
    active = false;
}

}  // namespace vorn::gui
