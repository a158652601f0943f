#include "framework/gui/windows/SAtomCache.h"

#include "framework/threading/ThreadLocal.h"

#include <mutex>

namespace vorn::gui {
namespace {

struct CachedAtoms {
    Display* display;
    int connection;
    SAtoms atoms;
    SDecorationAtoms decoration;
    bool decorationComplete;  // all six exist: kept for the connection
};

// A few connections at most live in a process; the oldest entry makes room.
// Nothing here needs destroying, so threads may use it up to the very end.
constexpr int kEntries = 16;
std::mutex cacheLock;
CachedAtoms entries[kEntries];  // guarded by cacheLock
int nextEntry = 0;  // guarded by cacheLock

// This thread's batch of windows made together, and the incomplete decoration
// atoms asked in it (for one connection).
struct DecorationBatchState {
    int depth;
    Display* display;
    int connection;
    SDecorationAtoms atoms;
};
VORN_THREAD_LOCAL DecorationBatchState batch = {0, nullptr, 0, SDecorationAtoms{}};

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

SDecorationAtoms InternDecoration(Display* display)
{
    // Asked for together: one round trip for the six atoms instead of six.
    char* names[] = {const_cast<char*>("_MOTIF_WM_HINTS"),
                     const_cast<char*>("_WIN_HINTS"),
                     const_cast<char*>("KWM_WIN_DECORATION"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                     const_cast<char*>("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL")};
    Atom values[6] = {};
    XInternAtoms(display, names, 6, True, values);
    SDecorationAtoms atoms;
    atoms.motifHints = values[0];
    atoms.winHints = values[1];
    atoms.kwmDecoration = values[2];
    atoms.windowType = values[3];
    atoms.typeOverride = values[4];
    atoms.typeNormal = values[5];
    return atoms;
}

bool Complete(SDecorationAtoms const& atoms)
{
    return atoms.motifHints != None && atoms.winHints != None && atoms.kwmDecoration != None &&
        atoms.windowType != None && atoms.typeOverride != None && atoms.typeNormal != None;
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
        entries[nextEntry] = CachedAtoms{display, connection, atoms, SDecorationAtoms{}, false};
        nextEntry = (nextEntry + 1) % kEntries;
    }
    return atoms;
}

SDecorationAtoms SAtomCache::DecorationFor(Display* display)
{
    if (!display) return SDecorationAtoms{};
    For(display);  // the connection's entry
    int const connection = XConnectionNumber(display);
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        CachedAtoms const* entry = Lookup(display, connection);
        if (entry && entry->decorationComplete) return entry->decoration;
    }
    if (batch.depth > 0 && batch.display == display && batch.connection == connection) return batch.atoms;
    SDecorationAtoms const atoms = InternDecoration(display);
    if (!Complete(atoms)) {
        if (batch.depth > 0) batch = DecorationBatchState{batch.depth, display, connection, atoms};
        return atoms;
    }
    std::lock_guard<std::mutex> guard(cacheLock);
    if (CachedAtoms* entry = Lookup(display, connection)) {
        entry->decoration = atoms;
        entry->decorationComplete = true;
    }
    return atoms;
}

SAtomCache::DecorationBatch::DecorationBatch() { ++batch.depth; }

SAtomCache::DecorationBatch::~DecorationBatch()
{
    if (--batch.depth == 0) batch = DecorationBatchState{0, nullptr, 0, SDecorationAtoms{}};
}

void SAtomCache::Forget(Display* display)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    for (CachedAtoms& entry : entries)
        if (entry.display == display) entry = CachedAtoms{nullptr, 0, SAtoms{}, SDecorationAtoms{}, false};
}

}  // namespace vorn::gui
