// A small retained item that paints itself into a drawing context: a box
// filled with its background colour. Tooltips keep their content as a list
// of these and paint them in order.
#pragma once

#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

namespace vorn::gui {

namespace context {
class SDrawing;
}

class SDrawObject {
public:
    SDrawObject() = default;
    virtual ~SDrawObject();
    SDrawObject(SDrawObject const&) = delete;
    SDrawObject& operator=(SDrawObject const&) = delete;

    // Fills box + offset with the background colour through the context's
    // shared pen and brush of that colour; the context's normal background
    // afterwards holds the colour that was current before. Nothing for null.
    virtual void Draw(context::SDrawing* drawing);

    vorn::math::geom::Rectangle<int, 2> box;
    vorn::math::geom::Point<int, 2> offset;
    int backgroundColour = 0;
    // The outline colour of SDrawRect; kept but not drawn by the others.
    int foregroundColour = 0;
};

}  // namespace vorn::gui
