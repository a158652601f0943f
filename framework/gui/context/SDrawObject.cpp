/*
 * Paints a box by lending its colour to the drawing context's background for one DrawBackground
 * call and then putting the earlier colour back.
 */
#include "framework/gui/context/SDrawObject.h"

#include "framework/gui/context/SDrawing.h"

namespace vorn::gui {

SDrawObject::~SDrawObject() = default;

void SDrawObject::Draw(context::SDrawing* drawing)
{
    if (!drawing) return;
    int const remembered = drawing->GetBackgroundColour();
    drawing->SetBackground(backgroundColour, false);
    // The offset moves a copy, so repeated draws do not shift box.
    vorn::math::geom::Rectangle<int, 2> const shifted{box.left + offset.x, box.top + offset.y, box.right + offset.x,
                                                      box.bottom + offset.y};
    drawing->DrawBackground(shifted, false);
    drawing->SetBackground(remembered, false);
}

}  // namespace vorn::gui
