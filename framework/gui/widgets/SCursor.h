// An X cursor defined on one window: the editor's orange arrow on the host's
// frame, or one of the cursor font's shapes.
#pragma once

#include <X11/Xlib.h>

namespace vorn::gui {

namespace context {
class SDrawBitmap;
}

class SCursor {
public:
    // No window, no cursor.
    SCursor();
    // Editor thread. Type 0: an invisible cursor; 2: the hand; 3: the watch;
    // any other: the left pointer. Defined on the window at once.
    SCursor(unsigned int type, int window);
    // Editor thread. Takes the cursor off its window and frees it, with the
    // colour it allocated.
    virtual ~SCursor();

    SCursor(SCursor const&) = delete;
    SCursor& operator=(SCursor const&) = delete;

    // Editor thread. Defines the cursor on its window (the window may be gone).
    virtual void Set();
    // Editor thread. Takes the cursor off its window, letting the owner's cursor show.
    virtual void Free();

    // Editor thread. The orange arrow, made on the current display for the
    // window set before. A cursor made earlier is freed first.
    void CreateDefault();
    // A cursor from 1-bit image data (source and mask, rows padded to bytes,
    // least significant bit leftmost), black on white, hot spot (x, y).
    bool Create(void* source, void* mask, int width, int height, int x, int y);
    // A cursor from two 1-bit deep bitmaps; takes and deletes both. Bitmaps of
    // another depth make no cursor.
    bool Create(context::SDrawBitmap* source, context::SDrawBitmap* mask, int x, int y);

    void SetWindow(Window target)
    {
        window = target;
        definedOn = 0;
    }
    Window GetWindow() const { return window; }
    Cursor GetCursor() const { return cursor; }
    unsigned int GetType() const { return type; }
    bool IsHidden() const { return hidden; }
    // The connection the cursor was made on (null before).
    Display* GetDisplay() const { return display; }
    // The connection it was made on is closed: drops everything without a request.
    void Forget()
    {
        cursor = 0;
        definedOn = 0;
        definedCursor = 0;
        orangeAllocated = false;
        display = nullptr;
    }

    // The default image: 24 x 24, three bytes a row, hot spot (0, 0).
    static int const kDefaultSize = 24;
    static unsigned char const kDefaultSource[kDefaultSize * 3];
    static unsigned char const kDefaultMask[kDefaultSize * 3];

protected:
    // Frees the X cursor and the orange of the connection it was made on.
    void Release();
    // Defines or undefines the cursor on the window inside an error trap.
    void Define(bool on);
    void MakeFontCursor(unsigned int shape);

    unsigned int type = 0;
    Window window = 0;
    bool hidden = false;
    Cursor cursor = 0;

    Display* display = nullptr;
    // Where the cursor is known to be defined now (0: nowhere).
    Window definedOn = 0;
    Cursor definedCursor = 0;
    bool orangeAllocated = false;
    unsigned long orangePixel = 0;
};

}  // namespace vorn::gui
