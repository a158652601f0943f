/*
 * Turns mouse codes into an integer value and paints the button from it. MouseStateChanged sends
 * presses and releases to Toggle and its helpers; SetValue swaps the atomic value, requests a
 * repaint and, if asked, sends the event. Painting comes later: Draw reads the value, lays down a
 * picture or the background and caption, and puts the outline on top. Value changes may come from
 * another thread, but the type bits and pictures are plain members that rely on the editor thread.
 */
#include "framework/gui/widgets/SButton.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/SStaticData.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace vorn::gui {

template <bool Flag>
SButton<Flag>::SButton(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                       int y, int width, int height, int foreignParent, bool flag)
    : Label(globals, parent, id, name, style | STYLE_HOVER_OUTLINE, x, y, width, height, foreignParent, flag),
      activeLabelColour(SCOL(255, 255, 255))
{
}

template <bool Flag>
SButton<Flag>::~SButton()
{
    DeletePictures();
}

// Shifts the box to the button's own coordinates: left 10, top 20, right 110, bottom 44 become 0,
// 0, 100, 24.
template <bool Flag>
typename SButton<Flag>::Rect SButton<Flag>::WholeButton() const
{
    Rect const& position = this->GetPosition();
    return Rect{0, 0, position.right - position.left, position.bottom - position.top};
}

template <bool Flag>
void SButton<Flag>::SetType(int bits)
{
    // Replaces all the bits, BUTTON_BITMAP included: without that bit, a call after SetBitmaps
    // returns to text painting, although the pictures stay owned.
    type = bits;
}

template <bool Flag>
bool SButton<Flag>::SetValue(int v, bool notify)
{
    // Only the value changes here: this may be the idle thread while the
    // editor thread paints with the same graphics context. Draw picks the
    // colours for the value it reads.
    if (value.exchange(v) == v) return false;
    this->Refresh();
    // Sent after the store, so a receiver that calls GetValue does not see the old value. Setting
    // the same value twice reports once.
    if (notify) this->SendEvent(EVENT_VALUE, 1, v, 0.0f, nullptr, this, nullptr);
    return true;
}

template <bool Flag>
int SButton<Flag>::GetValue()
{
    return value.load();
}

// Going to 1 is reported; going back depends on the type. A plain push button (0x2) has neither
// bit of the mask 0x44, so its return to 0 is silent; with BUTTON_REPORT_RELEASE (0x42) or as a
// toggle (0x4) it sends 0 as well.
template <bool Flag>
void SButton<Flag>::Toggle()
{
    if (GetValue() != 0) {
        SetValue(0, (type & (BUTTON_TOGGLE | BUTTON_REPORT_RELEASE)) != 0);
    } else {
        SetValue(1, true);
    }
}

template <bool Flag>
void SButton<Flag>::Reset()
{
    SetValue(0, true);
}

template <bool Flag>
SButton<Flag>& SButton<Flag>::SetLabelColours(int colour, int disabledColour)
{
    Label::SetLabelColours(colour, disabledColour);
    // Overwrites an earlier SetLabelColourActive, so a different active colour must be set after
    // this call.
    activeLabelColour = colour;
    return *this;
}

template <bool Flag>
SButton<Flag>& SButton<Flag>::SetLabelColourActive(int colour)
{
    activeLabelColour = colour;
    return *this;
}

template <bool Flag>
int SButton<Flag>::GetLabelColour()
{
    if (!this->Enabled()) return this->disabledLabelColour;
    // Needs exactly 1, while background and outline test for more than 0: value 2 gets the active
    // background with the normal label colour.
    return GetValue() == 1 ? activeLabelColour : this->labelColour;
}

template <bool Flag>
SButton<Flag>& SButton<Flag>::SetHoverColours(int hover, int activeHover)
{
    SIHoverable::SetHoverColours(hover, activeHover);
    return *this;
}

template <bool Flag>
bool SButton<Flag>::SetLabelAlternative(char const* text, bool enable)
{
    alternativeLabel = String(text ? text : "");
    alternativeEnabled = enable;
    return enable;
}

template <bool Flag>
SButton<Flag>& SButton<Flag>::SetLabelVertical(bool on)
{
    vertical = on;
    return *this;
}

template <bool Flag>
void SButton<Flag>::Highlight(bool on, int colour, int unused1, int unused2)
{
    Label::Highlight(on, colour, unused1, unused2);
}

template <bool Flag>
void SButton<Flag>::ClearState()
{
    this->CloseTip();
    if (this->GetStyle() & STYLE_CAPTURE) this->MouseReleaseCapture();
    if (context::SInput* input = this->GetInput()) input->Reset();
    this->MouseTracker(false);
    hovered = false;
    // Only a push button falls back, without an event; a toggle button keeps its value.
    if ((type & BUTTON_PUSH) && GetValue() != 0) value.store(0);
    // A repaint request rather than painting on the caller's thread.
    this->Refresh();
}

// Pictures ---------------------------------------------------------------

template <bool Flag>
void SButton<Flag>::DeletePictures()
{
    // The memory devices were built on the bitmaps, so they go first. The pointers are then
    // cleared, which makes a second call harmless and lets Draw skip a missing image.
    delete upImage;
    delete downImage;
    delete upBitmap;
    delete downBitmap;
    upImage = downImage = nullptr;
    upBitmap = downBitmap = nullptr;
}

// Takes ownership of both pictures in every case: they are kept as a pair or deleted as a pair.
// The members are overwritten without being freed, so DeletePictures must have run before.
template <bool Flag>
void SButton<Flag>::InstallPictures(context::SDrawBitmap* up, context::SDrawBitmap* down)
{
    context::SDrawing* drawing = this->GetDrawing();
    if (up && down && up->GetPixmap() && down->GetPixmap() && drawing) {
        type |= BUTTON_BITMAP;
        upBitmap = up;
        downBitmap = down;
        upImage = new context::SDrawMemoryDevice(drawing->GetDevice(), up);
        downImage = new context::SDrawMemoryDevice(drawing->GetDevice(), down);
        return;
    }
    type &= ~BUTTON_BITMAP;
    delete up;
    delete down;
}

template <bool Flag>
void SButton<Flag>::SetBitmaps(void* upXpm, void* downXpm, int width, int height)
{
    DeletePictures();
    if (!upXpm || !downXpm) {
        type &= ~BUTTON_BITMAP;
        return;
    }
    InstallPictures(new context::SDrawBitmap(upXpm, width, height, false),
                    new context::SDrawBitmap(downXpm, width, height, false));
}

template <bool Flag>
void SButton<Flag>::SetBitmaps(context::SDrawBitmap* up, context::SDrawBitmap* down)
{
    // The old pictures are freed first, so up and down must not be the ones already installed.
    DeletePictures();
    InstallPictures(up, down);
}

// Painting ---------------------------------------------------------------

template <bool Flag>
void SButton<Flag>::Draw(Rect const&)
{
    context::SDrawing* drawing = this->GetDrawing();
    if (!drawing) return;
    int const shown = GetValue();
    // The colour mode follows the value read now, on the painting thread.
    this->SetDrawingMode(shown != 0);
    Rect const whole = WholeButton();
    if (type & BUTTON_BITMAP) {
        context::SDrawMemoryDevice* image = shown != 0 ? downImage : upImage;
        if (image) drawing->DrawMemory(image, Point{0, 0}, whole);
    } else {
        PaintBody(whole, shown);
    }
    DrawOutlines(whole);
}

template <bool Flag>
void SButton<Flag>::PaintBody(Rect const& whole, int shown)
{
    context::SDrawing* drawing = this->GetDrawing();
    drawing->SetBackgroundColour(shown > 0);
    if (this->GetStyle() & STYLE_ROUNDED) {
        drawing->DrawBackground(whole, true);
        // Read after SetBackgroundColour chose the normal or active mode; pen and brush share the
        // colour, so the rounded body shows no edge of its own.
        int const body = drawing->GetBackgroundColour();
        drawing->SetPen(statdata.FindPen(body));
        drawing->SetBrush(statdata.FindBrush(body));
        drawing->FillRoundedRect(whole, this->labelRounding, this->labelRounding);
    } else {
        drawing->DrawBackground(whole, false);
    }
    DrawLabel();
}

template <bool Flag>
void SButton<Flag>::DrawLabel()
{
    context::SDrawing* drawing = this->GetDrawing();
    if (this->lines.empty() || !this->font || !drawing) return;
    int const shown = GetValue();
    drawing->SetFont(this->font);
    drawing->SetTextColour(GetLabelColour(), shown > 0);
    auto draw = [&](String const& text, Rect const& box) {
        if (vertical) {
            drawing->DrawVerticalLabel(text, box, 8, this->alignment, this->labelOffset, false, false, nullptr);
        } else {
            drawing->DrawLabel(text, box, this->alignment, this->labelOffset);
        }
    };
    // The alternative replaces all lines and is aligned in the whole button. With no ordinary
    // lines the method has already returned, so it is not drawn either.
    if (shown == 1 && alternativeEnabled) {
        draw(alternativeLabel, WholeButton());
        return;
    }
    // Text and rectangles are separate lists; the shorter one bounds the loop, so a line without a
    // rectangle is skipped.
    size_t const count = std::min(this->lines.size(), this->lineRectangles.size());
    for (size_t i = 0; i < count; ++i)
        draw(this->lines[i], this->lineRectangles[i]);
}

template <bool Flag>
void SButton<Flag>::DrawOutlines(Rect const& r)
{
    context::SDrawing* drawing = this->GetDrawing();
    if (!drawing) return;
    int const shown = GetValue();
    int colour;
    if (this->highlighted) {
        colour = this->highlightColour;
    } else if (hovered) {
        colour = shown > 0 ? activeHoverColour : hoverColour;
    } else if (this->GetStyle() & STYLE_OUTLINE) {
        colour = this->GetFrameColour(this->Enabled(), shown > 0);
    } else {
        // Painted rather than skipped, so that a hover or highlight outline from an earlier paint
        // is covered when it no longer applies.
        colour = drawing->GetParentBackgroundColour();
    }
    drawing->SetPen(statdata.FindPen(colour));
    if (this->GetStyle() & STYLE_ROUNDED) {
        drawing->DrawRoundedRect(r, this->labelRounding, this->labelRounding);
    } else {
        drawing->DrawRect(r);
    }
}

// Mouse ------------------------------------------------------------------

template <bool Flag>
void SButton<Flag>::QueryPointer(bool* states)
{
    Display* display = this->GetDisplay();
    if (!display) return;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Fails when the pointer is on another screen; the inside state and hovered then keep their
    // last values.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return;
    Point p{rootX, rootY};
    this->GetScreen2Client(p);
    Rect const whole = WholeButton();
    // The button's own pixels: the one just past the right or bottom edge is outside.
    bool const inside = p.x >= 0 && p.x < whole.right && p.y >= 0 && p.y < whole.bottom;
    if (states) states[MOUSE_INSIDE] = inside;
    hovered = inside;
}

template <bool Flag>
void SButton<Flag>::PressedTrigger()
{
    // From rest this stores 1 and sends it, so the event is out before the value drops back.
    Toggle();
    // Back to rest at once: no report, no repaint of its own.
    value.store(0);
    QueryPointer(this->MouseState());
    this->Refresh();
}

template <bool Flag>
void SButton<Flag>::LeftPress()
{
    hovered = true;
    if (type & BUTTON_TRIGGER) {
        PressedTrigger();
    } else if (type & BUTTON_MENU) {
        // Menus are not part of this system; a menu button's left press does nothing.
    } else if (type & BUTTON_LEFT_PASSIVE) {
        // A left press changes nothing.
    } else {
        Toggle();
    }
}

template <bool Flag>
void SButton<Flag>::OtherPress(int button)
{
    hovered = true;
    if (!(type & BUTTON_TRIGGER)) return;
    this->Refresh();
    // The event carries the button number, 2 for middle or 3 for right, where a left press on a
    // trigger at rest sends 1. The stored value is not used for it.
    this->SendEvent(EVENT_VALUE, 1, button, 0.0f, nullptr, this, nullptr);
    if (GetValue() != 0) value.store(0);
    this->Refresh();
    QueryPointer(this->MouseState());
    this->RefreshOutlines();
}

template <bool Flag>
void SButton<Flag>::MouseStateChanged(bool* states, int code)
{
    // The control's own (empty) reaction, not the label's press report: a
    // toggle press must not also send the label's event.
    SControl::MouseStateChanged(states, code);
    // Releases and leaving are ignored too, so a push button that stops being interactive while
    // held keeps its value until ClearState, Reset or SetValue.
    if (!this->IsInteractive()) return;
    switch (code) {
    case MOUSE_ENTERED:
        hovered = true;
        this->RefreshOutlines();
        break;
    case MOUSE_MOVED:
        // Motion comes often; only the first move after a missed entry repaints the outline.
        if (!hovered) {
            hovered = true;
            this->RefreshOutlines();
        }
        break;
    case MOUSE_LEFT:
        // Leaving ends the push, so a later release finds 0 and does not toggle or report again.
        if ((type & BUTTON_PUSH) && GetValue() == 1) Toggle();
        hovered = false;
        this->RefreshOutlines();
        break;
    case MOUSE_DOWN_LEFT:
    // The second press of a double click counts as a press of its own, so fast clicks on a toggle
    // are not lost.
    case MOUSE_DOUBLE_LEFT:
        LeftPress();
        break;
    case MOUSE_DOWN_RIGHT:
    case MOUSE_DOUBLE_RIGHT:
        OtherPress(3);
        break;
    case MOUSE_DOWN_MIDDLE:
    case MOUSE_DOUBLE_MIDDLE:
        OtherPress(2);
        break;
    case MOUSE_RELEASED:
        if ((type & BUTTON_PUSH) && GetValue() == 1) Toggle();
        // The release may happen outside the button, so the hover state is asked from the server
        // instead of assumed.
        QueryPointer(states);
        this->RefreshOutlines();
        break;
    default:
        break;
    }
}

// The header declares this instantiation extern, so the member code is generated here, after all
// the definitions.
template class SButton<false>;

}  // namespace vorn::gui
