// A block of text lines in one font: its measurement (labels, the message box
// and tooltips share it) and the split of a block into equal line boxes.
#pragma once

#include "framework/math/geom/Rectangle.h"

#include <vector>

namespace vorn::gui {

namespace context {
class SDrawFont;
}

class STextBlock {
public:
    using Rect = math::geom::Rectangle<int, 2>;

    // Any thread that may use the font. Splits text at every newline only (a
    // trailing newline adds an empty line); the width is that of the widest
    // line, the height the number of lines times the font's line height. An
    // empty text, a null font or a font without metrics give 0 x 0.
    static void Measure(char const* text, context::SDrawFont const* font, int* width, int* height);
    // One line measured by one extents call: the text's width and the font's
    // ascent plus descent. An empty or null text, a null font or a font without
    // metrics give 0 x 0. Either output may be null.
    static void MeasureLine(char const* text, context::SDrawFont const* font, int* width, int* height);
    // Ascent plus descent, 0 for a font without metrics.
    static int LineHeight(context::SDrawFont const* font);

    // The box of a width x height block placed in an area of the given size by
    // the alignment flags (1 left, 2 top, 4 right, 8 bottom, 0 centred; right
    // and top win when both of a direction are set).
    static Rect Align(int flags, int areaWidth, int areaHeight, int width, int height);
    // Splits box among n lines of equal height (integer steps); the last line
    // takes the remainder. No rectangles for n <= 0.
    static std::vector<Rect> Split(Rect const& box, int lines);
};

}  // namespace vorn::gui
