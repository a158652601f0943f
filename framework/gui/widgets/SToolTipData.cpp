#include "framework/gui/widgets/SToolTipData.h"

#include "framework/gui/context/SDrawObject.h"
#include "framework/gui/context/STextObjectX.h"
#include "framework/gui/widgets/STextBlock.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/widgets/STooltipPlacement.h"
#include "framework/gui/windows/SControl.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vorn::gui {

SToolTipData::SToolTipData(SToolTip* tooltip, SControl* control, int side)
    : tip(tooltip), owner(control), position(side)
{
    if (tip) tip->Attach(this);
}

SToolTipData::~SToolTipData()
{
    if (tip) {
        tip->Forget(this);
        tip->Unregister(owner);
        tip->Detach(this);
    }
    for (SDrawObject* object : objects)
        delete object;
    objects.clear();
}

int SToolTipData::AddLabel(char const* text, unsigned int flags)
{
    String copy(text);
    return AddLabel(copy, flags);
}

int SToolTipData::AddLabel(String const& text, unsigned int flags)
{
    String copy(text);
    return AddLabel(copy, flags);
}

int SToolTipData::AddLabel(String& text, unsigned int)
{
    if (!tip || !tip->GetFont()) return 0;
    lines.clear();
    lineRectangles.clear();
    context::SDrawFont* font = tip->GetFont();
    int width = 0, height4 = 0;
    if (std::strchr(text.GetText(), '\n')) {
        int height = 0;
        STextBlock::Measure(text.GetText(), font, &width, &height);
        text.Tokenize(lines, "\n\t\r");
        height4 = height + 4;
    } else {
        int lineHeight = 0;
        STextBlock::MeasureLine(text.GetText(), font, &width, &lineHeight);
        lines.push_back(text);
        height4 = lineHeight + 4;
    }
    AddLines(text, width, height4);
    lines.clear();
    lineRectangles.clear();
    return Calculate();
}

// The block sits in the middle of the content; the arrow's side gives it 4
// pixels more room.
void SToolTipData::AddLines(String const&, int width, int height4)
{
    contentWidth = width + STooltipPlacement::kMarginWidth;
    contentHeight = height4 + 16;
    int x0 = (contentWidth - width) >> 1;
    if (position == STooltipPlacement::RIGHT) x0 += 4;
    if (position == STooltipPlacement::LEFT) x0 -= 4;
    int const y0 = (contentHeight - height4 - 4) >> 1;
    lineRectangles = STextBlock::Split(Rect{x0, y0, x0 + width, y0 + height4}, static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        AddLine(lines[i], lineRectangles[i], i == 0 && tip->IsTitleColoured(), i == 1 && tip->IsBoldSecondLine());
        Calculate();
    }
}

void SToolTipData::AddLine(String const& line, Rect const& where, bool title, bool bold)
{
    STextObjectX* object = new STextObjectX();
    object->box = where;
    object->backgroundColour = tip->GetBackgroundColour();
    object->foregroundColour = tip->GetForegroundColour();
    object->text = line;
    object->textColour = title ? tip->GetTitleColour() : tip->GetTextColour();
    object->alignment = tip->GetTextAlignment();
    object->font = bold ? tip->GetBoldFont() : tip->GetFont();
    objects.push_back(object);
}

int SToolTipData::AddText(char const* text, Rect const& where)
{
    String copy(text);
    return AddText(copy, where);
}

int SToolTipData::AddText(String const& text, Rect const& where)
{
    if (!tip || !tip->GetFont()) return 0;
    AddLine(text, where, false, false);
    return Calculate();
}

int SToolTipData::AddObject(SDrawObject* object, unsigned int)
{
    if (object) objects.push_back(object);
    return Calculate();
}

int SToolTipData::Calculate()
{
    int const oldWidth = bounds.right - bounds.left;
    if (objects.empty()) {
        // The search's start values would make a negative window.
        bounds = Rect{0, 0, 0, 0};
        return 0;
    }
    Rect fresh{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (SDrawObject const* object : objects) {
        fresh.left = std::min(fresh.left, object->box.left);
        fresh.top = std::min(fresh.top, object->box.top);
        fresh.right = std::max(fresh.right, object->box.right);
        fresh.bottom = std::max(fresh.bottom, object->box.bottom);
    }
    bounds = fresh;
    int const width = bounds.right - bounds.left;
    if (width > oldWidth) {
        for (SDrawObject* object : objects)
            object->box.right = object->box.left + width;
    }
    return width;
}

SToolTipData::Point& SToolTipData::GetOffset() { return tip && tip->IsFlipped() ? flippedOffset : offset; }

void SToolTipData::SetOffset(Point const& value, bool) { GetOffset() = value; }

void SToolTipData::Close()
{
    if (tip) tip->Close();
}

}  // namespace vorn::gui
