// A draw object with one line of text aligned in its box.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/context/SDrawObject.h"

namespace vorn::gui {

class STextObject : public SDrawObject {
public:
    STextObject() = default;
    ~STextObject() override;

    // The box as SDrawObject, then the text in the text colour, aligned in the
    // box shifted by the text offset only (not by the object's offset).
    void Draw(context::SDrawing* drawing) override;

    vorn::data::datastring<32, char> text;
    vorn::math::geom::Point<int, 2> textOffset;
    int textColour = 0;
    // Alignment flags of SDrawing::DrawLabel.
    int alignment = 0;

protected:
    // The text part of Draw, shared with the subclass.
    void DrawTextLine(context::SDrawing* drawing);
};

}  // namespace vorn::gui
