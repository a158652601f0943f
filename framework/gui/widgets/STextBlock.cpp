#include "framework/gui/widgets/STextBlock.h"

#include "framework/gui/context/SDrawFont.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

namespace vorn::gui {

namespace {

// XTextExtents reads only the client-side metrics: no request to the server.
int ExtentsWidth(XFontStruct const* info, char const* text, int length)
{
    int direction = 0, ascent = 0, descent = 0;
    XCharStruct overall{};
    XTextExtents(const_cast<XFontStruct*>(info), text, length, &direction, &ascent, &descent, &overall);
    return overall.width;
}

XFontStruct const* MetricsOf(context::SDrawFont const* font) { return font ? font->GetInfo() : nullptr; }

}  // namespace

int STextBlock::LineHeight(context::SDrawFont const* font)
{
    XFontStruct const* info = MetricsOf(font);
    return info ? info->ascent + info->descent : 0;
}

void STextBlock::MeasureLine(char const* text, context::SDrawFont const* font, int* width, int* height)
{
    int w = 0, h = 0;
    XFontStruct const* info = MetricsOf(font);
    if (text && *text && info) {
        w = ExtentsWidth(info, text, static_cast<int>(std::strlen(text)));
        h = info->ascent + info->descent;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void STextBlock::Measure(char const* text, context::SDrawFont const* font, int* width, int* height)
{
    int w = 0, h = 0;
    XFontStruct const* info = MetricsOf(font);
    if (text && *text && info) {
        int lines = 0;
        for (char const* line = text;; ++lines) {
            char const* end = std::strchr(line, '\n');
            int const length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            if (length > 0) w = std::max(w, ExtentsWidth(info, line, length));
            if (!end) break;
            line = end + 1;
        }
        h = (lines + 1) * (info->ascent + info->descent);
    }
    if (width) *width = w;
    if (height) *height = h;
}

STextBlock::Rect STextBlock::Align(int flags, int areaWidth, int areaHeight, int width, int height)
{
    Rect box;
    if (flags & 4) {
        box.left = areaWidth - width;
    } else if (flags & 1) {
        box.left = 0;
    } else {
        box.left = (areaWidth - width) >> 1;
    }
    if (flags & 2) {
        box.top = 0;
    } else if (flags & 8) {
        box.top = areaHeight - height;
    } else {
        box.top = (areaHeight - height) >> 1;
    }
    box.right = box.left + width;
    box.bottom = box.top + height;
    return box;
}

std::vector<STextBlock::Rect> STextBlock::Split(Rect const& box, int lines)
{
    std::vector<Rect> boxes;
    if (lines <= 0) return boxes;
    boxes.reserve(static_cast<size_t>(lines));
    int const step = (box.bottom - box.top) / lines;
    for (int i = 0; i < lines; ++i) {
        int const bottom = i + 1 == lines ? box.bottom : box.top + (i + 1) * step;
        boxes.push_back(Rect{box.left, box.top + i * step, box.right, bottom});
    }
    return boxes;
}

}  // namespace vorn::gui
