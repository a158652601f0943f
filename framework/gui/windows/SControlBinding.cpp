// SControl's window binding: the registry entry and the _VORNWND and
// _XEventProc properties written at creation, whether the window is still ours,
// forgetting a closed connection, the window sitting in a host's frame or gone
// with it, and the guarded property read with its error handler.
#include "framework/gui/windows/SControl.h"

#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControlEvents.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SControlWire.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/gui/windows/SEventTrampoline.h"

#include <vector>

namespace vorn::gui {

namespace {

using wire::Root;
using wire::WriteLongs;

}  // namespace

std::atomic<bool> SControl::xerror{false};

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
        trap.Answered();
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
    SErrorTrap::ForgetDeferred(gone);
    SControlEvents::ForgetPointer(gone);
    return static_cast<int>(controls.size());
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

void SControl::WindowGone()
{
    SControlRegistry::Remove(this);
    window = 0;
    bindingValue = 0;
    state &= ~(STATE_VISIBLE | STATE_FOCUSSED);
}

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
