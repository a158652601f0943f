#include "framework/gui/widgets/SPopup.h"

#include "framework/gui/context/SDrawing.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/widgets/SKeyCodes.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SErrorTrap.h"

#include <algorithm>

namespace vorn::gui {

SPopupItem::SPopupItem(SControlGlobals* globals, SPopup* popup, unsigned int id, char const* name, int style, int x,
                       int y, int width, int height)
    : SButton<false>(globals, popup, id, name, style, x, y, width, height,
                     popup ? static_cast<int>(popup->GetWindow()) : 0, false),
      popup(popup)
{
}

void SPopupItem::KeyStateChanged(int code, bool pressed, int modifiers, int keyClass)
{
    if (popup) popup->KeyStateChanged(code, pressed, modifiers, keyClass);
}

SPopup::SPopup(SControlGlobals* globals, SWindow* owner, unsigned int id, char const* name, int width, int height)
    : SWindow(globals, owner, id, name, 0, 0, 0, width, height, owner ? static_cast<int>(owner->GetWindow()) : 0,
              false),
      owner(owner)
{
    SetTitleText(name);  // child windows carry no name of their own
    if (owner) owner->Add(this);
}

SPopup::~SPopup() { items.clear(); }

SPopupItem* SPopup::AddItem(char const* itemName, int x, int y, int width, int height, SControl* listener)
{
    unsigned int const itemId = globals ? static_cast<unsigned int>(globals->NextIdentifier()) : 0;
    auto* item = new SPopupItem(globals, this, itemId, itemName, STYLE_ROUNDED, x, y, width, height);
    item->SetTitleText(itemName);  // so that tools and tests find it by name
    item->SetType(BUTTON_TOGGLE);
    if (listener) item->AddEventListener(listener, EVENT_VALUE);
    item->Show();
    Add(item);
    items.push_back(item);
    return item;
}

void SPopup::Open(int x, int y)
{
    if (!owner || !GetWindow()) return;
    Rect const& area = owner->GetClient();
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    int const left = std::max(area.left, std::min(x, area.right - width));
    int const top = std::max(area.top, std::min(y, area.bottom - height));
    if (open) Close();
    {
        // Inside a host's frame our windows may be gone with it already.
        SErrorTrap trap(InForeignWindow() ? display.load() : nullptr);
        SetPosition(left, top);
        Show();  // maps it raised: over the owner's other children
    }
    open = true;
    TakeFocus();
}

// Reverting to the parent: should the popup go without giving the focus back
// (a host destroying its frame with it), the focus falls to the nearest window
// left, never to none, which would leave the host without a keyboard.
void SPopup::TakeFocus()
{
    Display* const connection = display;
    Window const own = window;
    if (!connection || !own || IsClosing()) return;
    SErrorTrap trap(connection);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(connection, own, &attributes) || attributes.map_state != IsViewable) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection, &focus, &revert);
    if (focus == own) return;
    previousFocus = focus;
    XSetInputFocus(connection, own, RevertToParent, CurrentTime);
}

// Only while the focus is still ours: the user or the host may have moved it.
// The window it came from may be gone by now: the trap takes the error.
void SPopup::GiveBackFocus()
{
    Display* const connection = display;
    Window const own = window;
    if (!connection || !own) return;
    SErrorTrap trap(connection);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection, &focus, &revert);
    if (focus != own) return;
    XSetInputFocus(connection, previousFocus, RevertToParent, CurrentTime);
    if (trap.Failed()) XSetInputFocus(connection, PointerRoot, RevertToParent, CurrentTime);
}

void SPopup::Close()
{
    if (!open) return;
    open = false;
    Mark(-1);
    for (SPopupItem* item : items)
        item->ClearState();
    GiveBackFocus();
    Hide();
}

bool SPopup::Covers(int x, int y) const
{
    return open && x >= position.left && x < position.right && y >= position.top && y < position.bottom;
}

void SPopup::Draw(Rect const& r)
{
    SWindow::Draw(r);
    context::SDrawing* const drawing = GetDrawing();
    if (!drawing) return;
    drawing->SetPen(statdata.FindPen(frameColour));
    drawing->DrawRect(Rect{0, 0, position.right - position.left, position.bottom - position.top});
}

void SPopup::Mark(int index)
{
    if (index == marked) return;
    int const count = static_cast<int>(items.size());
    if (marked >= 0 && marked < count) items[static_cast<std::size_t>(marked)]->Highlight(false, markColour, 0, 0);
    marked = index >= 0 && index < count ? index : -1;
    if (marked >= 0) items[static_cast<std::size_t>(marked)]->Highlight(true, markColour, 0, 0);
}

void SPopup::KeyStateChanged(int code, bool pressed, int modifiers, int keyClass)
{
    if (!pressed || !open) return;
    int const count = static_cast<int>(items.size());
    if (count == 0 && !(keyClass == KEYCLASS_SPECIAL && code == KEY_ESCAPE)) return;
    bool const back = (modifiers & KEYMOD_SHIFT) != 0;
    if (keyClass == KEYCLASS_SPECIAL) {
        switch (code) {
        case KEY_ESCAPE:
            Close();
            return;
        case KEY_UP:
            Mark(marked <= 0 ? count - 1 : marked - 1);
            return;
        case KEY_DOWN:
            Mark(marked < 0 || marked >= count - 1 ? 0 : marked + 1);
            return;
        case KEY_TAB:
            if (back)
                Mark(marked <= 0 ? count - 1 : marked - 1);
            else
                Mark(marked < 0 || marked >= count - 1 ? 0 : marked + 1);
            return;
        case KEY_ENTER:
            break;
        default:
            return;
        }
    } else if (keyClass != KEYCLASS_CHARACTER || code != ' ') {
        return;
    }
    // Space or Return: the marked item flips as a click would flip it.
    if (marked >= 0) items[static_cast<std::size_t>(marked)]->Toggle();
}

}  // namespace vorn::gui
