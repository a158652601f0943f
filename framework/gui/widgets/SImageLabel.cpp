/*
 * Shows one XPM picture in its own window and reports presses to listeners. LoadBackground builds
 * a bitmap and a memory device over it, which Draw copies to the window; until then Draw does
 * nothing.
 */
#include "framework/gui/widgets/SImageLabel.h"

#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawing.h"
#include "framework/gui/widgets/SPressReport.h"

namespace vorn::gui {

SImageLabel::SImageLabel(SControlGlobals* globals, SControl* parent, int id, char const* name, int style, int x, int y,
                         int width, int height, int foreignParent)
    : SWindow(globals, parent, static_cast<unsigned int>(id), name, style, x, y, width, height, foreignParent, false)
{
}

SImageLabel::~SImageLabel() { FreePicture(); }

void SImageLabel::FreePicture()
{
    // The device only borrows the bitmap: it goes first.
    delete image;
    image = nullptr;
    delete bitmap;
    bitmap = nullptr;
}

void SImageLabel::LoadBackground(void* xpmData, int width, int height)
{
    // The old picture goes first, so a reload never leaves two behind.
    FreePicture();
    context::SDrawing* drawing = GetDrawing();
    bitmap = new context::SDrawBitmap(xpmData, width, height, false, GetDisplay());
    image = new context::SDrawMemoryDevice(drawing ? drawing->GetDevice() : nullptr, bitmap);
}

void SImageLabel::Draw(Rect const&)
{
    context::SDrawing* drawing = GetDrawing();
    if (!image || !drawing) return;
    Rect const& position = GetPosition();
    // The area copied is the window's size, not the picture's, starting at the top left corner of
    // both.
    drawing->DrawMemory(image, 0, 0, 0, 0, position.right - position.left, position.bottom - position.top);
}

void SImageLabel::MouseStateChanged(bool* states, int code)
{
    SWindow::MouseStateChanged(states, code);
    int const button = PressedButton(code);
    // PressedButton giving 0 sends nothing; otherwise the event carries value 1 and the button
    // number.
    if (button) SendEvent(EVENT_VALUE, 1, button, 0.0f, nullptr, this, nullptr);
}

}  // namespace vorn::gui
