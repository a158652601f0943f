#include "framework/gui/widgets/SMessageDialog.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/SSharedFonts.h"
#include "framework/gui/widgets/STextBlock.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SEvent.h"

#include <algorithm>

namespace vorn::gui {

// The entries of the static colour table the dialog paints with, made on the
// dialog's own connection.
struct SMessageDialog::Colours {
    int c0 = SCOL(255, 255, 255);
    int c2 = SCOL(255, 128, 0);
    int c19 = SCOL(128, 128, 128);
    int c20 = SCOL(0, 0, 0);
    int c23 = SCOL(138, 145, 150);
    int c24 = SCOL(77, 81, 84);
    int c26 = SCOL(44, 44, 44);
};

SMessageDialog::SMessageDialog()
{
    Colours const c;
    EnableEventHandler(EVENT_VALUE);
    SetColours(c.c24, c.c24, c.c20, c.c2, c.c0, c.c0, c.c0);
    // Shared with every other message box and tooltip on the connection.
    messageFont = context::SSharedFonts::Acquire(7, false);
    dialogFont = context::SSharedFonts::Acquire(10, true);
    MakeChildren(c);
    Refresh();
}

SMessageDialog::~SMessageDialog()
{
    // The labels borrow the font: they go first.
    DestroyDialogWindow();
    context::SSharedFonts::Release(messageFont);
    messageFont = nullptr;
}

SMessageDialog::String SMessageDialog::ChildName(char const* suffix) const
{
    String name(this->name);
    name.Append(suffix);
    return name;
}

SLabel<false>* SMessageDialog::MakeLabel(char const* suffix, int y, int height, int text, context::SDrawFont* font,
                                         Colours const& c)
{
    int const width = GetPosition().right - GetPosition().left;
    auto* label = new SLabel<false>(ownGlobals, this, static_cast<unsigned int>(ownGlobals->NextIdentifier()),
                                    ChildName(suffix).GetText(), 0, 10, y, width - 20, height,
                                    static_cast<int>(GetWindow()), false);
    label->SetColours(c.c24, c.c24, c.c20, c.c2, text, text, text);
    label->SetLabel("", font, 0);
    label->SetLabelColours(c.c0, c.c0);
    label->Show();
    Add(label);
    return label;
}

void SMessageDialog::MakeChildren(Colours const& c)
{
    int const width = GetPosition().right - GetPosition().left;
    int const height = GetPosition().bottom - GetPosition().top;
    titleLabel = MakeLabel(" - TitleLabel", 10, 30, c.c2, dialogFont, c);
    messageLabel = MakeLabel(" - MessageLabel", 40, height - 90, c.c0, messageFont, c);
    okButton = new SButton<false>(ownGlobals, this, static_cast<unsigned int>(ownGlobals->NextIdentifier()),
                                  ChildName(" - MessageButton").GetText(), STYLE_ROUNDED, (width >> 1) - 20,
                                  height - 40, 40, 20, static_cast<int>(GetWindow()), false);
    okButton->SetColours(c.c26, c.c23, c.c24, c.c2, c.c20, c.c0, c.c0);
    okButton->SetLabel("OK", dialogFont, 0);
    okButton->SetLabelColours(c.c0, c.c19);
    okButton->SetType(BUTTON_TRIGGER);
    okButton->SetHoverColours(c.c23, c.c23);
    okButton->AddEventListener(this, EVENT_VALUE);
    okButton->Show();
    Add(okButton);
}

void SMessageDialog::SetTitle(char const* title)
{
    titleText = String(title ? title : "");
    SetTitleText(titleText.GetText());
    titleLabel->SetLabel(titleText.GetText());
}

void SMessageDialog::Resize(SControl* control, int width, int height)
{
    Rect const& position = control->GetPosition();
    bool const same = position.right - position.left == width && position.bottom - position.top == height;
    control->SetSize(width, height);
    // A resized window is exposed whole by the server (its contents are
    // forgotten); one of the same size is asked for a repaint, so that a new
    // text in a box already showing does not keep the old one on the screen.
    if (same) control->Refresh();
}

void SMessageDialog::LayOut(int m, int h)
{
    Resize(titleLabel, m + 44, 20);
    Resize(messageLabel, m + 44, h + 38);
    okButton->SetPosition(((m + 64) >> 1) - 20, h + 88);
    okButton->Refresh();
}

void SMessageDialog::SetMessage(char const* message, char const* title)
{
    messageText = String(message ? message : "");
    int w = 0, h = 0;
    STextBlock::Measure(messageText.GetText(), messageFont, &w, &h);
    SetTitle(title);
    int t = 0;
    STextBlock::MeasureLine(titleText.GetText(), dialogFont, &t, nullptr);
    messageLabel->SetLabel(messageText.GetText(), messageFont, 0);
    int const m = std::max(w, t);
    LayOut(m, h);
    Resize(this, m + 64, h + 128);
}

void SMessageDialog::ShowMessage(char const* message, char const* title)
{
    SetMessage(message, title);
    ShowDialog();
}

void SMessageDialog::ShowModal(char const* message, char const* title)
{
    // The simpler rule: the title's width is not looked at.
    messageText = String(message ? message : "");
    int w = 0, h = 0;
    STextBlock::Measure(messageText.GetText(), messageFont, &w, &h);
    SetSize(w + 64, h + 128);
    SetTitle(title);
    messageLabel->SetLabel(messageText.GetText());
    LayOut(w, h);
    SDialog::ShowModal();
}

void SMessageDialog::ParseEvent(SEvent* event)
{
    if (!event || !EventHandled(event->type)) return;
    if (event->type != EVENT_VALUE || event->second != 1 || event->sender != okButton) return;
    CloseDialog();
    if (okButton->GetStyle() & STYLE_CAPTURE) okButton->MouseReleaseCapture();
    // The button starts fresh the next time the box is shown.
    if (context::SInput* input = okButton->GetInput()) input->Reset();
}

}  // namespace vorn::gui
