#include "framework/gui/context/SCOL.h"

#include "framework/gui/windows/SDisplayConnection.h"

#include <cstdint>
#include <mutex>

namespace vorn::gui {
namespace {

// Colours allocated per connection: the same colour asked again (by every
// instance, tooltip and dialog) costs no round trip. Allocated colours are
// never freed, so a kept pixel stays valid while its connection lives.
struct CachedColour {
    Display* display;
    int connection;
    std::uint32_t rgb;
    int pixel;
};

// Enough for the colours of a few connections; the oldest entry makes room.
// Nothing here needs destroying, so threads may use it up to the very end.
constexpr int kColourEntries = 128;
std::mutex colourLock;
CachedColour colours[kColourEntries];  // guarded by colourLock
int nextColour = 0;  // guarded by colourLock

std::uint32_t Key(int red, int green, int blue)
{
    return (static_cast<std::uint32_t>(red & 0xff) << 16) | (static_cast<std::uint32_t>(green & 0xff) << 8) |
        static_cast<std::uint32_t>(blue & 0xff);
}

// Caller holds colourLock.
CachedColour const* FindColour(Display* display, int connection, std::uint32_t rgb)
{
    for (CachedColour const& entry : colours)
        if (entry.display == display && entry.connection == connection && entry.rgb == rgb) return &entry;
    return nullptr;
}

}  // namespace

unsigned short SCOLChannel(int value)
{
    return static_cast<unsigned short>((static_cast<unsigned int>(value) << 8) & 0xffffu);
}

int SCOL(int red, int green, int blue) { return SCOL(red, green, blue, ActiveDisplay()); }

int SCOL(int red, int green, int blue, Display* display)
{
    if (!display) return 0;
    // Channels beyond 8 bits give the same request as their low 8 bits.
    std::uint32_t const rgb = Key(red, green, blue);
    int const connection = XConnectionNumber(display);
    {
        std::lock_guard<std::mutex> guard(colourLock);
        if (CachedColour const* entry = FindColour(display, connection, rgb)) return entry->pixel;
    }
    XColor colour{};
    colour.red = SCOLChannel(red);
    colour.green = SCOLChannel(green);
    colour.blue = SCOLChannel(blue);
    colour.flags = DoRed | DoGreen | DoBlue;
    int const screen = 0;
    // A full colormap refuses quietly (status 0, no X error); black is then
    // the closest thing to a colour that is always there.
    if (!XAllocColor(display, DefaultColormap(display, screen), &colour)) {
        return static_cast<int>(BlackPixel(display, screen));
    }
    int const pixel = static_cast<int>(colour.pixel);
    std::lock_guard<std::mutex> guard(colourLock);
    if (!FindColour(display, connection, rgb)) {
        colours[nextColour] = CachedColour{display, connection, rgb, pixel};
        nextColour = (nextColour + 1) % kColourEntries;
    }
    return pixel;
}

void SCOLForget(Display* display)
{
    std::lock_guard<std::mutex> guard(colourLock);
    for (CachedColour& entry : colours)
        if (entry.display == display) entry = CachedColour{nullptr, 0, 0, 0};
}

}  // namespace vorn::gui
