// A draw object that outlines its box in the foreground colour, optionally
// filled with the background colour first.
#pragma once

#include "framework/gui/context/SDrawObject.h"

namespace vorn::gui {

class SDrawRect : public SDrawObject {
public:
    SDrawRect() = default;
    ~SDrawRect() override;

    // With the shared brush and pen of the colours: fill (when filled), then
    // the outline on the border pixels of box + offset.
    void Draw(context::SDrawing* drawing) override;

    bool filled = false;
};

}  // namespace vorn::gui
