/*
 * Looks up a solid brush by effective colour, giving the base list's FindOrAppend a match test, a
 * maker and a deleter.
 */
#include "framework/gui/context/SBrushList.h"

namespace vorn::gui::context {

SDrawBrush* SBrushList::FindBrush(int colour)
{
    return FindOrAppend([colour](SDrawBrush const& brush) { return brush.GetEffectiveColour() == colour; },
                        [colour] { return new SDrawBrush(colour, SDrawBrush::STYLE_SOLID, nullptr); },
                        [](SDrawBrush* brush) { delete brush; });
}

}  // namespace vorn::gui::context
