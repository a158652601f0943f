#include "framework/gui/widgets/SToolTip.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawObject.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/SSharedFonts.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SToolTipData.h"
#include "framework/gui/widgets/STooltipPlacement.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SWindow.h"

#include <algorithm>
#include <thread>

namespace vorn::gui {

namespace {

// Static colours of the switch square and the frame.
int const kSwitchOn = 4;
int const kSwitchOff = 10;
int const kFrame = 20;

}  // namespace

SToolTip::SToolTip() = default;

SToolTip::SToolTip(SWindow* owner, bool) : ownerWindow(owner)
{
    tipGlobals = owner ? owner->GetGlobals() : nullptr;
    unsigned int const id = tipGlobals ? static_cast<unsigned int>(tipGlobals->NextIdentifier()) : 0;
    data::datastring<32, char> const name(64, "%s (Tooltip)", owner ? owner->SControl::GetLabel()->GetText() : "");
    Create(tipGlobals, owner, id, name.GetText(), kStyle, 100, 100, 200, 32,
           owner ? static_cast<int>(owner->GetWindow()) : 0, false);
    Display* display = GetDisplay();
    int const white = SCOL(255, 255, 255, display);
    int const black = SCOL(0, 0, 0, display);
    SetColours(white, white, white, black, black, white, white);
    textColour = black;
    titleColour = SCOL(255, 0, 0, display);
    arrowColour = SCOL(255, 128, 0, display);
    // Shared with every other tooltip and dialog on the connection.
    font = context::SSharedFonts::Acquire(10, false, display);
    boldFont = context::SSharedFonts::Acquire(10, true, display);
    switchColour = statdata.GetColour(kSwitchOff);
    if (owner) owner->Add(this);
}

SToolTip::~SToolTip()
{
    // Records outliving the window must not reach it any more.
    for (SToolTipData* record : records)
        record->DetachTip();
    records.clear();
    currentData = nullptr;
    controls.clear();
    context::SSharedFonts::Release(font);
    font = nullptr;
    context::SSharedFonts::Release(boldFont);
    boldFont = nullptr;
}

void SToolTip::Attach(SToolTipData* data)
{
    if (data && std::find(records.begin(), records.end(), data) == records.end()) records.push_back(data);
}

void SToolTip::Detach(SToolTipData* data)
{
    records.erase(std::remove(records.begin(), records.end(), data), records.end());
}

void SToolTip::Forget(SToolTipData* data)
{
    if (!data || data != currentData) return;
    Close();
    currentData = nullptr;
}

void SToolTip::Register(SControl* control)
{
    if (control && std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
}

void SToolTip::Unregister(SControl* control)
{
    auto found = std::find(controls.begin(), controls.end(), control);
    if (found != controls.end()) controls.erase(found);
}

void SToolTip::Resize(SToolTipData* data)
{
    currentData = data;
    Rect const& bounds = data->GetBounds();
    SetSize(STooltipPlacement::Width(bounds), STooltipPlacement::Height(bounds));
    if (shaped) {
        SetRoundShape(false);
        SetRoundShape(true);
    }
}

bool SToolTip::Open(SToolTipData* data, Point const& where)
{
    if (!data) return false;
    Close();
    Resize(data);
    SetPosition(where.x, where.y);
    Show();
    open = true;
    PaintNow();
    return true;
}

// The tooltip is opened on the thread that dispatches its events (entering a
// control): painting here shows it at once instead of after the repaint
// request's trip through the server and the host's next wake-up. The
// exposure that follows paints it once more.
void SToolTip::PaintNow()
{
    Display* const connection = GetDisplay();
    if (!connection || !GetWindow() || std::this_thread::get_id() != ownerThread) return;
    XLockDisplay(connection);
    Draw(GetClient());
    KeepImage();
    XFlush(connection);
    XUnlockDisplay(connection);
}

// The tooltip is a child of the root window: a host that forwards only the
// events of its frame's windows never hands us its exposures. The image just
// painted becomes the window's background, so that the server itself restores
// whatever another window uncovers.
void SToolTip::KeepImage()
{
    Display* const connection = GetDisplay();
    Window const target = GetWindow();
    Rect const& position = GetPosition();
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    if (!connection || !target || width <= 0 || height <= 0) return;
    Pixmap const image =
        XCreatePixmap(connection, target, static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                      static_cast<unsigned int>(DefaultDepth(connection, DefaultScreen(connection))));
    XGCValues values{};
    values.graphics_exposures = False;
    GC const copier = XCreateGC(connection, target, GCGraphicsExposures, &values);
    XCopyArea(connection, target, image, copier, 0, 0, static_cast<unsigned int>(width),
              static_cast<unsigned int>(height), 0, 0);
    XFreeGC(connection, copier);
    XSetWindowBackgroundPixmap(connection, target, image);
    XFreePixmap(connection, image);  // the window keeps its own reference
}

void SToolTip::Close()
{
    if (!open) return;
    Hide();
    // The next tooltip must not flash this one's image.
    if (Display* const connection = GetDisplay())
        if (Window const target = GetWindow()) XSetWindowBackgroundPixmap(connection, target, None);
    open = false;
}

bool SToolTip::SetData(SToolTipData* data)
{
    if (!data) return false;
    Resize(data);
    return true;
}

void SToolTip::MouseStateChanged(bool* states, int code)
{
    SControl::MouseStateChanged(states, code);
    if (code == MOUSE_LEFT || !states || !states[MOUSE_INSIDE]) Close();
}

void SToolTip::ApplyEnabled()
{
    for (SControl* control : controls)
        control->EnableTooltip(enabled);
    switchColour = statdata.GetColour(enabled ? kSwitchOn : kSwitchOff);
    // Switching off must not leave a tooltip standing.
    if (!enabled) Close();
}

void SToolTip::ToggleTooltips()
{
    enabled = !enabled;
    ApplyEnabled();
}

void SToolTip::EnableTooltips(bool on)
{
    enabled = on;
    ApplyEnabled();
}

void SToolTip::DrawTiprect(context::SDrawing* drawing)
{
    if (!drawing) return;
    drawing->SetBrush(statdata.FindBrush(switchColour));
    drawing->FillRect(switchSquare);
}

void SToolTip::SetTextColour(int colour)
{
    SControl::SetTextColour(colour);
    textColour = colour;
}

void SToolTip::SetAlignment(int flags) { textAlignment = flags; }

void SToolTip::SetTitleColour(bool on) { titleColoured = on; }

SToolTip& SToolTip::SetTitleColour(int colour)
{
    titleColour = colour;
    return *this;
}

SToolTip& SToolTip::SetArrowColour(int colour)
{
    arrowColour = colour;
    return *this;
}

SToolTip& SToolTip::SetShaped(bool on)
{
    shaped = on;
    return *this;
}

SToolTip& SToolTip::SetBoldSecondLine(bool on)
{
    boldSecondLine = on;
    return *this;
}

SToolTip& SToolTip::SetSwitchSquare(Rect const& square)
{
    switchSquare = square;
    return *this;
}

void SToolTip::Draw(Rect const&)
{
    context::SDrawing* drawing = GetDrawing();
    if (!drawing) return;
    Rect const& position = GetPosition();
    Rect const whole{0, 0, position.right - position.left, position.bottom - position.top};
    DrawBody(whole);
    if (!currentData || currentData->GetObjects().empty()) return;
    for (SDrawObject* object : currentData->GetObjects())
        object->Draw(drawing);
    DrawArrow(whole);
}

void SToolTip::DrawBody(Rect const& whole)
{
    context::SDrawing* drawing = GetDrawing();
    if (shaped) {
        int const body = drawing->GetBackgroundColour();
        drawing->SetPen(statdata.FindPen(body));
        drawing->SetBrush(statdata.FindBrush(body));
        drawing->FillRoundedRect(whole, 7, 7);
        drawing->SetPen(statdata.FindPen(statdata.GetColour(kFrame)));
        drawing->DrawRoundedRect(whole, 7, 7);
    } else {
        drawing->DrawBackground(whole, false);
        drawing->SetPen(statdata.FindPen(statdata.GetColour(kFrame)));
        drawing->DrawRect(whole);
    }
}

void SToolTip::ArrowPoints(int mode, bool flip, int width, int height, Point points[4])
{
    int const w2 = width >> 1;
    int const h2 = height >> 1;
    bool const bottom = (mode == 0 && !flip) || (mode == 2 && flip);
    bool const top = (mode == 0 && flip) || (mode == 2 && !flip);
    bool const left = (mode == 1 && !flip) || (mode == 3 && flip);
    if (bottom) {
        points[0] = Point{w2, height - 1};
        points[1] = Point{w2 + 3, height - 5};
        points[2] = Point{w2 - 3, height - 5};
    } else if (top) {
        points[0] = Point{w2, 1};
        points[1] = Point{w2 + 3, 5};
        points[2] = Point{w2 - 3, 5};
    } else if (left) {
        points[0] = Point{1, h2};
        points[1] = Point{5, h2 - 3};
        points[2] = Point{5, h2 + 3};
    } else {
        points[0] = Point{width - 1, h2};
        points[1] = Point{width - 5, h2 - 3};
        points[2] = Point{width - 5, h2 + 3};
    }
    points[3] = points[0];
}

void SToolTip::DrawArrow(Rect const& whole)
{
    context::SDrawing* drawing = GetDrawing();
    Point points[4];
    ArrowPoints(currentData->GetPosition(), flipped, whole.right, whole.bottom, points);
    drawing->SetPen(statdata.FindPen(arrowColour));
    drawing->SetBrush(statdata.FindBrush(arrowColour));
    drawing->FillPoly(points, 4);
}

}  // namespace vorn::gui
