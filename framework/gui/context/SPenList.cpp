/*
 * Looks pens up by colour alone, creating any that are missing.
 */
#include "framework/gui/context/SPenList.h"

namespace vorn::gui::context {

SDrawPen* SPenList::FindPen(int colour)
{
    // A pen found this way may differ in its other attributes.
    return FindOrAppend([colour](SDrawPen const& pen) { return pen.GetColour() == colour; },
                        [colour] { return new SDrawPen(colour, 1, false); }, [](SDrawPen* pen) { delete pen; });
}

}  // namespace vorn::gui::context
