// A picture from embedded XPM data in a window of its own, reporting presses
// like a label.
#pragma once

#include "framework/gui/windows/SWindow.h"
#include "framework/math/geom/Rectangle.h"

namespace vorn::gui {

class SControlGlobals;

namespace context {
class SDrawBitmap;
class SDrawMemoryDevice;
}  // namespace context

class SImageLabel : public SWindow {
public:
    using Rect = math::geom::Rectangle<int, 2>;

    // The control constructor's arguments (its last flag false). No picture yet.
    SImageLabel(SControlGlobals* globals, SControl* parent, int id, char const* name, int style, int x, int y,
                int width, int height, int foreignParent);
    ~SImageLabel() override;

    // Editor thread. Copies the picture to the window; nothing without one.
    void Draw(Rect const& r) override;
    void MouseStateChanged(bool* states, int code) override;

    // Editor thread. Replaces the picture by the XPM image; width and height
    // are the image's own.
    virtual void LoadBackground(void* xpmData, int width, int height);

    context::SDrawBitmap* GetBitmap() const { return bitmap; }
    context::SDrawMemoryDevice* GetImage() const { return image; }

private:
    void FreePicture();

    context::SDrawBitmap* bitmap = nullptr;
    context::SDrawMemoryDevice* image = nullptr;
};

}  // namespace vorn::gui
