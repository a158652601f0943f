// A small popup inside its owner window: a hidden child window that opens at
// a point of the owner (kept inside it), over the owner's other controls, and
// holds a column of toggle items. It lives in the owner's window, so its
// events reach it the way the owner's do, whoever reads them, and it goes
// with the owner. Keys: Escape closes, Up and Down (and Tab) move the
// keyboard mark, Space and Return toggle the marked item.
#pragma once

#include "framework/gui/widgets/SButton.h"
#include "framework/gui/windows/SWindow.h"

#include <vector>

namespace vorn::gui {

class SPopup;

// An item of a popup: a button whose keys go to its popup (the pointer may
// rest on the item, and the server then hands the item the keys).
class SPopupItem : public SButton<false> {
public:
    SPopupItem(SControlGlobals* globals, SPopup* popup, unsigned int id, char const* name, int style, int x, int y,
               int width, int height);
    void KeyStateChanged(int code, bool pressed, int modifiers, int keyClass) override;

private:
    SPopup* popup;
};

class SPopup : public SWindow {
public:
    // Editor thread. A hidden popup of width x height in owner's window.
    SPopup(SControlGlobals* globals, SWindow* owner, unsigned int id, char const* name, int width, int height);
    ~SPopup() override;

    // Editor thread. Item geometry is the popup's own client coordinates; the
    // item is a toggle, listened to by listener (event type 3), and shown.
    SPopupItem* AddItem(char const* name, int x, int y, int width, int height, SControl* listener);
    std::vector<SPopupItem*> const& GetItems() const { return items; }

    // Editor thread. Shows the popup with its top left corner at (x, y) of the
    // owner's client area, moved as little as needed to fit inside it, raised
    // over the owner's other children; it takes the keyboard focus (given back
    // at the close while it still has it).
    void Open(int x, int y);
    // Editor thread: hides it (no tooltip, no held state, no keyboard mark).
    // Nothing when closed.
    void Close();
    bool IsOpen() const { return open; }
    // Whether the owner's client point (x, y) lies on the open popup.
    bool Covers(int x, int y) const;

    // The colour of the one-pixel frame, and of the keyboard mark.
    void SetFrame(int colour) { frameColour = colour; }
    void SetMarkColour(int colour) { markColour = colour; }
    // The item the keyboard marks, -1 for none.
    int GetMarked() const { return marked; }

    void Draw(Rect const& r) override;
    void KeyStateChanged(int code, bool pressed, int modifiers, int keyClass) override;

private:
    void Mark(int index);
    void TakeFocus();
    void GiveBackFocus();

    SWindow* owner;
    std::vector<SPopupItem*> items;
    bool open = false;
    int marked = -1;
    int frameColour = 0;
    int markColour = 0;
};

}  // namespace vorn::gui
