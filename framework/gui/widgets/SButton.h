// A button: a label that holds a value, reacts to the mouse as a push, toggle
// or trigger button, shows a pressed look while its value is set, outlines
// itself in a hover colour under the pointer and reports value changes as
// event type 3.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/widgets/SIHoverable.h"
#include "framework/gui/widgets/SIValueHolder.h"
#include "framework/gui/widgets/SLabel.h"

namespace vorn::gui {

class SControlGlobals;

namespace context {
class SDrawBitmap;
class SDrawMemoryDevice;
}  // namespace context

// Type bits of a button.
enum SButtonType {
    BUTTON_LEFT_PASSIVE = 0x1,  // a left press changes nothing
    BUTTON_PUSH = 0x2,  // value 1 while held; release or leaving sets 0
    BUTTON_TOGGLE = 0x4,  // a left press flips 0 and 1, both reported
    BUTTON_TRIGGER = 0x8,  // every press reports at once, the value falls back to 0
    BUTTON_MENU = 0x10,  // drop-down menu button (no menus in this system)
    BUTTON_BITMAP = 0x20,  // paints its pictures instead of background and text
    BUTTON_REPORT_RELEASE = 0x40,  // a push button also reports its return to 0
};

// Only the false form exists.
template <bool Flag>
class SButton : public SLabel<Flag>, public SIHoverable, public SIValueHolder<int> {
public:
    using Label = SLabel<Flag>;
    using String = typename Label::String;
    using Rect = typename Label::Rect;
    using Point = typename Label::Point;

    // The label's arguments; the button adds STYLE_HOVER_OUTLINE to the style.
    SButton(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x, int y,
            int width, int height, int foreignParent, bool flag);
    ~SButton() override;

    // Stores the type bits.
    void SetType(int type) override;
    int GetType() const { return type; }
    // Any thread: Toggle and Reset go through SetValue.
    void Reset() override;
    void Toggle() override;
    // Editor thread: back to rest (no tooltip, no capture, fresh input state,
    // not hovered, a held push button at 0 without a report), then a repaint request.
    void ClearState() override;

    // Editor thread: painting.
    void Draw(Rect const& r) override;
    void DrawOutlines(Rect const& r) override;
    void DrawLabel() override;

    // Editor thread: installs two pictures the button then owns; both must be
    // given and have a pixmap, else the button stays a text button.
    void SetBitmaps(context::SDrawBitmap* up, context::SDrawBitmap* down) override;
    // Editor thread: the pictures from XPM data.
    virtual void SetBitmaps(void* upXpm, void* downXpm, int width, int height);

    // Editor thread: presses, releases and hovering.
    void MouseStateChanged(bool* states, int code) override;
    void Highlight(bool on, int colour, int unused1, int unused2) override;
    // Also makes colour the active label colour.
    SButton& SetLabelColours(int colour, int disabledColour) override;
    // Disabled: the disabled colour; value 1: the active label colour; else the label colour.
    int GetLabelColour() override;

    SButton& SetHoverColours(int hover, int activeHover) override;
    virtual SButton& SetLabelColourActive(int colour);
    // The text shown instead of the lines while the value is 1 (null: empty); returns enable.
    virtual bool SetLabelAlternative(char const* text, bool enable);
    // Any thread: stores the value atomically and asks for a repaint; the
    // look follows the value at paint time. With notify, event (3, 1, v).
    bool SetValue(int v, bool notify) override;
    int GetValue() override;

    // Captions drawn turned a quarter turn, reading upwards (through the
    // drawing context's vertical labels). Off after construction.
    SButton& SetLabelVertical(bool on);
    bool IsLabelVertical() const { return vertical; }
    int GetLabelColourActive() const { return activeLabelColour; }
    String const& GetLabelAlternative() const { return alternativeLabel; }
    bool IsLabelAlternativeEnabled() const { return alternativeEnabled; }

private:
    Rect WholeButton() const;
    // The pointer test: inside when 0 <= x <= W and 0 <= y <= H; writes
    // MOUSE_INSIDE and the hovered flag.
    void QueryPointer(bool* states);
    void LeftPress();
    void OtherPress(int button);
    void PressedTrigger();
    void PaintBody(Rect const& whole, int shown);
    void DeletePictures();
    void InstallPictures(context::SDrawBitmap* up, context::SDrawBitmap* down);

    int type = BUTTON_PUSH;
    int activeLabelColour;
    String alternativeLabel;
    bool alternativeEnabled = false;
    context::SDrawBitmap* upBitmap = nullptr;
    context::SDrawBitmap* downBitmap = nullptr;
    context::SDrawMemoryDevice* upImage = nullptr;
    context::SDrawMemoryDevice* downImage = nullptr;
    bool vertical = false;
};

extern template class SButton<false>;

}  // namespace vorn::gui
