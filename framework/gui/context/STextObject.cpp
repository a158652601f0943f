/*
 * Draws the object's box through the base class and then one line of text over it, in that order;
 * a null drawing draws nothing.
 */
#include "framework/gui/context/STextObject.h"

#include "framework/gui/context/SDrawing.h"

namespace vorn::gui {

STextObject::~STextObject() = default;

void STextObject::Draw(context::SDrawing* drawing)
{
    if (!drawing) return;
    SDrawObject::Draw(drawing);
    DrawTextLine(drawing);
}

void STextObject::DrawTextLine(context::SDrawing* drawing)
{
    drawing->SetTextColour(textColour, false);
    // Only a copy moves and box stays put: left 10 with offset 3 gives a label box starting at 13.
    vorn::math::geom::Rectangle<int, 2> const shifted{box.left + textOffset.x, box.top + textOffset.y,
                                                      box.right + textOffset.x, box.bottom + textOffset.y};
    drawing->DrawLabel(text, shifted, alignment, vorn::math::geom::Point<int, 2>{});
}

}  // namespace vorn::gui
