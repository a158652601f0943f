// A text object with a font of its own, selected before the text is drawn.
#pragma once

#include "framework/gui/context/STextObject.h"

namespace vorn::gui {

namespace context {
class SDrawFont;
}

class STextObjectX : public STextObject {
public:
    STextObjectX() = default;
    ~STextObjectX() override;

    // As STextObject::Draw, with the font selected between box and text.
    void Draw(context::SDrawing* drawing) override;

    // Borrowed from the shared font list.
    context::SDrawFont* font = nullptr;
};

}  // namespace vorn::gui
