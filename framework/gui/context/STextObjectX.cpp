/*
 * Selects the object's own font just before the inherited text step, which sets a colour but no
 * font.
 */
#include "framework/gui/context/STextObjectX.h"

#include "framework/gui/context/SDrawing.h"

namespace vorn::gui {

STextObjectX::~STextObjectX() = default;

void STextObjectX::Draw(context::SDrawing* drawing)
{
    if (!drawing) return;
    SDrawObject::Draw(drawing);
    drawing->SetFont(font);
    DrawTextLine(drawing);
}

}  // namespace vorn::gui
