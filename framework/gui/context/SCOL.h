// The colour integer of every drawing call: an X pixel value of screen 0's
// default colormap, meaningful on the server it was allocated on.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

// Any thread. Allocates the colour (channels shifted left by 8 bits, so 255
// asks for 0xff00) in the default colormap of screen 0 of the active display
// and returns its pixel. On a TrueColor screen the pixel the server would
// answer is worked out here (nothing is allocated there, nothing to free);
// on any other the request waits for a reply: compute colours once and keep
// them. A refused allocation gives the screen's black pixel; no display gives 0.
int SCOL(int red, int green, int blue);

// Any thread. The same on the given connection (process-wide colours are made
// on the library's own connection).
int SCOL(int red, int green, int blue, Display* display);

// Any thread, no request. When the default visual of the screen is TrueColor,
// sets colour.pixel (and the channels) to what XAllocColor would answer for
// its channels in the default colormap, as the server rounds them to the
// visual, and returns true; false for any other visual, which holds colour cells.
bool TrueColourPixel(Display* display, int screen, XColor& colour);

// The 16-bit channel value SCOL requests for an 8-bit channel: the value
// times 256, kept to 16 bits.
unsigned short SCOLChannel(int value);

}  // namespace vorn::gui
