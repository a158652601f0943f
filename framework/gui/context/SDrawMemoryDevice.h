// A drawing target over the pixmap of a selected bitmap: the source of
// picture copies, or a render target swapped into a drawing context.
#pragma once

#include "framework/gui/context/SDrawDevice.h"

namespace vorn::gui::context {

class SDrawBitmap;

class SDrawMemoryDevice : public SDrawDevice {
public:
    // Keeps parent for reference; selects bitmap when given. The bitmap is not owned.
    SDrawMemoryDevice(SDrawDevice* parent, SDrawBitmap* bitmap);
    ~SDrawMemoryDevice() override;

    // Null keeps the current selection. Otherwise a fresh graphics context
    // for the bitmap's pixmap, on the bitmap's display, replaces the old one.
    void Select(SDrawBitmap* bitmap);

    // The own graphics context; null before a bitmap with a pixmap is selected.
    GC Get() override;
    // The selected bitmap's pixmap; 0 before a selection.
    Drawable GetDrawable() override;

    // The bitmap's connection is gone: drop the own graphics context without a
    // request (its client memory is freed).
    void Forget() override
    {
        FreeOrphanedContext(ownGraphicsContext);
        ownGraphicsContext = nullptr;
        SDrawDevice::Forget();
    }

    SDrawDevice* GetParent() const { return parent; }
    SDrawBitmap* GetBitmap() const { return bitmap; }

private:
    void FreeOwnContext();

    SDrawDevice* parent;
    SDrawBitmap* bitmap = nullptr;
    GC ownGraphicsContext = nullptr;
};

}  // namespace vorn::gui::context
