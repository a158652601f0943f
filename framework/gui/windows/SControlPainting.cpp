// SControl's painting: the drawing context's colours and modes, the repaint
// requests (any thread; they go to the window as X events, region handles kept
// in the control's own table), and the default drawing of background, frame,
// outline and border.
#include "framework/gui/windows/SControl.h"

#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControlWire.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <algorithm>
#include <cstdint>

namespace vorn::gui {

namespace {

using wire::WireCoordinate;
using wire::WireSize;

}  // namespace

// ---------------------------------------------------------------------------
// Drawing context forwarding

context::SDrawDevice* SControl::GetDevice() const { return drawing ? drawing->GetDevice() : nullptr; }

void SControl::SetDrawingMode(bool active)
{
    if (!drawing) return;
    drawing->SetBackgroundColour(active);
    drawing->SetForegroundColour(active);
}

void SControl::SetBackgroundMode(bool mode)
{
    if (drawing) drawing->SetBackgroundMode(mode);
}

void SControl::SetBackground(int colour, bool active)
{
    if (drawing) drawing->SetBackground(colour, active);
}

void SControl::SetBackgroundColour(bool active)
{
    if (drawing) drawing->SetBackgroundColour(active);
}

void SControl::SetBackgroundColour(int colour)
{
    if (drawing) drawing->SetBackgroundColour(colour);
}

int SControl::GetBackgroundColour() { return drawing ? drawing->GetBackgroundColour() : 0; }

int SControl::GetForegroundColour() { return drawing ? drawing->GetForegroundColour() : 0; }

void SControl::SetColours(int background, int activeBackground, int parentBackground, int foreground,
                          int activeForeground, int text, int activeText)
{
    if (drawing)
        drawing->SetColours(background, activeBackground, parentBackground, foreground, activeForeground, text,
                            activeText);
}

void SControl::SetTextColour(int colour)
{
    if (drawing) drawing->SetTextColour(colour, false);
}

int SControl::GetFrameColour(bool enabled, bool active)
{
    return drawing ? drawing->GetFrameColour(enabled, active) : 0;
}

void SControl::SetFrameColour(int frame, int activeFrame, int disabledFrame)
{
    if (drawing) drawing->SetFrameColour(frame, activeFrame, disabledFrame);
}

// ---------------------------------------------------------------------------
// Repaint requests (any thread)

Display* SControl::RequestDisplay() const
{
    if (!display || !window) return nullptr;
    // A thread that serves the window's connection (SThreadDisplay) speaks on it too.
    if (std::this_thread::get_id() == ownerThread || ThreadDisplay() == display) return display;
    // The host's connection may lack Xlib's thread support: other threads speak
    // through the library's own connection, and the server hands the message to
    // the window's clients as usual.
    return LibraryDisplay();
}

void SControl::SendToSelf(XEvent& message, long mask, bool flush)
{
    Display* const target = RequestDisplay();
    // The window is read once: marked gone meanwhile, a second read would give
    // 0, which the server takes for the window under the pointer (another
    // client's, most likely).
    Window const self = window;
    if (!target || !self) return;
    message.xany.window = self;
    // Off the control's thread the window may be going away meanwhile; inside a
    // host's frame it goes whenever the host destroys the frame, which we learn
    // only from events that may still be queued.
    // Nobody asks whether the message arrived: the trap is deferred, and the
    // next sync on the connection settles a series of them at once.
    bool const mayBeGone = target != display || InForeignWindow();
    SErrorTrap trap(mayBeGone ? target : nullptr, SErrorTrap::kDeferred);
    XSendEvent(target, self, False, mask, &message);
    if (flush && !mayBeGone) XFlush(target);
}

void SControl::Refresh()
{
    if (!(state & STATE_VISIBLE)) return;
    XEvent message{};
    message.xexpose.type = Expose;
    message.xexpose.width = static_cast<int>(WireSize(position.right - position.left));
    message.xexpose.height = static_cast<int>(WireSize(position.bottom - position.top));
    SendToSelf(message, ExposureMask, true);
}

void SControl::RefreshRectangle(Rect const& r)
{
    if (!(state & STATE_VISIBLE)) return;
    XEvent message{};
    message.xexpose.type = Expose;
    message.xexpose.x = WireCoordinate(r.left);
    message.xexpose.y = WireCoordinate(r.top);
    message.xexpose.width = std::clamp(r.right - r.left, 0, 65535);
    message.xexpose.height = std::clamp(r.bottom - r.top, 0, 65535);
    SendToSelf(message, ExposureMask, false);
}

void SControl::SendPaintMessage(Atom type, long second, long fourth, long fifth)
{
    if (!(state & STATE_VISIBLE) || !display) return;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[1] = second;
    message.xclient.data.l[3] = fourth;
    message.xclient.data.l[4] = fifth;
    SendToSelf(message, NoEventMask, false);
}

void SControl::RefreshOutlines()
{
    if (!display) return;
    SendPaintMessage(SAtomCache::For(display).paintOutlines, 0, position.right - position.left,
                     position.bottom - position.top);
}

void SControl::RefreshRegion(context::SDrawRegion* region)
{
    if (!(state & STATE_VISIBLE) || !display || !region) return;
    std::uint32_t const handle = StoreRegion(region);
    SendPaintMessage(SAtomCache::For(display).paintRegion, static_cast<long>(handle), 0, 0);
}

void SControl::RefreshArea(unsigned int area)
{
    if (!display) return;
    // Carried as the 32-bit item it is on the wire.
    SendPaintMessage(SAtomCache::For(display).paintArea, static_cast<long>(static_cast<std::int32_t>(area)), 0, 0);
}

std::uint32_t SControl::StoreRegion(context::SDrawRegion* region)
{
    // Requests that never come back (the window went) must not pile up.
    constexpr std::size_t kMaxPending = 256;
    std::lock_guard<std::mutex> guard(regionLock);
    if (pendingRegions.size() >= kMaxPending) pendingRegions.erase(pendingRegions.begin());
    nextRegionHandle = (nextRegionHandle + 1) & 0x7FFFFFFFu;
    if (nextRegionHandle == 0) nextRegionHandle = 1;
    pendingRegions.push_back(PendingRegion{nextRegionHandle, region});
    return nextRegionHandle;
}

context::SDrawRegion* SControl::TakeRegion(std::uint32_t handle)
{
    std::lock_guard<std::mutex> guard(regionLock);
    for (auto entry = pendingRegions.begin(); entry != pendingRegions.end(); ++entry) {
        if (entry->handle != handle) continue;
        context::SDrawRegion* const region = entry->region;
        pendingRegions.erase(entry);
        return region;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Painting

void SControl::Draw(Rect const& r)
{
    if (drawing) {
        drawing->DrawBackground(r, false);
        if (style & STYLE_FRAME) {
            SStaticData& shared = StaticData();
            int const black = shared.GetColour(20);
            int const blue = shared.GetColour(10);
            drawing->SetPen(shared.FindPen(black));
            drawing->SetBrush(shared.FindBrush(black));
            drawing->FillRect(Rect{r.left, r.top, r.right, r.top + 10});
            drawing->FillRect(Rect{r.left, r.top, r.left + 10, r.bottom});
            drawing->FillRect(Rect{r.right - 10, r.top, r.right, r.bottom});
            drawing->FillRect(Rect{r.left, r.bottom - 10, r.right, r.bottom});
            drawing->SetPen(shared.FindPen(blue));
            drawing->DrawRect(r);
            drawing->SetBrush(shared.FindBrush(blue));
            drawing->FillRect(Rect{r.left + 1, r.top + 1, r.left + 10, r.top + 10});
        }
    }
    DrawOutlines(r);
}

void SControl::DrawOutlines(Rect const& r)
{
    if (!(style & STYLE_OUTLINE) || !drawing) return;
    int const colour = GetFrameColour(Enabled(), false);
    drawing->SetPen(StaticData().FindPen(colour));
    drawing->DrawRect(r);
}

void SControl::DrawBorder(Rect const& r)
{
    if (!(style & STYLE_DECORATED) || !drawing) return;
    SStaticData& shared = StaticData();
    int const black = shared.GetColour(20);
    drawing->SetPen(shared.FindPen(black));
    drawing->SetBrush(shared.FindBrush(black));
    drawing->FillRect(r);
}

}  // namespace vorn::gui
