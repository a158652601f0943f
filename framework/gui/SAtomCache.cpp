#include "framework/gui/SAtomCache.h"

#include <list>
#include <mutex>

namespace vorn::gui {
namespace {

struct CachedAtoms {
    Display* display;
    int connection;
    SAtoms atoms;
};

struct Cache {
    std::mutex lock;
    std::list<CachedAtoms> entries;  // a list, so that references stay put
    // Forgotten entries are kept until the cache goes, because a caller may still
    // hold a reference; a connection closes a handful of times per process.
    std::list<CachedAtoms> retired;

    static Cache& Get()
    {
        // Never destroyed: threads may still use it while the process exits.
        static Cache* const cache = new Cache;
        return *cache;
    }
};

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

SAtoms const& SAtomCache::For(Display* display)
{
    static SAtoms const none;
    if (!display) return none;
    Cache& cache = Cache::Get();
    int const connection = XConnectionNumber(display);
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (CachedAtoms const& entry : cache.entries)
            if (entry.display == display && entry.connection == connection) return entry.atoms;
    }
    // Interned outside the lock: the round trip may take a while.
    SAtoms const atoms = Intern(display);
    std::lock_guard<std::mutex> guard(cache.lock);
    for (CachedAtoms const& entry : cache.entries)
        if (entry.display == display && entry.connection == connection) return entry.atoms;
    cache.entries.push_back(CachedAtoms{display, connection, atoms});
    return cache.entries.back().atoms;
}

void SAtomCache::Forget(Display* display)
{
    Cache& cache = Cache::Get();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (auto entry = cache.entries.begin(); entry != cache.entries.end();) {
        auto const next = std::next(entry);
        if (entry->display == display) cache.retired.splice(cache.retired.end(), cache.entries, entry);
        entry = next;
    }
}

}  // namespace vorn::gui
