#include "framework/gui/context/SDrawDevice.h"

#include "framework/gui/context/SDrawBrush.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawPen.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui::context {

SDrawDevice::SDrawDevice(Display* display)
    : display(display ? display : ActiveDisplay()), drawable(0), graphicsContext(nullptr)
{
}

SDrawDevice::SDrawDevice(Drawable drawable, Display* display) : SDrawDevice(display)
{
    this->drawable = drawable;
    if (this->display && drawable) graphicsContext = XCreateGC(this->display, drawable, 0, nullptr);
}

SDrawDevice::SDrawDevice(vorn::gui::SControl* control)
    : SDrawDevice(control ? control->GetWindow() : 0, control ? control->GetDisplay() : nullptr)
{
}

SDrawDevice::~SDrawDevice()
{
    if (!display) return;
    XFlush(display);
    if (graphicsContext) XFreeGC(display, graphicsContext);
    graphicsContext = nullptr;
    drawable = 0;
}

void SDrawDevice::Forget()
{
    FreeOrphanedContext(graphicsContext);
    display = nullptr;
    drawable = 0;
    graphicsContext = nullptr;
}

void SDrawDevice::FreeOrphanedContext(GC gc)
{
    if (!gc) return;
    // Xlib holds a context's values in one block of its own memory; the
    // server's half went with the connection. Data an extension hung on the
    // context would need that extension to free it: such a context stays.
    XEDataObject object;
    object.gc = gc;
    if (*XEHeadOfExtensionList(object)) return;
    XFree(gc);
}

GC SDrawDevice::Get() { return graphicsContext; }

Drawable SDrawDevice::GetDrawable() { return drawable; }

void SDrawDevice::SetPen(SDrawPen* pen)
{
    GC gc = Get();
    if (pen && gc) pen->ApplyTo(display, gc);
}

void SDrawDevice::SetBrush(SDrawBrush* brush)
{
    GC gc = Get();
    if (brush && gc) brush->ApplyTo(display, gc);
}

void SDrawDevice::SetFont(SDrawFont* font)
{
    GC gc = Get();
    if (font && gc) font->ApplyTo(display, gc);
}

}  // namespace vorn::gui::context
