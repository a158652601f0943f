/*
 * Turns a fixed table of eight red, green and blue triples into pixel values on one connection at
 * construction, and afterwards only looks them up by index.
 */
#include "framework/gui/context/SColourListSimple.h"

#include "framework/gui/context/SCOL.h"
#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui {

namespace {

struct Rgb {
    int red;
    int green;
    int blue;
};

Rgb const kSimpleColours[] = {
    {255, 255, 255}, {0, 0, 255},   {255, 255, 0}, {255, 0, 0},
    {255, 0, 255},   {0, 255, 255}, {128, 255, 0}, {255, 236, 200},
};

}  // namespace

SColourListSimple::SColourListSimple(Display* display)
{
    // Resolved once before the loop, so that all entries come from the same connection.
    if (!display) display = ActiveDisplay();
    colours.reserve(8);
    for (Rgb const& rgb : kSimpleColours)
        colours.push_back(SCOL(rgb.red, rgb.green, rgb.blue, display));
}

int SColourListSimple::Get(int index) const
{
    if (index < 0 || index >= GetCount()) return 0;
    return colours[static_cast<std::size_t>(index)];
}

}  // namespace vorn::gui
