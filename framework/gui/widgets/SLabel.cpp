/*
 * Keeps a label's text as a list of lines with a parallel list of rectangles, and paints the two
 * together. SetLabel splits the text and lays it out, SetSize rebuilds only the rectangles, and
 * Draw paints body, lines and, for a rounded label, the outline. A font has to be given before or
 * with the first text, because layout and text painting both stop without one. Colours, offset and
 * rounding are merely stored and take effect at the next paint.
 */
#include "framework/gui/widgets/SLabel.h"

#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SPressReport.h"
#include "framework/gui/widgets/STextBlock.h"

#include <algorithm>
#include <cstring>

namespace vorn::gui {

template <bool Flag>
SLabel<Flag>::SLabel(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                     int y, int width, int height, int foreignParent, bool flag)
    : SWindow(globals, parent, id, name, style, x, y, width, height, foreignParent, flag)
{
}

// The font is borrowed and not released here, so its owner must keep it until the label is gone.
template <bool Flag>
SLabel<Flag>::~SLabel() = default;

// Moves the label's position to its own origin: left 10, right 110, top 40, bottom 60 becomes {0,
// 0, 100, 20}.
template <bool Flag>
typename SLabel<Flag>::Rect SLabel<Flag>::WholeLabel() const
{
    Rect const& position = GetPosition();
    return Rect{0, 0, position.right - position.left, position.bottom - position.top};
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabelColours(int colour, int disabledColour)
{
    labelColour = colour;
    disabledLabelColour = disabledColour;
    return *this;
}

template <bool Flag>
int SLabel<Flag>::GetLabelColour()
{
    return Enabled() ? labelColour : disabledLabelColour;
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabel(char const* text, context::SDrawFont* labelFont, int flags)
{
    // Font and flags are stored first because the call below lays out with them. A null font
    // leaves the old text in place, and DrawLabel then paints no text.
    font = labelFont;
    alignment = flags;
    return SetLabel(text);
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabel(String const& text, context::SDrawFont* labelFont, int flags)
{
    font = labelFont;
    alignment = flags;
    return SetLabel(text.GetText());
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabel(String const& text)
{
    return SetLabel(text.GetText());
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabel(char const* text)
{
    if (!font) return *this;
    // A copy first: text may point into the label's own string.
    String fresh(text);
    labelText = fresh;
    lines.clear();
    lineRectangles.clear();
    char const* whole = labelText.GetText();
    // Text without a newline, empty text included, is one line over the whole label; the alignment
    // flags place it when it is drawn.
    if (*whole == 0 || !std::strchr(whole, '\n')) {
        lines.push_back(labelText);
        lineRectangles.push_back(WholeLabel());
        return *this;
    }
    // The size of the whole block must be known before LayOutBlock, which aligns the block by it.
    STextBlock::Measure(whole, font, &textWidth, &textHeight);
    // Tabs and carriage returns are separators only on this path; "a\tb" has no newline and stays
    // one line.
    labelText.Tokenize(lines, "\n\t\r");
    LayOutBlock();
    return *this;
}

// Aligns the text block as a unit inside the label, then cuts it into one rectangle per line. It
// relies on textWidth and textHeight from the last multi-line SetLabel.
template <bool Flag>
void SLabel<Flag>::LayOutBlock()
{
    Rect const area = WholeLabel();
    Rect const block = STextBlock::Align(alignment, area.right, area.bottom, textWidth, textHeight);
    lineRectangles = STextBlock::Split(block, static_cast<int>(lines.size()));
}

template <bool Flag>
void SLabel<Flag>::RedrawLabel()
{
    if (!font || lines.empty()) return;
    lineRectangles.clear();
    if (lines.size() == 1) {
        lineRectangles.push_back(WholeLabel());
    } else {
        LayOutBlock();
    }
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabelOffset(Point offset)
{
    labelOffset = offset;
    return *this;
}

template <bool Flag>
SLabel<Flag>& SLabel<Flag>::SetLabelRounding(int rounding)
{
    labelRounding = rounding;
    return *this;
}

template <bool Flag>
typename SLabel<Flag>::String* SLabel<Flag>::GetLabel()
{
    return &labelText;
}

// DrawLabel passes the new flags on at the next paint, while the rectangles of several lines keep
// the old alignment until LayOutBlock runs again.
template <bool Flag>
void SLabel<Flag>::SetAlignment(int flags)
{
    alignment = flags;
}

template <bool Flag>
void SLabel<Flag>::Highlight(bool on, int colour, int, int)
{
    // Stored before the early return, so a new colour with an unchanged state is kept and shows at
    // the next outline paint.
    highlightColour = colour;
    if (on == highlighted) return;
    highlighted = on;
    RefreshOutlines();
}

template <bool Flag>
void SLabel<Flag>::SetSize(int width, int height)
{
    // The base class goes first, since RedrawLabel works from the label's current position.
    SWindow::SetSize(width, height);
    RedrawLabel();
}

template <bool Flag>
void SLabel<Flag>::DrawLabel()
{
    context::SDrawing* drawing = GetDrawing();
    if (lines.empty() || !font || !drawing) return;
    drawing->SetFont(font);
    drawing->SetTextColour(GetLabelColour(), false);
    drawing->SetPen(statdata.FindPen(drawing->GetTextColour(false)));
    // The shorter list sets the count, so neither index can run past its end if Split gave another
    // number of rectangles than there are lines.
    size_t const count = std::min(lines.size(), lineRectangles.size());
    for (size_t i = 0; i < count; ++i)
        drawing->DrawLabel(lines[i], lineRectangles[i], alignment, labelOffset);
}

// The rectangle passed in is ignored; the whole label is painted each time.
template <bool Flag>
void SLabel<Flag>::Draw(Rect const&)
{
    context::SDrawing* drawing = GetDrawing();
    if (!drawing) return;
    Rect const whole = WholeLabel();
    if (!(GetStyle() & STYLE_ROUNDED)) {
        SWindow::Draw(whole);
        DrawLabel();
        return;
    }
    // The corners outside the rounded body show the parent's colour.
    drawing->DrawBackground(whole, true);
    int const body = drawing->GetBackgroundColour();
    // Pen and brush share the background colour, so the body gets no edge of another colour;
    // DrawOutlines adds the outline last, over body and text.
    drawing->SetPen(statdata.FindPen(body));
    drawing->SetBrush(statdata.FindBrush(body));
    drawing->FillRoundedRect(whole, labelRounding, labelRounding);
    DrawLabel();
    DrawOutlines(whole);
}

template <bool Flag>
void SLabel<Flag>::DrawOutlines(Rect const& r)
{
    context::SDrawing* drawing = GetDrawing();
    if (!drawing) return;
    int colour = highlightColour;
    // A highlight takes precedence and is drawn even without STYLE_OUTLINE; otherwise that style
    // decides whether there is an outline at all.
    if (!highlighted) {
        if (!(GetStyle() & STYLE_OUTLINE)) return;
        colour = GetFrameColour(Enabled(), false);
    }
    drawing->SetPen(statdata.FindPen(colour));
    if (GetStyle() & STYLE_ROUNDED) {
        // The same rounding as the body in Draw, so that the outline follows its edge.
        drawing->DrawRoundedRect(r, labelRounding, labelRounding);
    } else {
        drawing->DrawRect(r);
    }
}

template <bool Flag>
void SLabel<Flag>::MouseStateChanged(bool* states, int code)
{
    SWindow::MouseStateChanged(states, code);
    int const button = PressedButton(code);
    // The event carries the button's number; a zero from PressedButton sends nothing.
    if (button) SendEvent(EVENT_VALUE, 1, button, 0.0f, nullptr, this, nullptr);
}

// The member bodies are visible only in this source, and the header declares this form extern;
// without this line its users would not link.
template class SLabel<false>;

}  // namespace vorn::gui
