// SControl: construction, making the X window (its parent, attributes and
// window-manager hints), clean-up and destruction, the state words, the title,
// the window attributes taken from another window, sending events and the
// tooltip record. The rest of the class, by concern: SControlBinding.cpp (the
// window in the registry), SControlGeometry.cpp, SControlInput.cpp,
// SControlPainting.cpp, SControlTimers.cpp.
#include "framework/gui/windows/SControl.h"

#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControlLinks.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SControlWire.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace vorn::gui {

namespace {

using wire::Add;
using wire::Root;
using wire::WireCoordinate;
using wire::WireSize;
using wire::WriteLongs;

// Chosen at creation for every window here. kReducedEventMask holds a subset of these bits, so a
// toplevel window that falls back to it hears less, not something different.
constexpr long kCommonEventMask = 0x0163A07F;
constexpr long kReducedEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask;  // 0x00228000
constexpr long kDoNotPropagateMask = 0x200F;
constexpr int kDecoratedBorder = 3;

void WriteText(Display* display, Window window, char const* text)
{
    // A null text becomes an empty title. The cast only satisfies Xlib's non-const signature.
    char* list[] = {const_cast<char*>(text ? text : "")};
    XTextProperty property{};
    if (XStringListToTextProperty(list, 1, &property)) {
        XSetWMName(display, window, &property);
        XSetWMIconName(display, window, &property);
        XFree(property.value);
    }
    // XStoreName writes the same WM_NAME property as XSetWMName, so the title is set even when the
    // conversion above failed.
    XStoreName(display, window, list[0]);
    XSetIconName(display, window, list[0]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, creation, clean-up

SControl::SControl() {}

SControl::SControl(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                   int y, int width, int height, int foreignParent, bool flag)
{
    // While this constructor runs, virtual calls made inside Create, such as CreateContexts and
    // Hide, reach SControl's own versions. A derived class that needs its overrides must
    // default-construct and call Create afterwards.
    SControl::Create(globals, parent, id, name, style, x, y, width, height, foreignParent, flag);
}

SControl::~SControl()
{
    // Raised before anything is freed, because other threads poll IsClosing.
    closing = true;
    // Overrides in derived classes are out of reach by now, so they must have been run earlier,
    // for instance through Destroy. After that this call returns at once.
    SControl::CleanUp();
    ForgetCapture();
    DestroyWindow();
    std::lock_guard<std::mutex> guard(regionLock);
    pendingRegions.clear();
}

int SControl::Create(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                     int y, int width, int height, int foreignParent, bool)
{
    // A control may be created again. The old window has to go while display still names the
    // connection it was made on.
    DestroyWindow();
    this->globals = globals;
    this->parent = parent;
    this->style = style;
    this->id = id;
    // Set ahead of the window itself; both failure exits below take the bit back.
    state |= STATE_VISIBLE;
    this->name = String(name ? name : "");
    // Position is in the parent's coordinates and client starts at zero: x 10, y 20 and 100 by 50
    // give {10, 20, 110, 70} and {0, 0, 100, 50}.
    position = Rect{x, y, Add(x, width), Add(y, height)};
    client = Rect{0, 0, width, height};
    interactive = true;
    closing = false;
    // Re-arms CleanUp, which otherwise does nothing on a control that was cleaned up before.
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
    // Popup wins when both bits are given: style 0x300 is treated as a popup and goes on the root
    // window. STYLE_ROOT_PARENT therefore matters only for a toplevel that is not a popup.
    bool const toplevel = !popup && (style & STYLE_TOPLEVEL) != 0;
    Window const parentWindow =
        popup ? Root(display) : ChooseParent(parent, foreignParent, toplevel && (style & STYLE_ROOT_PARENT));
    CreateNativeWindow(parentWindow, x, y, width, height);
    if (!window) {
        // With no window the connection is dropped too, leaving the control unbound; the caller
        // learns of it from the 0.
        display = nullptr;
        state &= ~STATE_VISIBLE;
        return 0;
    }
    // The last argument asks for a fixed size, hence the negated STYLE_RESIZABLE. Child windows
    // get no title, protocols or size hints.
    if (popup || toplevel) WriteWindowProperties(width, height, !(style & STYLE_RESIZABLE));
    if (!(style & STYLE_DECORATED)) WriteDecorationHints();
    WriteBindingProperties();
    CreateContexts();
    Hide();
    return 1;
}

// Picks the first parent available: the root if demanded, then the parent control's window, then
// the foreign window, then the root again. A foreign id is thus ignored when the parent control
// has a window.
Window SControl::ChooseParent(SControl* parentControl, int foreignParent, bool rootOnly) const
{
    if (rootOnly) return Root(display);
    if (parentControl && parentControl->GetWindow()) return parentControl->GetWindow();
    // Going through unsigned int prevents sign extension where Window is 64 bits wide: -1 becomes
    // 0xFFFFFFFF, not sixteen F digits.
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
        // Override-redirect keeps the window manager from placing or framing the window, so it is
        // left off only for decorated windows.
        attributes.override_redirect = decorated ? False : True;
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, border, CopyFromParent, CopyFromParent,
                               CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
    } else if (style & STYLE_TOPLEVEL) {
        // Events of these kinds that nobody selects on this window stop here instead of travelling
        // up to the parent, which may belong to a host.
        attributes.do_not_propagate_mask = kDoNotPropagateMask;
        attributes.save_under = True;
        attributes.override_redirect = decorated ? False : True;
        int const screen = DefaultScreen(display.load());
        // Depth and visual come from the default screen, not from the parent, so a foreign parent
        // with another visual does not decide the pixel format.
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, border, DefaultDepth(display.load(), screen),
                               InputOutput, DefaultVisual(display.load(), screen),
                               CWDontPropagate | CWSaveUnder | CWEventMask | CWOverrideRedirect, &attributes);
        // Replaces the event mask given at creation; without STYLE_ALL_EVENTS the window itself
        // receives just the reduced set.
        XSelectInput(display, window, (style & STYLE_ALL_EVENTS) ? kCommonEventMask : kReducedEventMask);
    } else {
        XFlush(display);
        attributes.override_redirect = True;
        // Child windows have no border and bypass the window manager, whatever STYLE_DECORATED
        // says.
        window = XCreateWindow(display, parentWindow, wx, wy, ww, wh, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);
    }
    // XCreateWindow hands out an id without waiting for the server, so a non-zero window proves
    // nothing; a refusal shows up only in the trap. Clearing the id makes Create fail.
    if (foreign && trap.Failed()) {
        std::fprintf(stderr, "Error: no window could be made inside window 0x%lx.\n", parentWindow);
        window = 0;
    }
}

void SControl::WriteWindowProperties(int width, int height, bool fixedSize)
{
    // Asked for only if it exists: when no client has created the atom yet, the result is None and
    // no protocol is announced.
    Atom const deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    deleteAtom = deleteWindow;
    if (deleteWindow != None) {
        Atom protocols[] = {deleteWindow};
        XSetWMProtocols(display, window, protocols, 1);
    }
    WriteText(display, window, name.GetText());
    // The title is already written here, so resizable windows get theirs as well.
    if (!fixedSize) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PSize | PMinSize | PMaxSize | PResizeInc;
    // Equal minimum and maximum pin the size: a 400 by 300 window asks for no less and no more
    // than that.
    hints->width = hints->min_width = hints->max_width = static_cast<int>(WireSize(width));
    hints->height = hints->min_height = hints->max_height = static_cast<int>(WireSize(height));
    hints->width_inc = 0;
    hints->height_inc = 0;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Asks several generations of window managers to leave the window unframed. A hint whose atom is
// None is skipped, since no client has introduced it on this server.
void SControl::WriteDecorationHints()
{
    SDecorationAtoms const atoms = SAtomCache::DecorationFor(display);
    Atom const motif = atoms.motifHints;
    if (motif != None) {
        // In the Motif layout the leading 2 marks the decorations field as valid, and the third
        // item, 0, requests none.
        long const items[] = {2, 0, 0, 0};
        WriteLongs(display, window, motif, motif, items, 4);
    }
    Atom const winHints = atoms.winHints;
    if (winHints != None) {
        long const items[] = {0};
        WriteLongs(display, window, winHints, winHints, items, 1);
    }
    Atom const kwm = atoms.kwmDecoration;
    if (kwm != None) {
        long const items[] = {2};
        WriteLongs(display, window, kwm, kwm, items, 1);
    }
    Atom const windowType = atoms.windowType;
    if (windowType != None) {
        // The types are listed by preference, so a window manager that does not know the override
        // type falls back to the normal one.
        long const items[] = {static_cast<long>(atoms.typeOverride), static_cast<long>(atoms.typeNormal)};
        WriteLongs(display, window, windowType, XA_ATOM, items, 2);
    }
}

void SControl::CreateContexts()
{
    // Deleting first lets a repeated Create replace the contexts without leaking them; on the
    // first call both pointers are null.
    delete drawing;
    drawing = new context::SDrawing(this, globals);
    delete input;
    input = new context::SInput();
}

// Only announces the closing; the resources themselves are released by CleanUp.
void SControl::CleanRessources() { closing = true; }

// Runs once per Create and leaves the X window in place, which DestroyWindow removes later. The
// order matters: timers end and the capture is released while drawing and input still exist.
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
    // The control owns its tooltip record. Builds without VQ_LINK_TOOLTIP store none, so there is
    // nothing to delete.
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
    // A virtual call, unlike the one in the destructor, so a derived class's clean-up runs when
    // Destroy is called before deletion.
    CleanUp();
    // Covers the case where CleanUp returned early because it had already run.
    ForgetCapture();
    DestroyWindow();
}

void SControl::DestroyWindow()
{
    // Leaves the registry before the window goes, so a lookup by window no longer finds this
    // control.
    SControlRegistry::Remove(this);
    if (display && window) {
        // Our window goes with a frame the host destroyed: no error may reach the host.
        SErrorTrap trap(display);
        // The server destroys all subwindows too, so a child control destroyed afterwards may name
        // a window that no longer exists; its own trap absorbs that error.
        XDestroyWindow(display, window);
    }
    window = 0;
    bindingValue = 0;
}

void SControl::ForgetCapture() { links::CaptureForget(this); }

// ---------------------------------------------------------------------------
// Enabling, state, sending events

bool SControl::Enabled() const
{
    // One disabled ancestor disables the control, unless an enabledAlone control lies below it on
    // the way up. An enabled button with enabledAlone set under a disabled panel yields true,
    // without it false; its own cleared bit still wins.
    for (SControl const* control = this; control; control = control->parent) {
        if (!(control->state & STATE_ENABLED)) return false;
        if (control->enabledAlone) return true;
    }
    return true;
}

void SControl::Enable(bool on)
{
    // Children's bits stay as they are; they follow through Enabled, which consults the parents.
    // Only this control is repainted here.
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

int SControl::SendEvent(int type, int first, int second, float value, void* data, SControl* sender,
                        threading::SMutexID* lock)
{
    // Each call refills the control's single event record, so a listener must copy what it needs
    // later. The overload taking a record delivers the caller's own instead.
    event.Stamp();
    event.Fill(type, first, second, value, data, sender, lock);
    return events.Deliver(&event);
}

// ---------------------------------------------------------------------------
// Window attributes, title

void SControl::Inherit(int other)
{
    if (!HasWindow() || !other) return;
    // The other window may be foreign and already gone; a failed query leaves our attributes
    // untouched.
    SErrorTrap trap(display, true);
    XWindowAttributes source{};
    if (!XGetWindowAttributes(display, static_cast<Window>(static_cast<unsigned int>(other)), &source)) return;
    XSetWindowAttributes attributes{};
    attributes.save_under = source.save_under;
    // This is the union of what all clients selected on the source window, and it replaces the
    // mask chosen at creation.
    attributes.event_mask = source.all_event_masks;
    attributes.do_not_propagate_mask = source.do_not_propagate_mask;
    attributes.override_redirect = source.override_redirect;
    XChangeWindowAttributes(display, window, CWDontPropagate | CWSaveUnder | CWEventMask | CWOverrideRedirect,
                            &attributes);
}

void SControl::SetTitleText(char const* text)
{
    // Changes the window's title only; name, which GetLabel returns, keeps the text given to
    // Create.
    if (HasWindow()) WriteText(display, window, text);
}

// ---------------------------------------------------------------------------
// Tooltips

void SControl::SetTooltip(SToolTip* tip, char const* text, int position)
{
#if defined(VQ_LINK_TOOLTIP)
    delete tooltip;
    // The new record belongs to this control until the next SetTooltip or CleanUp. It is kept even
    // for a null tip, which merely skips the registration.
    tooltip = new SToolTipData(tip, this, position);
    tooltip->AddLabel(text, 0);
    if (tip) tip->Register(this);
#else
    (void)tip, (void)text, (void)position;
#endif
}

void SControl::SetTooltip(SToolTip* tip, String const& text, int position)
{
    // Goes through the virtual text version, so overriding that one covers both.
    SetTooltip(tip, text.GetText(), position);
}

void SControl::SetTooltip(SToolTip* tip, SToolTipData* record, int)
{
#if defined(VQ_LINK_TOOLTIP)
    // Ownership of record passes to the control, so it must be allocated with new and differ from
    // the record already held.
    delete tooltip;
    tooltip = record;
    if (tip) tip->Register(this);
#else
    (void)tip, (void)record;
#endif
}

// Takes the tooltip window's top-left corner in screen coordinates, as STooltipPlacement::Open
// passes it after setting the tip's flipped flag.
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
    // Closes through the record, whereas HideTooltip goes to the tip and does nothing when the
    // record has none.
    if (tooltip) tooltip->Close();
#endif
}

}  // namespace vorn::gui
