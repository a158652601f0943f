// A drawing target: an X drawable with its own graphics context, on the
// connection it was made on.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {
class SControl;
}

namespace vorn::gui::context {

class SDrawPen;
class SDrawBrush;
class SDrawFont;

class SDrawDevice {
public:
    // No drawable, no graphics context; display null means the active display.
    explicit SDrawDevice(Display* display = nullptr);
    // A graphics context with default values for drawable (none for drawable 0).
    explicit SDrawDevice(Drawable drawable, Display* display = nullptr);
    // The control's window on the control's connection; a null control or
    // one without a window gives no graphics context.
    explicit SDrawDevice(vorn::gui::SControl* control);
    // Flushes, then frees the graphics context.
    virtual ~SDrawDevice();
    SDrawDevice(SDrawDevice const&) = delete;
    SDrawDevice& operator=(SDrawDevice const&) = delete;

    // The graphics context to draw with; null when none.
    virtual GC Get();
    // The drawable to draw into; 0 when none.
    virtual Drawable GetDrawable();
    // The connection the device's drawable and graphics context belong to.
    Display* GetDisplay() const { return display; }

    // The connection is gone (the host closed it): drop the graphics context
    // and drawable without a request (the context's client memory is freed);
    // the device draws nothing afterwards.
    virtual void Forget();

    // Apply the resource to Get(); a null resource (or no graphics context) changes nothing.
    void SetPen(SDrawPen* pen);
    void SetBrush(SDrawBrush* brush);
    void SetFont(SDrawFont* font);

protected:
    // Frees what Xlib keeps on our side of a graphics context whose connection
    // is gone; no request.
    static void FreeOrphanedContext(GC gc);

    Display* display;

private:
    Drawable drawable;
    GC graphicsContext;
};

}  // namespace vorn::gui::context
