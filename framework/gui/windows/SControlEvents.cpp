#include "framework/gui/windows/SControlEvents.h"

#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SKeyTranslation.h"
#include "framework/gui/widgets/STooltipPlacement.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SControlLinks.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xutil.h>

#include <mutex>
#include <optional>

namespace vorn::gui {

int SControl::eventProc(XEvent* event) { return SControlEvents::Dispatch(event); }

int SControlEvents::Dispatch(XEvent* event)
{
    if (!event) return 0;
    int const type = event->type;
    // Only core event types carry a window where every event keeps it.
    if (type < KeyPress || type > MappingNotify) return 0;
    if (type == MappingNotify) return OnMapping(&event->xmapping);
    SControl* const control = SControlRegistry::Find(event->xany.display, event->xany.window);
    // A control that began its clean-up takes no more events.
    if (!control || control->IsClosing()) return 0;
    switch (type) {
    case KeyPress:
    case KeyRelease:
        return OnKey(control, &event->xkey);
    case ButtonPress:
        return OnButtonPress(control, &event->xbutton);
    case ButtonRelease:
        return OnButtonRelease(control, &event->xbutton);
    case MotionNotify:
        return OnMotion(control, &event->xmotion);
    case EnterNotify:
        return OnEnter(control, &event->xcrossing);
    case LeaveNotify:
        return OnLeave(control, &event->xcrossing);
    case FocusIn:
        return OnFocusIn(control, event->xany.serial);
    case FocusOut:
        return OnFocusOut(control);
    case Expose:
        return OnExpose(control, &event->xexpose);
    case NoExpose:
        return OnNoExpose();
    case UnmapNotify:
        return OnUnmap(control, event->xany.serial);
    case MapNotify:
        return OnMap(control, event->xany.serial);
    case DestroyNotify:
        return OnDestroy(control, &event->xdestroywindow);
    case ConfigureNotify:
        return OnConfigure(control, &event->xconfigure);
    case ClientMessage:
        return OnClientMessage(control, &event->xclient);
    default:
        return OnIgnored();
    }
}

SControl* SControlEvents::FindByProperty(XEvent const* event)
{
    if (!event || event->type < KeyPress || event->type > MappingNotify) return nullptr;
    return SControlRegistry::FindByProperty(event->xany.display, event->xany.window);
}

// ---------------------------------------------------------------------------
// Helpers

SControl* SControlEvents::CaptureTarget(SControl* control)
{
    SControl* const holder = links::CaptureHolder();
    return holder ? holder : control;
}

bool SControlEvents::StillThere(SControl* control, SControlRegistry::Ticket const& ticket)
{
    return SControlRegistry::IsAlive(ticket) && !control->IsClosing() && control->GetInput();
}

bool SControlEvents::Report(SControl* control, SControlRegistry::Ticket const& ticket, int code)
{
    if (code == MOUSE_NO_CODE) return true;
    control->MouseStateChanged(control->MouseState(), code);
    return StillThere(control, ticket);
}

namespace {

// The server's last answers about the pointer: where it was relative to a
// window, asked by the request of serial `asked`.
struct PointerAnswer {
    Display* display = nullptr;
    Window window = 0;
    unsigned long asked = 0;
    int x = 0;
    int y = 0;
};

constexpr int kPointerAnswers = 8;
std::mutex pointerLock;
PointerAnswer pointerAnswers[kPointerAnswers];
int nextPointerAnswer = 0;

// An answer about the window asked after the event of that serial was made
// (so as new as the event, or newer).
bool KnownPointer(Display* display, Window window, unsigned long serial, int& x, int& y)
{
    if (serial == 0) return false;
    std::lock_guard<std::mutex> guard(pointerLock);
    for (PointerAnswer const& answer : pointerAnswers) {
        if (answer.display != display || answer.window != window || serial >= answer.asked) continue;
        x = answer.x;
        y = answer.y;
        return true;
    }
    return false;
}

// Asks the server where the pointer is relative to the window (one round
// trip) and keeps the answer; false when the window has gone (with a host's
// frame, since the event was queued) or the pointer is on another screen.
bool AskPointer(Display* display, Window window, int& x, int& y)
{
    Window pointerRoot = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    SErrorTrap trap(display);
    unsigned long const asked = NextRequest(display);
    bool const sameScreen = XQueryPointer(display, window, &pointerRoot, &child, &rootX, &rootY, &x, &y, &mask);
    trap.Answered();
    if (!sameScreen || trap.Failed()) return false;
    std::lock_guard<std::mutex> guard(pointerLock);
    pointerAnswers[nextPointerAnswer] = PointerAnswer{display, window, asked, x, y};
    nextPointerAnswer = (nextPointerAnswer + 1) % kPointerAnswers;
    return true;
}

}  // namespace

void SControlEvents::ForgetPointer(Display* display)
{
    std::lock_guard<std::mutex> guard(pointerLock);
    for (PointerAnswer& answer : pointerAnswers)
        if (answer.display == display) answer = PointerAnswer{};
}

SControl* SControlEvents::PointerAnchor(SControl* control, int& dx, int& dy)
{
    Display* const display = control->GetDisplay();
    SControl* anchor = control;
    dx = 0;
    dy = 0;
    for (int depth = 0; depth < 64; ++depth) {
        SControl* const parent = anchor->GetParent();
        if (!parent || parent->GetDisplay() != display || !parent->GetWindow() ||
            anchor->xparent != parent->GetWindow() ||
            (anchor->style & (STYLE_POPUP | STYLE_TOPLEVEL | STYLE_DECORATED)) != 0)
            break;
        dx += anchor->position.left;
        dy += anchor->position.top;
        anchor = parent;
    }
    return anchor;
}

bool SControlEvents::PointerWithin(SControl* control, unsigned long serial)
{
    Display* const display = control->GetDisplay();
    if (!display || !control->GetWindow()) return false;
    int dx = 0;
    int dy = 0;
    Window const anchorWindow = PointerAnchor(control, dx, dy)->GetWindow();
    int x = 0;
    int y = 0;
    if (!KnownPointer(display, anchorWindow, serial, x, y) && !AskPointer(display, anchorWindow, x, y)) return false;
    x -= dx;
    y -= dy;
    SControl::Rect const& client = control->GetClient();
    return x >= client.left && x <= client.right && y >= client.top && y <= client.bottom;
}

// ---------------------------------------------------------------------------
// Keys

int SControlEvents::OnKey(SControl* control, XKeyEvent* event)
{
    if (!control->Enabled()) return 1;
    SControl* const target = CaptureTarget(control);
    if (!target->GetInput() || target->IsClosing()) return 1;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(target);
    bool const pressed = event->type == KeyPress;
    unsigned long const symbol = SKeyTranslation::LookUp(event);
    SKeyTranslation::Key const key = SKeyTranslation::Translate(symbol);
    bool* const flags = target->MouseState();
    if (key.modifierFlag >= 0) flags[key.modifierFlag] = pressed;
    int const modifiers = SKeyTranslation::Modifiers(flags);
    if (pressed && !OnShortcut(target, ticket, symbol, modifiers)) return 1;
    target->KeyStateChanged(key.code, pressed, modifiers, key.keyClass);
    return 1;
}

// The first shortcut record for the key symbol sends event type 11; false when
// its listeners took the control away.
bool SControlEvents::OnShortcut(SControl* target, SControlRegistry::Ticket const& ticket, unsigned long symbol,
                                int modifiers)
{
    std::vector<SKeyShortcut> const& shortcuts = target->GetShortcuts();
    for (std::size_t index = 0; index < shortcuts.size(); ++index) {
        if (static_cast<unsigned long>(shortcuts[index].keySymbol) != symbol) continue;
        int data[3] = {0, static_cast<int>(symbol), modifiers};
        target->SendEvent(EVENT_SHORTCUT, 4, 0, 0.0f, data, target, nullptr);
        return StillThere(target, ticket);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Buttons and motion

int SControlEvents::OnButtonPress(SControl* control, XButtonEvent const* event)
{
    links::CursorSet(control);
    if (!control->Enabled()) return 1;
    if (event->button == 4 || event->button == 5) return OnWheel(control, event);
    context::SInput* const input = control->GetInput();
    if (!input) return 0;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(control);
    int const code =
        input->Press(event->button, static_cast<unsigned int>(event->time), static_cast<int>(event->state));
    if (!Report(control, ticket, code)) return 0;
    if (control->HasStyle(STYLE_CAPTURE) && !control->GetInput()->Flag(MOUSE_CAPTURED)) {
        control->MouseSetCapture();
        if (!StillThere(control, ticket)) return 0;
        if (!Report(control, ticket, MOUSE_CAPTURED)) return 0;
    }
    control->MousePosition(event->x, event->y);
    return 0;
}

int SControlEvents::OnWheel(SControl* control, XButtonEvent const* event)
{
    SControl* target = control;
    if (control->HasStyle(STYLE_WHEEL_TO_PARENT)) {
        target = control->GetParent();
        if (!target || !target->Enabled()) return 1;
    }
    context::SInput* const input = target->GetInput();
    if (!input || target->IsClosing()) return 1;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(target);
    int const code = input->WheelStep(event->button, static_cast<int>(event->state));
    if (!Report(target, ticket, code)) return 1;
    target->MousePosition(event->x, event->y);
    return 1;
}

int SControlEvents::OnButtonRelease(SControl* control, XButtonEvent const* event)
{
    if (!control->Enabled()) return 1;
    SControl* const target = CaptureTarget(control);
    context::SInput* const input = target->GetInput();
    if (!input || target->IsClosing()) return 0;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(target);
    bool wasInside = false;
    int const code = input->Release(static_cast<int>(event->state), wasInside);
    if (wasInside)
        links::CursorSet(target);
    else
        links::CursorFree(target);
    if (!Report(target, ticket, code)) return 0;
    target->MousePosition(event->x, event->y);
    if (!StillThere(target, ticket)) return 0;
    if (target->HasStyle(STYLE_CAPTURE) && target->GetInput()->Flag(MOUSE_CAPTURED)) {
        target->MouseReleaseCapture();
        if (!StillThere(target, ticket)) return 0;
        Report(target, ticket, MOUSE_CAPTURED);
    }
    return 0;
}

int SControlEvents::OnMotion(SControl* control, XMotionEvent const* event)
{
    links::CursorSet(control);
    if (!control->Enabled()) return 1;
    SControl* const target = CaptureTarget(control);
    context::SInput* const input = target->GetInput();
    if (!input || target->IsClosing()) return 0;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(target);
    int const code = input->Motion(static_cast<int>(event->state));
    if (!Report(target, ticket, code)) return 0;
    target->MousePosition(event->x, event->y);
    return 0;
}

// ---------------------------------------------------------------------------
// Crossings

int SControlEvents::OnEnter(SControl* control, XCrossingEvent const* event)
{
    links::CursorSet(control);
    if (!control->Enabled() || links::CaptureHolder()) return 1;
    context::SInput* const input = control->GetInput();
    if (!input) return 0;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(control);
    int const code = input->Enter(static_cast<int>(event->state));
#if defined(VQ_LINK_TOOLTIP)
    if (control->GetTooltip() && control->HasState(STATE_TOOLTIP)) {
        STooltipPlacement::Open(control, control->GetTooltip());
        if (!StillThere(control, ticket)) return 0;
    }
#endif
    if (!Report(control, ticket, code)) return 0;
    control->MousePosition(event->x, event->y);
    if (!StillThere(control, ticket)) return 0;
    if (control->HasStyle(STYLE_HOVER_OUTLINE)) control->RefreshOutlines();
    return 0;
}

int SControlEvents::OnLeave(SControl* control, XCrossingEvent const* event)
{
    // The pointer also "leaves" a window that is being destroyed with the
    // host's frame: the repaints asked for below may then reach a window that
    // is gone already. Nobody asks whether they failed: deferred.
    SErrorTrap trap(control->GetDisplay(), SErrorTrap::kDeferred);
    links::CursorFree(control);
    if (!control->Enabled() || links::CaptureHolder()) return 1;
    context::SInput* const input = control->GetInput();
    if (!input) return 0;
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(control);
    int const code = input->Leave(static_cast<int>(event->state));
    if (control->GetTooltip() && control->HasState(STATE_TOOLTIP)) {
        control->HideTooltip();
        if (!StillThere(control, ticket)) return 0;
    }
    if (!Report(control, ticket, code)) return 0;
    control->MousePosition(event->x, event->y);
    if (!StillThere(control, ticket)) return 0;
    if (control->HasStyle(STYLE_HOVER_OUTLINE)) control->RefreshOutlines();
    return 0;
}

// ---------------------------------------------------------------------------
// Focus

int SControlEvents::OnFocusIn(SControl* control, unsigned long serial)
{
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(control);
    control->Focussing(true);
    if (!SControlRegistry::IsAlive(ticket)) return 0;
    if (control->GetGlobals() && PointerWithin(control, serial)) links::CursorSet(control);
    return 0;
}

int SControlEvents::OnFocusOut(SControl* control)
{
    SControlRegistry::Ticket const ticket = SControlRegistry::TicketOf(control);
    if (control->HasStyle(STYLE_TOPLEVEL)) {
        if (control->GetInput() && control->GetInput()->Flag(MOUSE_CAPTURED)) {
            control->MouseReleaseCapture();
            if (!StillThere(control, ticket) || !Report(control, ticket, MOUSE_CAPTURED)) return 0;
        }
        if (control->HasStyle(STYLE_MENU_OWNER)) control->CloseMenu();
        if (!SControlRegistry::IsAlive(ticket)) return 0;
    }
    control->Focussing(false);
    return 0;
}

// ---------------------------------------------------------------------------
// Painting and structure

// Exposures are never taken off the queue: a host counts the events it has
// read and takes exactly that many, so one gone would block its loop. A series
// is painted once instead, at its last member (count 0). On our own
// connection, whose queue is ours, the paint also waits when the very next
// event already read is another exposure of the window, which then paints; a
// host's queue is not looked into at all. Looking at the head costs the same
// however long the queue is.
bool SControlEvents::AnotherExposureFollows(Display* display, Window window)
{
    if (display != LibraryDisplay() || XEventsQueued(display, QueuedAlready) <= 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    // Xlib hands out a copy of an extension's event data.
    if (next.type == GenericEvent && next.xcookie.data) XFree(next.xcookie.data);
    return next.type == Expose && next.xexpose.window == window;
}

int SControlEvents::OnExpose(SControl* control, XExposeEvent const* event)
{
    if (!control->HasState(STATE_VISIBLE) || event->count > 0) return 0;
    Display* const display = control->GetDisplay();
    Window const window = control->GetWindow();
    XLockDisplay(display);
    if (AnotherExposureFollows(display, window)) {
        XUnlockDisplay(display);
        return 0;
    }
    {
        // A host's frame destroyed meanwhile took the window with it. The trap
        // is deferred: the errors of a series of exposures (one per control
        // of a newly mapped panel) are settled by the next sync on the display,
        // not one round trip each. It is given up only after the lock is: an
        // error is delivered under this lock.
        std::optional<SErrorTrap> trap;
        if (control->InForeignWindow()) trap.emplace(display, SErrorTrap::kDeferred);
        control->Draw(control->GetClient());
        XFlush(display);
        XUnlockDisplay(display);
    }
    return 0;
}

int SControlEvents::OnNoExpose() { return 1; }

int SControlEvents::OnUnmap(SControl* control, unsigned long serial)
{
    SControl* const parent = control->GetParent();
    if (control->GetGlobals() && parent && SControlRegistry::IsLive(parent) && PointerWithin(parent, serial))
        links::CursorSet(control);
    control->state &= ~STATE_VISIBLE;
    return 0;
}

int SControlEvents::OnMap(SControl* control, unsigned long serial)
{
    if (control->GetGlobals() && PointerWithin(control, serial)) links::CursorSet(control);
    control->state |= STATE_VISIBLE;
    return 0;
}

// The window went with an ancestor we do not own: no request may name it again.
int SControlEvents::OnDestroy(SControl* control, XDestroyWindowEvent const* event)
{
    if (event->window == control->GetWindow()) control->WindowGone();
    return 0;
}

int SControlEvents::OnConfigure(SControl* control, XConfigureEvent const* event)
{
    // Any client can forge a configure notification; the server's own are not synthetic.
    if (event->send_event || event->window != control->GetWindow()) return 0;
    // Each one replaces the last (no repaint follows from here), so a series
    // ends with the latest geometry without taking the rest off the queue.
    long long const right = static_cast<long long>(event->x) + event->width;
    long long const bottom = static_cast<long long>(event->y) + event->height;
    control->position = SControl::Rect{event->x, event->y, static_cast<int>(right), static_cast<int>(bottom)};
    control->client = SControl::Rect{0, 0, event->width, event->height};
    return 0;
}

int SControlEvents::OnClientMessage(SControl* control, XClientMessageEvent const* event)
{
    SAtoms const& atoms = SAtomCache::For(control->GetDisplay());
    Atom const type = event->message_type;
    if (type == 0) return 0;
    bool const paint = type == atoms.paintRegion || type == atoms.paintArea || type == atoms.paintOutlines;
    if (paint) {
        if (event->format != 32) return 1;
        Display* const display = control->GetDisplay();
        XLockDisplay(display);
        // Deferred, and given up after the lock, as for an exposure.
        std::optional<SErrorTrap> trap;
        if (control->InForeignWindow()) trap.emplace(display, SErrorTrap::kDeferred);
        if (type == atoms.paintRegion) {
            auto const handle = static_cast<std::uint32_t>(event->data.l[1]);
            if (context::SDrawRegion* region = control->TakeRegion(handle)) control->DrawRegion(region);
        } else if (type == atoms.paintArea) {
            control->DrawArea(static_cast<unsigned int>(event->data.l[1]));
        } else {
            SControl::Rect const& p = control->GetPosition();
            control->DrawOutlines(SControl::Rect{0, 0, p.right - p.left, p.bottom - p.top});
        }
        XFlush(display);
        XUnlockDisplay(display);
        return 1;
    }
    if (type == atoms.menuEntered || type == atoms.menuLeft) return 1;
    if (type != atoms.protocols) return 0;
    if (control->HasStyle(STYLE_TOPLEVEL) && !control->HasStyle(STYLE_ROOT_PARENT)) {
        control->CloseDialog();
        return 1;
    }
    if (control->HasStyle(STYLE_POPUP)) {
        control->Stop();
        return 1;
    }
    return 0;
}

int SControlEvents::OnMapping(XMappingEvent* event)
{
    if (event->request != MappingModifier && event->request != MappingKeyboard) return 0;
    XRefreshKeyboardMapping(event);
    return 1;
}

int SControlEvents::OnIgnored() { return 0; }

}  // namespace vorn::gui
