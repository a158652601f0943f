/*
 * Keeps live controls in three maps, by window, by control address and by published key, all
 * behind one mutex. Add writes all three and Erase clears all three, so an entry in one map has
 * its partners in the others. The lookups take registryLock, get the maps from Current and copy
 * out what they need before the lock goes. Each Add also gives the registration a fresh serial,
 * which lets a Ticket tell a control from a later one at the same address.
 */
#include "framework/gui/windows/SControlRegistry.h"

#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <X11/Xatom.h>

#include <mutex>
#include <unordered_map>

namespace vorn::gui {
namespace {

// Window ids are unique only within one server, so the connection is part of the key. The same
// window reached through two Display pointers makes two different keys.
struct WindowKey {
    Display* display;
    Window window;
    bool operator==(WindowKey const& other) const { return display == other.display && window == other.window; }
};

struct WindowKeyHash {
    std::size_t operator()(WindowKey const& key) const
    {
        // A collision costs only time, since operator== compares both fields.
        return std::hash<Window>()(key.window) ^ (std::hash<void*>()(key.display) << 1);
    }
};

// Holds what Erase needs to reach the other two maps when it is given only the control.
struct Entry {
    WindowKey where;
    std::uint32_t key;
    std::uint64_t serial;
};

struct Registry {
    std::unordered_map<WindowKey, SControl*, WindowKeyHash> byWindow;
    std::unordered_map<SControl const*, Entry> byControl;
    std::unordered_map<std::uint32_t, SControl*> byKey;
    // Erase does not wind this back, so a freed key comes round again only after the counter has
    // wrapped.
    std::uint32_t lastKey = 0;
    std::uint64_t lastSerial = 0;

    // Caller holds lock. Keys stay below 2^31, so that a host reading the item
    // as a sign-extended long sees the same positive value; 0 is never used.
    std::uint32_t NewKey()
    {
        do {
            // After 0x7FFFFFFF the sum is 0x80000000, which the mask turns into 0; the loop then
            // goes round again and tries 1. Keys still held by live controls are skipped the same
            // way.
            lastKey = (lastKey + 1) & 0x7FFFFFFFu;
        } while (lastKey == 0 || byKey.count(lastKey));
        return lastKey;
    }

    // Caller holds lock.
    void Erase(SControl const* control)
    {
        auto const found = byControl.find(control);
        if (found == byControl.end()) return;
        // The entry in byControl supplies both the window and the key, so it has to be erased
        // last; found is invalid after that.
        auto const window = byWindow.find(found->second.where);
        if (window != byWindow.end() && window->second == control) byWindow.erase(window);
        byKey.erase(found->second.key);
        byControl.erase(found);
    }
};

// The lock has nothing to destroy, so it outlives the registry: a thread that
// still asks while the library's statics go finds an empty registry->
std::mutex registryLock;
Registry* live = nullptr;  // guarded by registryLock
bool gone = false;  // guarded by registryLock

// Frees the registry when the library's statics are destroyed. Setting gone under the same lock
// stops Current from building a second registry for a late caller.
struct Owner {
    ~Owner()
    {
        std::lock_guard<std::mutex> guard(registryLock);
        delete live;
        live = nullptr;
        gone = true;
    }
} owner;

// Caller holds registryLock. Null once the library's statics are destroyed.
Registry* Current()
{
    // Built on first use, so a caller does not depend on the order in which static constructors
    // run.
    if (!live && !gone) live = new Registry;
    return live;
}

// The control named by a _VORNWND item, if it is live. Caller holds lock.
SControl* Named(Registry* registry, unsigned long value)
{
    if (sizeof(void*) > 4) {
        // Checked before the cast to 32 bits, which would otherwise cut 0x100000005 down to 5 and
        // match another control's key.
        if (value > 0x7FFFFFFFul) return nullptr;
        auto const found = registry->byKey.find(static_cast<std::uint32_t>(value));
        return found == registry->byKey.end() ? nullptr : found->second;
    }
    // 32-bit builds publish the address; it is only compared, never followed,
    // before the registry confirms it.
    auto const found = registry->byControl.find(reinterpret_cast<SControl const*>(value));
    if (found == registry->byControl.end()) return nullptr;
    return const_cast<SControl*>(found->first);
}

}  // namespace

unsigned long SControlRegistry::Add(SControl* control, Display* display, Window window)
{
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return 0;
    // Drops the control's earlier window and key first. If it was already registered for this same
    // window, the lookup below then finds nothing and the control is not taken for an older owner.
    registry->Erase(control);
    WindowKey const where{display, window};
    auto const previous = registry->byWindow.find(where);
    // A window id the server handed out again: the older owner's window is gone.
    if (previous != registry->byWindow.end()) registry->Erase(previous->second);
    // Registering again gives a new key and a new serial: earlier tickets stop matching, and on
    // 64-bit builds the value returned before no longer names the control. Serials start at 1, so
    // the 0 of an empty Ticket matches no registration.
    Entry const entry{where, registry->NewKey(), ++registry->lastSerial};
    registry->byWindow[where] = control;
    registry->byControl[control] = entry;
    registry->byKey[entry.key] = control;
    if (sizeof(void*) > 4) return entry.key;
    return reinterpret_cast<unsigned long>(control);
}

// Must run before the control is freed, because GlobalsOf calls into registered controls under
// this lock.
void SControlRegistry::Remove(SControl* control)
{
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return;
    registry->Erase(control);
}

SControl* SControlRegistry::Find(Display* display, Window window)
{
    if (!display || !window) return nullptr;
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return nullptr;
    auto const found = registry->byWindow.find(WindowKey{display, window});
    return found == registry->byWindow.end() ? nullptr : found->second;
}

SControlRegistry::Ticket SControlRegistry::FindTicket(Display* display, Window window)
{
    if (!display || !window) return Ticket{};
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return Ticket{};
    auto const found = registry->byWindow.find(WindowKey{display, window});
    if (found == registry->byWindow.end()) return Ticket{};
    // The subscript inserts nothing here, because a control found in byWindow also has its entry
    // in byControl.
    return Ticket{found->second, registry->byControl[found->second].serial};
}

// GetGlobals runs with registryLock held and must not call back into the registry: std::mutex is
// not recursive.
SControlGlobals* SControlRegistry::GlobalsOf(Display* display, Window window)
{
    if (!display || !window) return nullptr;
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return nullptr;
    auto const found = registry->byWindow.find(WindowKey{display, window});
    // Read under the lock: a registered control is not freed meanwhile.
    return found == registry->byWindow.end() ? nullptr : found->second->GetGlobals();
}

SControl* SControlRegistry::FindByProperty(Display* display, Window window)
{
    if (!display || !window) return nullptr;
    Atom const property = SAtomCache::For(display).vornWnd;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = 0;
    {
        // The window may be destroyed at any time, so the read can raise an X error. Asking the
        // trap inside its scope turns that into a failed status, and the reply is then ignored.
        SErrorTrap trap(display, true);
        status = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                    &after, &data);
        if (trap.Failed()) status = BadWindow;
    }
    unsigned long value = 0;
    // One item is requested, so a longer property shows up as a nonzero after and is refused.
    bool const wellFormed = status == Success && data && type == property && format == 32 && items == 1 && after == 0;
    // Xlib returns format-32 items as longs. The value is copied out before XFree releases the
    // buffer, which happens for refused replies too.
    if (wellFormed) value = static_cast<unsigned long>(reinterpret_cast<long*>(data)[0]);
    if (data) XFree(data);
    if (!wellFormed) return nullptr;

    // Taken only now, so that other threads do not wait for the lock during the server's round
    // trip.
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return nullptr;
    SControl* const named = Named(registry, value);
    if (!named) return nullptr;
    auto const entry = registry->byControl.find(named);
    if (entry == registry->byControl.end()) return nullptr;
    // A value copied from control A's window to another window still names A, but A is registered
    // for a different window, so the answer is null.
    if (!(entry->second.where == WindowKey{display, window})) return nullptr;
    return named;
}

// The address is only looked up, never followed, so a pointer to a control already freed may be
// passed. A new control at the same address also counts as live; IsAlive tells the two apart.
bool SControlRegistry::IsLive(SControl const* control)
{
    if (!control) return false;
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return false;
    return registry->byControl.count(control) != 0;
}

bool SControlRegistry::IsAlive(Ticket const& ticket)
{
    if (!ticket.control) return false;
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return false;
    auto const found = registry->byControl.find(ticket.control);
    // If a control had serial 5 and a later one at its address has serial 6, the old ticket finds
    // an entry but fails here.
    return found != registry->byControl.end() && found->second.serial == ticket.serial;
}

SControlRegistry::Ticket SControlRegistry::TicketOf(SControl const* control)
{
    if (!control) return Ticket{};
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return Ticket{};
    auto const found = registry->byControl.find(control);
    if (found == registry->byControl.end()) return Ticket{};
    return Ticket{const_cast<SControl*>(control), found->second.serial};
}

// Returns a copy, so the caller can add or remove controls while walking through it.
std::vector<SControl*> SControlRegistry::OnDisplay(Display* display)
{
    std::vector<SControl*> controls;
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return controls;
    for (auto const& entry : registry->byControl)
        if (entry.second.where.display == display) controls.push_back(const_cast<SControl*>(entry.first));
    return controls;
}

std::size_t SControlRegistry::Count()
{
    std::lock_guard<std::mutex> guard(registryLock);
    Registry* const registry = Current();
    if (!registry) return 0;
    return registry->byControl.size();
}

}  // namespace vorn::gui
