// A text label: one or several lines in one font, aligned in the label's own
// window, optionally on a rounded body, outlined or highlighted. Presses of
// any button are reported to the listeners as event type 3.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/windows/SWindow.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <vector>

namespace vorn::gui {

class SControlGlobals;

namespace context {
class SDrawFont;
}

// Only the false form exists; the flag is kept for the buttons deriving from it.
template <bool Flag>
class SLabel : public SWindow {
public:
    using String = data::datastring<32, char>;
    using Rect = math::geom::Rectangle<int, 2>;
    using Point = math::geom::Point<int, 2>;

    // The control constructor's arguments, passed on unchanged. No text yet.
    SLabel(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x, int y,
           int width, int height, int foreignParent, bool flag);
    ~SLabel() override;

    // Editor thread: painting, from the event procedure or an off-screen pass.
    void Draw(Rect const& r) override;
    void DrawOutlines(Rect const& r) override;
    void MouseStateChanged(bool* states, int code) override;
    // The label text (not the control's name).
    String* GetLabel() override;
    // Stores the flags; the lines are laid out again at the next SetLabel or resize.
    void SetAlignment(int flags) override;
    // Stores the colour; refreshes the outline when the state changes.
    void Highlight(bool on, int colour, int unused1, int unused2) override;
    void SetSize(int width, int height) override;

    virtual SLabel& SetLabelColours(int colour, int disabledColour);
    // The label colour while enabled, else the disabled one.
    virtual int GetLabelColour();
    // Replaces the text and lays out its lines; no redraw. Without a font nothing changes.
    virtual SLabel& SetLabel(char const* text);
    virtual SLabel& SetLabel(String const& text);
    virtual SLabel& SetLabel(char const* text, context::SDrawFont* font, int alignment);
    virtual SLabel& SetLabel(String const& text, context::SDrawFont* font, int alignment);
    // Lays the lines out again for the current size; draws nothing.
    virtual void RedrawLabel();
    virtual SLabel& SetLabelOffset(Point offset);
    virtual SLabel& SetLabelRounding(int rounding);
    // Draws the lines in the label colour.
    virtual void DrawLabel();

    context::SDrawFont* GetFont() const { return font; }
    std::vector<String> const& GetLines() const { return lines; }
    std::vector<Rect> const& GetLineRectangles() const { return lineRectangles; }
    int GetTextWidth() const { return textWidth; }
    int GetTextHeight() const { return textHeight; }
    int GetAlignment() const { return alignment; }
    int GetLabelRounding() const { return labelRounding; }
    Point GetLabelOffset() const { return labelOffset; }
    bool IsHighlighted() const { return highlighted; }
    int GetHighlightColour() const { return highlightColour; }

protected:
    void LayOutBlock();
    Rect WholeLabel() const;

    context::SDrawFont* font = nullptr;
    String labelText;
    std::vector<String> lines;
    std::vector<Rect> lineRectangles;
    int textWidth = 1;
    int textHeight = 1;
    int labelColour = 0;
    int disabledLabelColour = 0;
    Point labelOffset;
    int alignment = 0;
    int labelRounding = 7;
    bool highlighted = false;
    int highlightColour = 0;
};

extern template class SLabel<false>;

}  // namespace vorn::gui
