#include "framework/gui/windows/SControl.h"
#include "framework/threading/ThreadLocal.h"

#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SControlLinks.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/gui/windows/SEventTrampoline.h"

#include "framework/threading/STimer.h"
#include "framework/threading/STimerIdle.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace vorn::gui {

std::atomic<bool> SControl::xerror{false};

namespace {

constexpr long kCommonEventMask = 0x0163A07F;
constexpr long kReducedEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask;  // 0x00228000
constexpr long kDoNotPropagateMask = 0x200F;
constexpr int kDecoratedBorder = 3;
// The wire carries 16-bit coordinates and sizes; sizes of 0 are refused.
constexpr int kWireMax = 32767;

// Sums that cannot overflow: geometry keeps the true values where they fit.
int Add(int a, int b)
{
    long long const sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

int WireCoordinate(int value) { return std::clamp(value, -kWireMax - 1, kWireMax); }
unsigned int WireSize(int value) { return static_cast<unsigned int>(std::clamp(value, 1, kWireMax)); }

Window Root(Display* display) { return RootWindow(display, DefaultScreen(display)); }

void WriteText(Display* display, Window window, char const* text)
{
    char* list[] = {const_cast<char*>(text ? text : "")};
    XTextProperty property{};
    if (XStringListToTextProperty(list, 1, &property)) {
        XSetWMName(display, window, &property);
        XSetWMIconName(display, window, &property);
        XFree(property.value);
    }
    XStoreName(display, window, list[0]);
    XSetIconName(display, window, list[0]);
}

void WriteLongs(Display* display, Window window, Atom property, Atom type, long const* items, int count)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(items),
                    count);
}

// Scratch flags for a control without input state, so callers never get null.
bool* ScratchFlags()
{
    VORN_THREAD_LOCAL bool flags[MOUSE_FLAG_COUNT];
    std::fill(flags, flags + MOUSE_FLAG_COUNT, false);
    return flags;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, creation, clean-up

SControl::SControl() {}

SControl::SControl(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                   int y, int width, int height, int foreignParent, bool flag)
{
    SControl::Create(globals, parent, id, name, style, x, y, width, height, foreignParent, flag);
}

SControl::~SControl()
{
    closing = true;
    SControl::CleanUp();
    ForgetCapture();
    DestroyWindow();
    std::lock_guard<std::mutex> guard(regionLock);
    pendingRegions.clear();
}

int SControl::Create(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                     int y, int width, int height, int foreignParent, bool)
{
    DestroyWindow();
    this->globals = globals;
    this->parent = parent;
    this->style = style;
    this->id = id;
    state |= STATE_VISIBLE;
    this->name = String(name ? name : "");
    position = Rect{x, y, Add(x, width), Add(y, height)};
    client = Rect{0, 0, width, height};
    interactive = true;
    closing = false;
    cleanedUp = false;
    enabledAlone = false;
    previousFocus = 0;

    display = ActiveDisplay();
    ownerThread = std::this_thread::get_id();
    if (!display) {
        std::fputs("Error: no X display for a new window.\n", stderr);
        state &= ~STATE_VISIBLE;
        return 0;
    }
    bool const popup = (style & STYLE_POPUP) != 0;
    bool const toplevel = !popup && (style & STYLE_TOPLEVEL) != 0;
    Window const parentWindow =
        popup ? Root(display) : ChooseParent(parent, foreignParent, toplevel && (style & STYLE_ROOT_PARENT));
    CreateNativeWindow(parentWindow, x, y, width, height);
    if (!window) {
        display = nullptr;
        state &= ~STATE_VISIBLE;
        return 0;
    }
    if (popup || toplevel) WriteWindowProperties(width, height, !(style & STYLE_RESIZABLE));
    if (!(style & STYLE_DECORATED)) WriteDecorationHints();
    WriteBindingProperties();
    CreateContexts();
    Hide();
    return 1;
}

Window SControl::ChooseParent(SControl* parentControl, int foreignParent, bool rootOnly) const
{
    if (rootOnly) return Root(display);
    if (parentControl && parentControl->GetWindow()) return parentControl->GetWindow();
    if (foreignParent != 0) return static_cast<Window>(static_cast<unsigned int>(foreignParent));
    return Root(display);
}

void SControl::CreateNativeWindow(Window parentWindow, int x, int y, int width, int height)
{
    xparent = parentWindow;
    bool const decorated = (style & STYLE_DECORATED) != 0;
    XSetWindowAttributes attributes{};
    attributes.event_mask = kCommonEventMask;
    unsigned int const border = decorated ? kDecoratedBorder : 0;
    int const wx = WireCoordinate(x);
    int const wy = WireCoordinate(y);
    unsigned int const ww = WireSize(width);
    unsigned int const wh = WireSize(height);

    // A parent that is not one of our windows may be gone already.
    bool const foreign = parentWindow != Root(display) && !SControlRegistry::Find(display, parentWindow);
    SErrorTrap trap(foreign ? display.load() : nullptr, true);
    if (style & STYLE_POPUP) {
        attributes.save_under = True;
        attributes.override_redirect = decorated ? False : True;
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, border, CopyFromParent, CopyFromParent,
                               CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
    } else if (style & STYLE_TOPLEVEL) {
        attributes.do_not_propagate_mask = kDoNotPropagateMask;
        attributes.save_under = True;
        attributes.override_redirect = decorated ? False : True;
        int const screen = DefaultScreen(display.load());
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, border, DefaultDepth(display.load(), screen),
                               InputOutput, DefaultVisual(display.load(), screen),
                               CWDontPropagate | CWSaveUnder | CWEventMask | CWOverrideRedirect, &attributes);
        XSelectInput(display, window, (style & STYLE_ALL_EVENTS) ? kCommonEventMask : kReducedEventMask);
    } else {
        XFlush(display);
        attributes.override_redirect = True;
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);
    }
    if (foreign && trap.Failed()) {
        std::fprintf(stderr, "Error: no window could be made inside window 0x%lx.\n", parentWindow);
        window = 0;
    }
}

void SControl::WriteWindowProperties(int width, int height, bool fixedSize)
{
    Atom const deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    deleteAtom = deleteWindow;
    if (deleteWindow != None) {
        Atom protocols[] = {deleteWindow};
        XSetWMProtocols(display, window, protocols, 1);
    }
    WriteText(display, window, name.GetText());
    if (!fixedSize) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PSize | PMinSize | PMaxSize | PResizeInc;
    hints->width = hints->min_width = hints->max_width = static_cast<int>(WireSize(width));
    hints->height = hints->min_height = hints->max_height = static_cast<int>(WireSize(height));
    hints->width_inc = 0;
    hints->height_inc = 0;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

void SControl::WriteDecorationHints()
{
    // Asked for together: one round trip for the six atoms instead of six.
    char* names[] = {const_cast<char*>("_MOTIF_WM_HINTS"),
                     const_cast<char*>("_WIN_HINTS"),
                     const_cast<char*>("KWM_WIN_DECORATION"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                     const_cast<char*>("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL")};
    Atom atoms[6] = {};
    XInternAtoms(display, names, 6, True, atoms);
    Atom const motif = atoms[0];
    if (motif != None) {
        long const items[] = {2, 0, 0, 0};
        WriteLongs(display, window, motif, motif, items, 4);
    }
    Atom const winHints = atoms[1];
    if (winHints != None) {
        long const items[] = {0};
        WriteLongs(display, window, winHints, winHints, items, 1);
    }
    Atom const kwm = atoms[2];
    if (kwm != None) {
        long const items[] = {2};
        WriteLongs(display, window, kwm, kwm, items, 1);
    }
    Atom const windowType = atoms[3];
    if (windowType != None) {
        long const items[] = {static_cast<long>(atoms[4]), static_cast<long>(atoms[5])};
        WriteLongs(display, window, windowType, XA_ATOM, items, 2);
    }
}

void SControl::WriteBindingProperties()
{
    SAtoms const& atoms = SAtomCache::For(display);
    bindingValue = SControlRegistry::Add(this, display, window);
    long const binding[] = {static_cast<long>(bindingValue)};
    WriteLongs(display, window, atoms.vornWnd, atoms.vornWnd, binding, 1);
    unsigned long const procedure = SEventTrampoline::Address();
    if (procedure == 0) return;
    long const entry[] = {static_cast<long>(procedure)};
    WriteLongs(display, window, atoms.eventProc, atoms.eventProc, entry, 1);
}

void SControl::CreateContexts()
{
    delete drawing;
    drawing = new context::SDrawing(this, globals);
    delete input;
    input = new context::SInput();
}

void SControl::CleanRessources() { closing = true; }

void SControl::CleanUp()
{
    if (cleanedUp) return;
    closing = true;
    PrepareCleanUp();
    DestroyIdleTimer();
    StopTimer(true);
    // A control that holds the capture gives it up, whatever its style says.
    if (links::CaptureHolder() == this) MouseReleaseCapture();
    if ((style & STYLE_CAPTURE) && input) {
        if (input->Flag(MOUSE_CAPTURED)) MouseReleaseCapture();
        input->Reset();
    }
#if defined(VQ_LINK_TOOLTIP)
    delete tooltip;
#endif
    tooltip = nullptr;
    delete drawing;
    drawing = nullptr;
    delete input;
    input = nullptr;
    cleanedUp = true;
}

void SControl::PrepareCleanUp()
{
    if (window) Hide();
}

void SControl::Destroy()
{
    closing = true;
    CleanUp();
    ForgetCapture();
    DestroyWindow();
}

void SControl::DestroyWindow()
{
    SControlRegistry::Remove(this);
    if (display && window) {
        // Our window goes with a frame the host destroyed: no error may reach the host.
        SErrorTrap trap(display);
        XDestroyWindow(display, window);
    }
    window = 0;
    bindingValue = 0;
}

void SControl::ForgetCapture() { links::CaptureForget(this); }

bool SControl::WindowExists(Display* query) const
{
    if (!query || !window || !bindingValue) return false;
    Atom const property = SAtomCache::For(query).vornWnd;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool failed = false;
    {
        SErrorTrap trap(query);
        int const status = XGetWindowProperty(query, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                              &items, &after, &data);
        failed = trap.Failed() || status != Success;
    }
    bool ours = !failed && data && type == property && format == 32 && items == 1 &&
        static_cast<unsigned long>(reinterpret_cast<long*>(data)[0]) == bindingValue;
    if (data) XFree(data);
    return ours;
}

int SControl::ForgetDisplay(Display* gone)
{
    if (!gone) return 0;
    std::vector<SControl*> const controls = SControlRegistry::OnDisplay(gone);
    for (SControl* control : controls) {
        SControlRegistry::Remove(control);
        control->window = 0;
        control->xparent = 0;
        control->bindingValue = 0;
        control->display = nullptr;
        control->state &= ~(STATE_VISIBLE | STATE_FOCUSSED);
        // The device's graphics context belongs to the closed connection: it is
        // dropped without a request (the device itself is deleted as usual).
        if (control->drawing && control->drawing->GetDevice()) control->drawing->GetDevice()->Forget();
    }
    SAtomCache::Forget(gone);
    return static_cast<int>(controls.size());
}

// ---------------------------------------------------------------------------
// Enabling, state, input

bool SControl::Enabled() const
{
    for (SControl const* control = this; control; control = control->parent) {
        if (!(control->state & STATE_ENABLED)) return false;
        if (control->enabledAlone) return true;
    }
    return true;
}

void SControl::Enable(bool on)
{
    state = on ? (state | STATE_ENABLED) : (state & ~STATE_ENABLED);
    Refresh();
}

void SControl::Focussing(bool on) { state = on ? (state | STATE_FOCUSSED) : (state & ~STATE_FOCUSSED); }

void SControl::EnableTooltip(bool on) { state = on ? (state | STATE_TOOLTIP) : (state & ~STATE_TOOLTIP); }

void SControl::ActivateOwner()
{
    if (parent) parent->Focus(true);
}

void SControl::Minimized()
{
    if (style & STYLE_MENU_OWNER) CloseMenu();
}

bool SControl::IsSubcontrol(unsigned int otherId) { return otherId == id; }

void SControl::MousePosition(int x, int y)
{
    if (input && input->MousePosition(x, y)) MousePosChanged(input->dx, input->dy);
}

bool* SControl::MouseState() { return input ? input->Flags() : ScratchFlags(); }

bool SControl::MouseTracking() { return input && input->Flag(MOUSE_TRACKING); }

void SControl::Modifiers(int modifierState)
{
    if (input) input->Modifiers(modifierState);
}

int SControl::KeyStateGet() const { return input ? input->keyState : 0; }

void SControl::KeyStateSet(int keyState)
{
    if (!input) return;
    input->keyState = keyState;
    input->Modifiers(keyState);
}

void SControl::UpdateModifiers(int, bool)
{
    if (input) input->Modifiers(input->keyState);
}

void SControl::MouseSetCapture() { links::CaptureTake(this); }

void SControl::MouseReleaseCapture() { links::CaptureRelease(this); }

int SControl::SendEvent(int type, int first, int second, float value, void* data, SControl* sender,
                        threading::SMutexID* lock)
{
    event.Stamp();
    event.Fill(type, first, second, value, data, sender, lock);
    return events.Deliver(&event);
}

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
// Tooltips

void SControl::SetTooltip(SToolTip* tip, char const* text, int position)
{
#if defined(VQ_LINK_TOOLTIP)
    delete tooltip;
    tooltip = new SToolTipData(tip, this, position);
    tooltip->AddLabel(text, 0);
    if (tip) tip->Register(this);
#else
    (void)tip, (void)text, (void)position;
#endif
}

void SControl::SetTooltip(SToolTip* tip, String const& text, int position)
{
    SetTooltip(tip, text.GetText(), position);
}

void SControl::SetTooltip(SToolTip* tip, SToolTipData* record, int)
{
#if defined(VQ_LINK_TOOLTIP)
    delete tooltip;
    tooltip = record;
    if (tip) tip->Register(this);
#else
    (void)tip, (void)record;
#endif
}

void SControl::ShowTooltip(Point const& p)
{
#if defined(VQ_LINK_TOOLTIP)
    if (tooltip && tooltip->GetTip()) tooltip->GetTip()->Open(tooltip, p);
#else
    (void)p;
#endif
}

void SControl::HideTooltip()
{
#if defined(VQ_LINK_TOOLTIP)
    if (tooltip && tooltip->GetTip()) tooltip->GetTip()->Close();
#endif
}

void SControl::CloseTip()
{
#if defined(VQ_LINK_TOOLTIP)
    if (tooltip) tooltip->Close();
#endif
}

// ---------------------------------------------------------------------------
// Timers

void SControl::CreateTimer(int interval, bool start)
{
    StopTimer(true);
    style |= STYLE_TIMED;
    timerId = globals ? globals->NextIdentifier() : 0;
    timer = new threading::STimer(this, static_cast<unsigned int>(timerId), 0);
    if (start) timer->Start(static_cast<unsigned int>(interval));
}

threading::STimer* SControl::AddTimer(int interval, bool start)
{
    EnableEventHandler(EVENT_TIMER);
    AddEventListener(this, EVENT_TIMER);
    int const identifier = globals ? globals->NextIdentifier() : 0;
    auto* const added = new threading::STimer(this, static_cast<unsigned int>(identifier), 0);
    if (start) added->Start(static_cast<unsigned int>(interval));
    return added;
}

void SControl::StartTimer(int interval)
{
    if (timer) timer->Start(static_cast<unsigned int>(interval));
}

void SControl::StopTimer(bool destroy)
{
    if (!timer) return;
    timer->Stop();
    if (!destroy) return;
    delete timer;
    timer = nullptr;
    timerId = 0;
}

void SControl::CreateIdleTimer(int interval, bool flag)
{
    if (idleTimer) return;
    int const identifier = globals ? globals->NextIdentifier() : 0;
    idleTimer = new threading::STimerIdle(this, identifier, interval, flag);
}

void SControl::CreateIdleFunction(void (**slot)(void*), void* data)
{
    if (idleTimer) idleTimer->SetFunction(slot, data);
}

void SControl::DestroyIdleFunction()
{
    if (idleTimer) idleTimer->RemoveFunction();
}

void SControl::DestroyIdleTimer()
{
    delete idleTimer;
    idleTimer = nullptr;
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
    if (!target) return;
    message.xany.window = window;
    // Off the control's thread the window may be going away meanwhile; inside a
    // host's frame it goes whenever the host destroys the frame, which we learn
    // only from events that may still be queued.
    bool const mayBeGone = target != display || InForeignWindow();
    SErrorTrap trap(mayBeGone ? target : nullptr);
    XSendEvent(target, window, False, mask, &message);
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

// ---------------------------------------------------------------------------
// Visibility, geometry

void SControl::Show()
{
    if (state & STATE_VISIBLE) return;
    if (HasWindow()) XMapRaised(display, window);
    state |= STATE_VISIBLE;
    Refresh();
}

void SControl::Hide()
{
    if ((state & STATE_VISIBLE) && HasWindow()) {
        // Inside a host's frame the window may be gone with the frame (editors
        // close after hosts destroy their frames).
        SErrorTrap trap(InForeignWindow() ? display.load() : nullptr);
        XUnmapWindow(display, window);
    }
    state &= ~STATE_VISIBLE;
}

bool SControl::InForeignWindow() const
{
    if (!HasWindow()) return false;
    Window const root = Root(display);
    SControl const* control = this;
    // The X parents up to the root: each must be a window of one of our controls.
    for (int depth = 0; depth < 64; ++depth) {
        Window const above = control->xparent;
        if (above == 0 || above == root) return false;
        control = SControlRegistry::Find(display, above);
        if (!control) return true;
    }
    return true;
}

void SControl::Foreground(bool)
{
    if (HasWindow()) XRaiseWindow(display, window);
}

void SControl::Move(int dx, int dy)
{
    position = Rect{Add(position.left, dx), Add(position.top, dy), Add(position.right, dx), Add(position.bottom, dy)};
    if (HasWindow()) XMoveWindow(display, window, WireCoordinate(position.left), WireCoordinate(position.top));
}

void SControl::Move(Point& d) { Move(d.x, d.y); }

void SControl::Move(Point const& d) { Move(d.x, d.y); }

void SControl::SetPosition(int x, int y)
{
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    position = Rect{x, y, Add(x, width), Add(y, height)};
    if (HasWindow()) XMoveWindow(display, window, WireCoordinate(x), WireCoordinate(y));
}

void SControl::SetSize(int width, int height)
{
    position.right = Add(position.left, width);
    position.bottom = Add(position.top, height);
    client.right = Add(client.left, width);
    client.bottom = Add(client.top, height);
    if (HasWindow()) XResizeWindow(display, window, WireSize(width), WireSize(height));
}

void SControl::Center()
{
    // The centre is the window's own, on the screen.
    Point centre{0, 0};
    GetClient2Screen(centre);
    centre.x += (position.right - position.left) >> 1;
    centre.y += (position.bottom - position.top) >> 1;
    Center(centre);
}

void SControl::Center(Point& p)
{
    SDisplay* const layout = SDisplay::GetLayout();
    if (!layout) return;
    Point const corner = layout->CenteredPosition(p, position.right - position.left, position.bottom - position.top);
    SetPosition(corner.x, corner.y);
}

void SControl::Resized(bool refresh)
{
    if (!HasWindow()) return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    position =
        Rect{attributes.x, attributes.y, Add(attributes.x, attributes.width), Add(attributes.y, attributes.height)};
    client = Rect{0, 0, attributes.width, attributes.height};
    if (refresh) Refresh();
}

void SControl::Reparent(int target)
{
    bool const wasVisible = (state & STATE_VISIBLE) != 0;
    Hide();
    if (!HasWindow()) return;
    Window const newParent = target ? static_cast<Window>(static_cast<unsigned int>(target)) : Root(display);
    // The old parent (a host's frame) may have taken our window with it, and the
    // new one may be gone too.
    SErrorTrap trap(display, true);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || trap.Failed()) {
        std::fputs("Error: the window is gone; it cannot be moved.\n", stderr);
        WindowGone();
        return;
    }
    XReparentWindow(display, window, newParent, attributes.x, attributes.y);
    if (trap.Failed()) {
        std::fprintf(stderr, "Error: the window could not be moved into window 0x%lx.\n", newParent);
        return;
    }
    xparent = newParent;
    if (wasVisible) Show();
}

void SControl::WindowGone()
{
    SControlRegistry::Remove(this);
    window = 0;
    bindingValue = 0;
    state &= ~(STATE_VISIBLE | STATE_FOCUSSED);
}

void SControl::Inherit(int other)
{
    if (!HasWindow() || !other) return;
    SErrorTrap trap(display, true);
    XWindowAttributes source{};
    if (!XGetWindowAttributes(display, static_cast<Window>(static_cast<unsigned int>(other)), &source)) return;
    XSetWindowAttributes attributes{};
    attributes.save_under = source.save_under;
    attributes.event_mask = source.all_event_masks;
    attributes.do_not_propagate_mask = source.do_not_propagate_mask;
    attributes.override_redirect = source.override_redirect;
    XChangeWindowAttributes(display, window, CWDontPropagate | CWSaveUnder | CWEventMask | CWOverrideRedirect,
                            &attributes);
}

void SControl::SetTitleText(char const* text)
{
    if (HasWindow()) WriteText(display, window, text);
}

void SControl::MousePointer(int x, int y)
{
    if (HasWindow()) XWarpPointer(display, None, window, 0, 0, 0, 0, WireCoordinate(x), WireCoordinate(y));
}

void SControl::SetRoundShape(bool round)
{
    if (!HasWindow()) return;
    if (!round) {
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    auto const w = static_cast<unsigned short>(position.right - position.left);
    auto const h = static_cast<unsigned short>(position.bottom - position.top);
    // Corner pieces: 5, 3, 2, 1 and 1 pixels of the outermost five rows.
    struct Piece {
        int x, y, width, height;
    };
    Piece const pieces[] = {
        {0, 0, 5, 1},         {0, 1, 3, 1},         {0, 2, 2, 1},         {0, 3, 1, 2},
        {w - 5, 0, 5, 1},     {w - 3, 1, 3, 1},     {w - 2, 2, 2, 1},     {w - 1, 3, 1, 2},
        {0, h - 1, 5, 1},     {0, h - 2, 3, 1},     {0, h - 3, 2, 1},     {0, h - 5, 1, 2},
        {w - 5, h - 1, 5, 1}, {w - 3, h - 2, 3, 1}, {w - 2, h - 3, 2, 1}, {w - 1, h - 5, 1, 2},
    };
    Region corners = XCreateRegion();
    for (Piece const& piece : pieces) {
        XRectangle r{static_cast<short>(piece.x), static_cast<short>(piece.y), static_cast<unsigned short>(piece.width),
                     static_cast<unsigned short>(piece.height)};
        XUnionRectWithRegion(&r, corners, corners);
    }
    Region full = XCreateRegion();
    XRectangle whole{0, 0, w, h};
    XUnionRectWithRegion(&whole, full, full);
    XSubtractRegion(full, corners, full);
    XDestroyRegion(corners);
    XShapeCombineRegion(display, window, ShapeBounding, 0, 0, full, ShapeSet);
    XDestroyRegion(full);
}

// ---------------------------------------------------------------------------
// Focus

void SControl::Focus(bool take)
{
    if (IsClosing() || !(state & STATE_VISIBLE) || !HasWindow()) return;
    // A window that is not viewable cannot take the focus; asking would be an error.
    SErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (take) {
        if (focus == window) return;
        previousFocus = focus;
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
    } else if (focus == window) {
        // The previous focus window may be gone by now: the trap takes the error.
        XSetInputFocus(display, previousFocus, RevertToNone, CurrentTime);
    }
}

void SControl::FocusTopParent()
{
    if (!globals || !globals->hostWindow || !display) return;
    Window const host = static_cast<Window>(globals->hostWindow);
    SErrorTrap trap(display, true);
    Window root = 0;
    Window hostParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Status const ok = XQueryTree(display, host, &root, &hostParent, &children, &count);
    if (children) XFree(children);
    if (!ok) return;
    Window const target = (hostParent != 0 && hostParent != root) ? hostParent : host;
    XSetInputFocus(display, target, RevertToNone, CurrentTime);
}

// ---------------------------------------------------------------------------
// Coordinates

void SControl::GetClient2Screen(int* x, int* y)
{
    if (!HasWindow() || !x || !y) return;
    int sx = 0;
    int sy = 0;
    Window child = 0;
    // Asked from event handlers too: the window may have gone with a host's frame.
    SErrorTrap trap(display);
    if (XTranslateCoordinates(display, window, Root(display), *x, *y, &sx, &sy, &child) && !trap.Failed()) {
        *x = sx;
        *y = sy;
    }
}

void SControl::GetClient2Screen(Point& p) { GetClient2Screen(&p.x, &p.y); }

void SControl::GetScreen2Client(int* x, int* y)
{
    if (!HasWindow() || !x || !y) return;
    int cx = 0;
    int cy = 0;
    Window child = 0;
    SErrorTrap trap(display);
    if (XTranslateCoordinates(display, Root(display), window, *x, *y, &cx, &cy, &child) && !trap.Failed()) {
        *x = cx;
        *y = cy;
    }
}

void SControl::GetScreen2Client(Point& p) { GetScreen2Client(&p.x, &p.y); }

SControl::Point SControl::GetTopPosition()
{
    if (!HasWindow()) return Point{};
    Window const root = Root(display);
    Window current = window;
    SErrorTrap trap(display);
    while (current != root) {
        Window treeRoot = 0;
        Window above = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Status const ok = XQueryTree(display, current, &treeRoot, &above, &children, &count);
        if (children) XFree(children);
        if (!ok || above == 0 || above == root) break;
        current = above;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, current, &attributes)) return Point{};
    return Point{attributes.x, attributes.y};
}

SControl::Point SControl::GetScreenPosition()
{
    if (!HasWindow()) return Point{};
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return Point{};
    return Point{attributes.x, attributes.y};
}

// ---------------------------------------------------------------------------
// The guarded property read

long SControl::getProperty(unsigned long window, unsigned long property)
{
    return getProperty(ActiveDisplay(), window, property);
}

long SControl::getProperty(Display* display, unsigned long window, unsigned long property)
{
    if (!display || window == 0) return 0;
    xerror = false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    {
        SErrorTrap trap(display, true);
        XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data);
        xerror = trap.Failed();
    }
    long value = 0;
    if (!xerror && data && format == 32 && items == 1 && after == 0) value = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return value;
}

int SControl::errorHandler(Display* display, XErrorEvent* error) { return SErrorTrap::Dispatch(display, error); }

}  // namespace vorn::gui
