#include "framework/gui/windows/SAtomCache.h"

#include <mutex>

namespace vorn::gui {
namespace {

struct CachedAtoms {
    Display* display;
    int connection;
    SAtoms atoms;
};

// A few connections at most live in a process; the oldest entry makes room.
// Nothing here needs destroying, so threads may use it up to the very end.
constexpr int kEntries = 16;
std::mutex cacheLock;
CachedAtoms entries[kEntries];  // guarded by cacheLock
int nextEntry = 0;  // guarded by cacheLock

// Caller holds cacheLock.
CachedAtoms* Lookup(Display* display, int connection)
{
    for (CachedAtoms& entry : entries)
        if (entry.display == display && entry.connection == connection) return &entry;
    return nullptr;
}

SAtoms Intern(Display* display)
{
    char* names[] = {const_cast<char*>("_VORNWND"),          const_cast<char*>("_XEventProc"),
                     const_cast<char*>("WM_PAINT_REGION"),   const_cast<char*>("WM_PAINT_AREA"),
                     const_cast<char*>("WM_PAINT_OUTLINES"), const_cast<char*>("WM_MENU_ENTERED"),
                     const_cast<char*>("WM_MENU_LEFT"),      const_cast<char*>("WM_PROTOCOLS")};
    Atom values[8] = {};
    XInternAtoms(display, names, 8, False, values);
    SAtoms atoms;
    atoms.vornWnd = values[0];
    atoms.eventProc = values[1];
    atoms.paintRegion = values[2];
    atoms.paintArea = values[3];
    atoms.paintOutlines = values[4];
    atoms.menuEntered = values[5];
    atoms.menuLeft = values[6];
    atoms.protocols = values[7];
    return atoms;
}

}  // namespace

SAtoms SAtomCache::For(Display* display)
{
    if (!display) return SAtoms{};
    int const connection = XConnectionNumber(display);
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        if (CachedAtoms* entry = Lookup(display, connection)) return entry->atoms;
    }
    // Interned outside the lock: the round trip may take a while.
    SAtoms const atoms = Intern(display);
    std::lock_guard<std::mutex> guard(cacheLock);
    if (!Lookup(display, connection)) {
        entries[nextEntry] = CachedAtoms{display, connection, atoms};
        nextEntry = (nextEntry + 1) % kEntries;
    }
    return atoms;
}

void SAtomCache::Forget(Display* display)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    for (CachedAtoms& entry : entries)
        if (entry.display == display) entry = CachedAtoms{nullptr, 0, SAtoms{}};
}

}  // namespace vorn::gui
