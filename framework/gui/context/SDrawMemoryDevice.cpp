#include "framework/gui/context/SDrawMemoryDevice.h"

#include "framework/gui/context/SDrawBitmap.h"

namespace vorn::gui::context {

SDrawMemoryDevice::SDrawMemoryDevice(SDrawDevice* parent, SDrawBitmap* bitmap)
    : SDrawDevice(parent ? parent->GetDisplay() : nullptr), parent(parent)
{
    Select(bitmap);
}

SDrawMemoryDevice::~SDrawMemoryDevice() { FreeOwnContext(); }

void SDrawMemoryDevice::Select(SDrawBitmap* bitmap)
{
    if (!bitmap) return;
    FreeOwnContext();
    this->bitmap = bitmap;
    // The graphics context must live on the pixmap's own connection.
    if (bitmap->GetDisplay()) display = bitmap->GetDisplay();
    if (!display || !bitmap->GetPixmap()) return;
    // Copies from a pixmap never need exposures; with them on, every copy
    // would send a NoExpose event to the client.
    XGCValues values;
    values.graphics_exposures = False;
    ownGraphicsContext = XCreateGC(display, bitmap->GetPixmap(), GCGraphicsExposures, &values);
}

GC SDrawMemoryDevice::Get() { return ownGraphicsContext; }

Drawable SDrawMemoryDevice::GetDrawable() { return bitmap ? bitmap->GetPixmap() : 0; }

void SDrawMemoryDevice::FreeOwnContext()
{
    if (ownGraphicsContext && display) XFreeGC(display, ownGraphicsContext);
    ownGraphicsContext = nullptr;
}

}  // namespace vorn::gui::context
