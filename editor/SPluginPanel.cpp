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
#include "framework/gui/widgets/SToolTip.h"

#include <X11/Xlib.h>

#include <cmath>

namespace {

using vorn::gui::SButton;

// One row of the button table. Colours are entries of the static colour table.
struct ButtonRow {
    char const* name;
    int x, y, width, height;
    char const* label;
    int colours[7];
    int hover;
    int type;
    int fontSize;
    int rounding;  // 0: the label's own
    char const* tooltip;
    int tooltipPosition;
};

constexpr int kButtonStyle = vorn::gui::STYLE_ROUNDED;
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

// The panel's and the tooltip window's seven colours.
constexpr int kPanelColours[7] = {24, 24, 24, 0, 0, 0, 0};

constexpr int kOptionAreaColour = 5;
constexpr int kSendAreaColour = 6;
constexpr int kAreaCorner = 8;

int Colour(int k) { return statdata.GetColour(k); }

void SetTableColours(vorn::gui::SControl* control, int const (&k)[7])
{
    control->SetColours(Colour(k[0]), Colour(k[1]), Colour(k[2]), Colour(k[3]), Colour(k[4]), Colour(k[5]),
                        Colour(k[6]));
}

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

    RefreshPanel();
}

vorn::gui::SImageLabel* SPluginPanel::MakeStrip(char const* stripName, int x, int y, int width, int height,
                                                void const* xpm)
{
    auto* strip = new vorn::gui::SImageLabel(globals, this, globals ? globals->NextIdentifier() : 0, stripName, 0, x, y,
                                             width, height, static_cast<int>(GetWindow()));
    strip->SetTitleText(stripName);  // child windows carry no name of their own
    strip->LoadBackground(const_cast<void*>(xpm), width, height);
    strip->Show();
    Add(strip);
    return strip;
}

SButton<false>* SPluginPanel::MakeButton(int row)
{
    ButtonRow const& r = kButtons[row];
    auto* button = new SButton<false>(globals, this, globals ? globals->NextIdentifier() : 0, r.name, kButtonStyle, r.x,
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
}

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

void SPluginPanel::PaintBackground()
{
    vorn::gui::context::SDrawing* context = GetDrawing();
    Rect const whole{0, 0, position.right - position.left, position.bottom - position.top};
    SWindow::Draw(whole);
    struct Area {
        int colour;
        Rect box;
    };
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
    if (tooltipWindow) tooltipWindow->DrawTiprect(context);
}

void SPluginPanel::MouseStateChanged(bool* states, int code)
{
    SWindow::MouseStateChanged(states, code);
    if (!IsPress(code) || !tooltipWindow) return;
    if (!InsideSwitchSquare()) return;
    tooltipWindow->ToggleTooltips();
    tooltipWindow->DrawTiprect(GetDrawing());
}

// Where the pointer is now, asked of the server: the press may have come
// through the host in any order with other events.
bool SPluginPanel::InsideSwitchSquare()
{
    Display* const connection = GetDisplay();
    if (!connection) return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return false;
    Point p{rootX, rootY};
    GetScreen2Client(p);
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
    if (sendButton && sendButton->GetId() == sender) plugin->PanelPanic();
}

// Host's editor thread.
void SPluginPanel::ForgetResources()
{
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
