#include "framework/gui/context/SSharedFonts.h"

#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <mutex>

namespace vorn::gui::context {

namespace {

// One shared font. A font whose connection was forgotten (SDrawFont::Forget)
// has no display any more and is never handed out again.
struct Entry {
    SDrawFont* font;
    int size;
    bool bold;
    int users;
};

// A fixed table, constant-initialised, so that nothing here needs destroying
// while threads or the unload step still use it. A full table hands out fonts
// of the caller's own (freed by Release all the same).
constexpr int kEntries = 32;
std::mutex tableLock;
Entry table[kEntries] = {};

Entry* Find(Display* display, int size, bool bold)
{
    for (Entry& entry : table)
        if (entry.font && entry.font->GetDisplay() == display && entry.size == size && entry.bold == bold)
            return &entry;
    return nullptr;
}

}  // namespace

SDrawFont* SSharedFonts::Acquire(int size, bool bold, Display* display)
{
    if (!display) display = ActiveDisplay();
    {
        std::lock_guard<std::mutex> guard(tableLock);
        if (Entry* entry = display ? Find(display, size, bold) : nullptr) {
            ++entry->users;
            return entry->font;
        }
    }
    // Loaded outside the lock (a round trip); a thread that lost the race
    // frees its copy again.
    auto* loaded = new SDrawFont(size, bold, false, false, nullptr, display);
    if (!display || !loaded->GetDisplay()) return loaded;
    std::lock_guard<std::mutex> guard(tableLock);
    if (Entry* entry = Find(display, size, bold)) {
        ++entry->users;
        delete loaded;
        return entry->font;
    }
    for (Entry& entry : table) {
        if (entry.font) continue;
        entry = Entry{loaded, size, bold, 1};
        break;
    }
    return loaded;
}

void SSharedFonts::Release(SDrawFont* font)
{
    if (!font) return;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        for (Entry& entry : table) {
            if (entry.font != font) continue;
            if (--entry.users > 0) return;
            // The library's connection keeps it for the next instance.
            if (font->GetDisplay() && font->GetDisplay() == LibraryDisplay()) return;
            entry = Entry{};
            break;
        }
    }
    delete font;
}

void SSharedFonts::FreeUnused(Display* display)
{
    if (!display) return;
    SDrawFont* unused[kEntries] = {};
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        for (Entry& entry : table) {
            if (!entry.font || entry.users > 0 || entry.font->GetDisplay() != display) continue;
            unused[count++] = entry.font;
            entry = Entry{};
        }
    }
    for (int i = 0; i < count; ++i)
        delete unused[i];
}

int SSharedFonts::Count(Display* display)
{
    std::lock_guard<std::mutex> guard(tableLock);
    int count = 0;
    for (Entry const& entry : table)
        if (entry.font && entry.font->GetDisplay() == display) ++count;
    return count;
}

}  // namespace vorn::gui::context
