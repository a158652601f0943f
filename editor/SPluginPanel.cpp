#include "editor/SPluginPanel.h"

#include "editor/Images.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SImageLabel.h"
#include "framework/gui/widgets/SPopup.h"
#include "framework/gui/widgets/SPressReport.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xlib.h>

#include <cmath>

namespace {

using vorn::gui::SButton;

// One row of the button table. Colours are entries of the static colour table.
struct ButtonRow {
    char const* name;
    // Pixels within the panel. The first option button spans x 36 to 64 and the next starts at 66,
    // which leaves a gap of 2.
    int x, y, width, height;
    char const* label;
    // Indices into the static colour table, not colour values; SetTableColours looks them up and
    // passes them on in this order.
    int colours[7];
    int hover;
    int type;
    int fontSize;
    int rounding;  // 0: the label's own
    // The line break splits the text in two; LoadControls asks the tooltip window for a bold
    // second line.
    char const* tooltip;
    int tooltipPosition;
};

constexpr int kButtonStyle = vorn::gui::STYLE_ROUNDED;
// These too are table indices: entry 0 is white, 19 mid grey and 20 black.
constexpr int kLabelColour = 0;
constexpr int kDisabledLabelColour = 19;
constexpr int kActiveLabelColour = 20;
constexpr int kHoverActive = 0;

// clang-format off
ButtonRow const kButtons[] = {
    {"(VQNC) Button: All Notes Off", 36, 20, 28, 16, "AN", {20, 12, 5, 0, 0, 0, 0}, 12,
     vorn::gui::BUTTON_TOGGLE, 8, 0, "Option:\nAll Notes Off", 0},
    {"(VQNC) Button: All Sounds Off", 66, 20, 28, 16, "AS", {20, 2, 5, 0, 0, 0, 0}, 2,
     vorn::gui::BUTTON_TOGGLE, 8, 0, "Option:\nAll Sounds Off", 0},
    {"(VQNC) Button: Pitchbend Reset", 96, 20, 28, 16, "PB", {20, 16, 5, 0, 20, 0, 0}, 16,
     vorn::gui::BUTTON_TOGGLE, 8, 0, "Option:\nPitchbend Reset", 0},
    {"(VQNC) Button: Send", 30, 40, 100, 100, "P A N I C", {20, 1, 6, 0, 20, 0, 0}, 1,
     vorn::gui::BUTTON_PUSH, 14, 8, "Action:\nSend Midi Data", 2},
};
// clang-format on

// The popup of the further options: a column of toggles in the panel's
// palette (the option area's red behind them, black bodies, white labels,
// each option its own colour while on), opened over the panel.
struct PopupRow {
    char const* name;
    char const* label;
    int activeColour;
    char const* tooltip;
};

// clang-format off
PopupRow const kPopupRows[SPluginPanel::kPopupOptions] = {
    {"(VQNC) Popup: Pedals Off", "Pedals Off", 11, "Option:\nSustain, Sostenuto, Soft Off"},
    {"(VQNC) Popup: Note-Offs", "Note-Offs", 7, "Option:\nNote-Off per Held Note"},
    {"(VQNC) Popup: Controllers", "Controllers", 17, "Option:\nMod Wheel, Pressure to 0"},
    {"(VQNC) Popup: Expand Panics", "Expand Panics", 9, "Option:\nHost Panics Made Thorough"},
};
// clang-format on

constexpr char const* kPopupName = "(VQNC) Popup: Options";
constexpr int kPopupMargin = 4;
constexpr int kPopupRowWidth = 104;
constexpr int kPopupRowHeight = 16;
constexpr int kPopupRowGap = 3;
constexpr int kPopupWidth = kPopupRowWidth + 2 * kPopupMargin;
constexpr int kPopupHeight =
    SPluginPanel::kPopupOptions * kPopupRowHeight + (SPluginPanel::kPopupOptions - 1) * kPopupRowGap + 2 * kPopupMargin;
constexpr int kPopupFrameColour = 20;
constexpr int kPopupMarkColour = 0;

// One of the panel's own buttons that also opens the popup on a right press and closes
// it on a left one, so that a right press anywhere on the panel opens it.
class SPanelButton : public SButton<false> {
public:
    using SButton<false>::SButton;

    void MouseStateChanged(bool* states, int code) override
    {
        auto* const panel = static_cast<SPluginPanel*>(GetParent());
        int const button = vorn::gui::PressedButton(code);
        if (button == 3) {
            SButton<false>::MouseStateChanged(states, code);
            if (panel) panel->OpenOptions();
            return;
        }
        if (button == 1 && panel) panel->CloseOptions();
        SButton<false>::MouseStateChanged(states, code);
    }
};

// The panel's and the tooltip window's seven colours.
constexpr int kPanelColours[7] = {24, 24, 24, 0, 0, 0, 0};

// The same entries stand third in the button rows: 5 for the option buttons, 6 for the send
// button. Change them together to keep the buttons matched to the area behind them.
constexpr int kOptionAreaColour = 5;
constexpr int kSendAreaColour = 6;
constexpr int kAreaCorner = 8;

// Gives 0 for an index outside the table, and also for a valid one while the table is still
// unfilled, so the colours must be added before a panel is built.
int Colour(int k) { return statdata.GetColour(k); }

void SetTableColours(vorn::gui::SControl* control, int const (&k)[7])
{
    control->SetColours(Colour(k[0]), Colour(k[1]), Colour(k[2]), Colour(k[3]), Colour(k[4]), Colour(k[5]),
                        Colour(k[6]));
}

// Double clicks count as presses, so a quick second press reported as a double click still
// switches the tooltips. Every other code gives false.
bool IsPress(int code)
{
    using namespace vorn::gui;
    switch (code) {
    case MOUSE_DOWN_LEFT:
    case MOUSE_DOWN_RIGHT:
    case MOUSE_DOWN_MIDDLE:
    case MOUSE_DOUBLE_LEFT:
    case MOUSE_DOUBLE_RIGHT:
    case MOUSE_DOUBLE_MIDDLE:
        return true;
    default:
        return false;
    }
}

}  // namespace

SPluginPanel::SPluginPanel(SGlobals* globals, vorn::gui::SControl* parent, unsigned int id, char const* name, int style,
                           int x, int y, int width, int height, int parentWindow, bool flag)
    : SWindow(globals, parent, id, name, style, x, y, width, height, parentWindow, flag)
{
    EnableEventHandler(vorn::gui::EVENT_VALUE);
    // The background lives on the panel's own connection, like its window.
    offscreenBitmap = new vorn::gui::context::SDrawBitmap(nullptr, width, height, false, GetDisplay());
    vorn::gui::context::SDrawing* context = GetDrawing();
    offscreenTarget =
        new vorn::gui::context::SDrawMemoryDevice(context ? context->GetDevice() : nullptr, offscreenBitmap);
}

SPluginPanel::~SPluginPanel()
{
    closing = true;
    CleanUp();
    delete offscreenTarget;  // borrows the bitmap: it goes first
    offscreenTarget = nullptr;
    delete offscreenBitmap;
    offscreenBitmap = nullptr;
}

void SPluginPanel::LoadControls()
{
    SetTableColours(this, kPanelColours);

    tooltipWindow = new vorn::gui::SToolTip(this, true);
    SetTableColours(tooltipWindow, kPanelColours);
    tooltipWindow->SetTextColour(Colour(0));
    tooltipWindow->SetTitleColour(true);
    tooltipWindow->SetTitleColour(Colour(2)).SetArrowColour(Colour(4)).SetShaped(true).SetBoldSecondLine(true);

    int const w = position.right - position.left;
    int const h = position.bottom - position.top;
    titleStrip = MakeStrip("(VQNC) Label: I1", 14, 20, 12, 121, vorn::images::text_logo);
    caption = MakeStrip("(VQNC) Label: I2", 16, h - 30, 130, 20, vorn::images::text_copy);
    noticeStrip = MakeStrip("(VQNC) Label: I3", w - 24, 20, 13, 119, vorn::images::text_stein);

    notesButton = MakeButton(PARAMETER_NOTES);
    soundsButton = MakeButton(PARAMETER_SOUNDS);
    pitchButton = MakeButton(PARAMETER_PITCH);
    sendButton = MakeButton(PARAMETER_SEND);
    MakeOptionsPopup();

    RefreshPanel();
}

// Made hidden with the panel, so that the idle thread's refreshes always find
// its toggles, and the host's automation shows in it at its next opening.
void SPluginPanel::MakeOptionsPopup()
{
    optionsPopup = new vorn::gui::SPopup(globals, this, globals ? globals->NextIdentifier() : 0, kPopupName,
                                         kPopupWidth, kPopupHeight);
    int const background = Colour(kOptionAreaColour);
    optionsPopup->SetColours(background, background, background, 0, 0, 0, 0);
    optionsPopup->SetFrame(Colour(kPopupFrameColour));
    optionsPopup->SetMarkColour(Colour(kPopupMarkColour));
    for (int i = 0; i < kPopupOptions; ++i) {
        PopupRow const& r = kPopupRows[i];
        vorn::gui::SPopupItem* item =
            optionsPopup->AddItem(r.name, kPopupMargin, kPopupMargin + i * (kPopupRowHeight + kPopupRowGap),
                                  kPopupRowWidth, kPopupRowHeight, this);
        item->SetColours(Colour(20), Colour(r.activeColour), background, 0, 0, 0, 0);
        item->SetLabel(r.label, statdata.FindFont(8), 0);
        item->SetLabelColours(Colour(kLabelColour), Colour(kDisabledLabelColour));
        item->SetLabelColourActive(Colour(kActiveLabelColour));
        item->SetHoverColours(Colour(r.activeColour), Colour(kHoverActive));
        item->SetTooltip(tooltipWindow, r.tooltip, 0);
        popupItems[i] = item;
    }
}

void SPluginPanel::OpenOptions()
{
    if (!optionsPopup) return;
    Point p{0, 0};
    if (!PointerInPanel(p)) return;
    if (tooltipWindow) tooltipWindow->Close();
    // The options as they are now: a host's change may be on its way to the
    // idle pass still.
    for (int i = 0; i < kPopupOptions; ++i)
        RefreshControls(PARAMETER_PEDALS + i);
    optionsPopup->Open(p.x, p.y);
}

void SPluginPanel::CloseOptions()
{
    if (optionsPopup) optionsPopup->Close();
}

void SPluginPanel::Hide()
{
    CloseOptions();
    SWindow::Hide();
}

vorn::gui::SImageLabel* SPluginPanel::MakeStrip(char const* stripName, int x, int y, int width, int height,
                                                void const* xpm)
{
    auto* strip = new vorn::gui::SImageLabel(globals, this, globals ? globals->NextIdentifier() : 0, stripName, 0, x, y,
                                             width, height, static_cast<int>(GetWindow()));
    strip->SetTitleText(stripName);  // child windows carry no name of their own
    strip->LoadBackground(const_cast<void*>(xpm), width, height);
    strip->AddEventListener(this, vorn::gui::EVENT_VALUE);  // its presses: a right one opens the popup
    strip->Show();
    Add(strip);
    return strip;
}

SButton<false>* SPluginPanel::MakeButton(int row)
{
    ButtonRow const& r = kButtons[row];
    auto* button = new SPanelButton(globals, this, globals ? globals->NextIdentifier() : 0, r.name, kButtonStyle, r.x,
                                    r.y, r.width, r.height, static_cast<int>(GetWindow()), false);
    button->SetTitleText(r.name);  // so that tools and tests find it by name
    SetTableColours(button, r.colours);
    button->SetLabel(r.label, statdata.FindFont(r.fontSize), 0);
    button->SetLabelColours(Colour(kLabelColour), Colour(kDisabledLabelColour));
    button->SetLabelColourActive(Colour(kActiveLabelColour));
    if (r.rounding) button->SetLabelRounding(r.rounding);
    button->SetType(r.type);
    button->SetHoverColours(Colour(r.hover), Colour(kHoverActive));
    button->AddEventListener(this, vorn::gui::EVENT_VALUE);
    button->SetTooltip(tooltipWindow, r.tooltip, r.tooltipPosition);
    button->Show();
    Add(button);
    return button;
}

void SPluginPanel::Focussing(bool on) { SWindow::Focussing(on); }

// Idle thread.
void SPluginPanel::RefreshControls(long index)
{
    if (!plugin) return;
    SButton<false>* const options[] = {notesButton, soundsButton, pitchButton};
    for (int i = 0; i < 3; ++i) {
        if (index != -1 && index != i) continue;
        if (!options[i]) continue;
        int const value = static_cast<int>(std::lround(plugin->GetPanelValue(i)));
        options[i]->SetValue(value, false);
    }
    for (int i = 0; i < kPopupOptions; ++i) {
        if (index != -1 && index != PARAMETER_PEDALS + i) continue;
        if (!popupItems[i]) continue;
        int const value = static_cast<int>(std::lround(plugin->GetPanelValue(PARAMETER_PEDALS + i)));
        popupItems[i]->SetValue(value, false);
    }
}

// Needed whenever the background's look changes, because Draw never paints it afresh. The drawing
// context is pointed at the bitmap for the painting and back at its former device before the
// repaint is requested; otherwise Draw would copy the bitmap onto itself.
void SPluginPanel::RefreshPanel()
{
    vorn::gui::context::SDrawing* context = GetDrawing();
    if (!offscreenTarget || !offscreenBitmap || !context) return;
    vorn::gui::context::SDrawDevice* const remembered = context->GetDevice();
    context->SetDevice(offscreenTarget);
    PaintBackground();
    context->SetDevice(remembered);
    Refresh();
}

// Paints to whatever device the context holds at the moment. The caller has already checked that
// there is a context.
void SPluginPanel::PaintBackground()
{
    vorn::gui::context::SDrawing* context = GetDrawing();
    Rect const whole{0, 0, position.right - position.left, position.bottom - position.top};
    SWindow::Draw(whole);
    struct Area {
        int colour;
        Rect box;
    };
    // Boxes are left, top, right, bottom, and the order is the stacking order. The send area
    // starts at y 38 and covers the option area's lower part down to 64, so the option area shows
    // as a band from 16 to 38, behind the buttons at y 20 to 36.
    Area const areas[] = {{kOptionAreaColour, {28, 16, 132, 64}}, {kSendAreaColour, {28, 38, 132, 143}}};
    for (Area const& area : areas) {
        int const colour = Colour(area.colour);
        context->SetPen(statdata.FindPen(colour));
        context->SetBrush(statdata.FindBrush(colour));
        context->FillRoundedRect(area.box, kAreaCorner, kAreaCorner);
    }
}

void SPluginPanel::Draw(Rect const&)
{
    vorn::gui::context::SDrawing* context = GetDrawing();
    if (!context) return;
    // A partial request still gets the whole image: the copy is one request.
    if (offscreenTarget && offscreenBitmap)
        context->DrawMemory(offscreenTarget, 0, 0, 0, 0, position.right - position.left,
                            position.bottom - position.top);
    // Comes after the copy, which would otherwise cover the square, as it is not part of the
    // bitmap.
    if (tooltipWindow) tooltipWindow->DrawTiprect(context);
}

void SPluginPanel::MouseStateChanged(bool* states, int code)
{
    SWindow::MouseStateChanged(states, code);
    if (!IsPress(code)) return;
    int const button = vorn::gui::PressedButton(code);
    if (button == 3) {
        OpenOptions();
        return;
    }
    // A press beside the popup only closes it.
    if (optionsPopup && optionsPopup->IsOpen()) {
        CloseOptions();
        return;
    }
    if (!tooltipWindow || !InsideSwitchSquare()) return;
    tooltipWindow->ToggleTooltips();
    tooltipWindow->DrawTiprect(GetDrawing());
}

// Asked of the server: the press may have come through the host in any order
// with other events.
bool SPluginPanel::PointerInPanel(Point& p)
{
    Display* const connection = GetDisplay();
    Window const own = GetWindow();
    if (!connection || !own) return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    // The press may have been queued before a host destroyed its frame, and
    // our window with it.
    vorn::gui::SErrorTrap trap(connection);
    bool const sameScreen = XQueryPointer(connection, own, &root, &child, &rootX, &rootY, &x, &y, &mask);
    trap.Answered();
    if (!sameScreen || trap.Failed()) return false;
    p = Point{x, y};
    return true;
}

bool SPluginPanel::InsideSwitchSquare()
{
    Point p{0, 0};
    if (!PointerInPanel(p)) return false;
    Rect const& square = tooltipWindow->GetSwitchSquare();
    // Bounds included on all four sides.
    return p.x >= square.left && p.x <= square.right && p.y >= square.top && p.y <= square.bottom;
}

void SPluginPanel::ParseEvent(vorn::gui::SEvent* event)
{
    if (!event || !EventHandled(event->type) || event->type != vorn::gui::EVENT_VALUE || !event->sender) return;
    if (!plugin) return;
    unsigned int const sender = event->sender->GetId();
    SButton<false>* const options[] = {notesButton, soundsButton, pitchButton};
    for (int i = 0; i < 3; ++i) {
        if (options[i] && options[i]->GetId() == sender) {
            // The value the press set, carried by the record: a refresh on the idle
            // thread may already have set the button back to the old parameter value,
            // and reading the button then would lose the press.
            plugin->PanelValueChanged(i, static_cast<float>(event->second));
            return;
        }
    }
    for (int i = 0; i < kPopupOptions; ++i) {
        if (popupItems[i] && popupItems[i]->GetId() == sender) {
            plugin->PanelValueChanged(PARAMETER_PEDALS + i, static_cast<float>(event->second));
            return;
        }
    }
    if (sendButton && sendButton->GetId() == sender) {
        plugin->PanelPanic();
        return;
    }
    // A strip's press report carries the button: a right one opens the popup,
    // any other closes it.
    for (vorn::gui::SImageLabel* strip : {titleStrip, caption, noticeStrip}) {
        if (!strip || strip->GetId() != sender) continue;
        if (event->second == 3)
            OpenOptions();
        else
            CloseOptions();
        return;
    }
}

// Host's editor thread.
void SPluginPanel::ForgetResources()
{
    // The objects stay allocated and the pointers stay set; the destructor still deletes the
    // bitmap and its target. Label fonts of the buttons are left alone because they come from the
    // shared list, which makes them on the library's own connection.
    if (offscreenTarget) offscreenTarget->Forget();
    if (offscreenBitmap) offscreenBitmap->Forget();
    for (vorn::gui::SImageLabel* strip : {titleStrip, caption, noticeStrip}) {
        if (!strip) continue;
        if (strip->GetImage()) strip->GetImage()->Forget();
        if (strip->GetBitmap()) strip->GetBitmap()->Forget();
    }
    if (tooltipWindow) {
        if (tooltipWindow->GetFont()) tooltipWindow->GetFont()->Forget();
        if (tooltipWindow->GetBoldFont()) tooltipWindow->GetBoldFont()->Forget();
    }
}
