/*
 * Paints a retained box by moving it by its offset, then sending an optional fill and an outline
 * to the drawing context.
 */
#include "framework/gui/context/SDrawRect.h"

#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"

namespace vorn::gui {

SDrawRect::~SDrawRect() = default;

void SDrawRect::Draw(context::SDrawing* drawing)
{
    if (!drawing) return;
    vorn::math::geom::Rectangle<int, 2> const shifted{box.left + offset.x, box.top + offset.y, box.right + offset.x,
                                                      box.bottom + offset.y};
    if (filled) {
        drawing->SetBrush(statdata.FindBrush(backgroundColour));
        drawing->FillRect(shifted);
    }
    // Set after the fill, since pen and brush both write the one X foreground colour.
    drawing->SetPen(statdata.FindPen(foregroundColour));
    drawing->DrawRect(shifted);
}

}  // namespace vorn::gui
