#include "framework/gui/context/SCOL.h"

#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui {

unsigned short SCOLChannel(int value)
{
    return static_cast<unsigned short>((static_cast<unsigned int>(value) << 8) & 0xffffu);
}

int SCOL(int red, int green, int blue) { return SCOL(red, green, blue, ActiveDisplay()); }

int SCOL(int red, int green, int blue, Display* display)
{
    if (!display) return 0;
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
    return static_cast<int>(colour.pixel);
}

}  // namespace vorn::gui
