#include "framework/gui/windows/SWindow.h"

#include "framework/gui/windows/SControlEvents.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SMenu.h"

#include "framework/gui/context/SInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace vorn::gui {

SWindow::SWindow(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x, int y,
                 int width, int height, int foreignParent, bool flag)
    : SControl(globals, parent, id, name, style, x, y, width, height, foreignParent, flag)
{
}

SWindow::~SWindow()
{
    closing = true;
    if (loopAlive) *loopAlive = false;
    SControl::CleanUp();
    DeleteChildren();
}

void SWindow::DeleteChildren()
{
    // Taken out of the list before deleting, so that a child's destructor that
    // looks at its parent's list finds nothing half-deleted.
    while (!children.empty()) {
        SControl* const child = children.back().control;
        children.pop_back();
        delete child;
    }
}

void SWindow::CleanRessources()
{
    closing = true;
    if (!(style & (STYLE_POPUP | STYLE_TOPLEVEL))) return;
    CleanUp();
    DeleteChildren();
    DestroyWindow();
}

void SWindow::Add(SControl* child)
{
    if (!child) return;
    style |= STYLE_PARENT;
    children.push_back(SWindowID{child, child->GetId()});
    int const childId = static_cast<int>(child->GetId());
    if (lowestId == -1 || lowestId > childId) lowestId = childId;
    if (highestId == -1 || highestId < childId) highestId = childId;
}

void SWindow::Remove(SControl* child, bool destroy)
{
    if (!child) return;
    unsigned int const childId = child->GetId();
    for (auto entry = children.begin(); entry != children.end(); ++entry) {
        if (entry->id != childId) continue;
        SControl* const removed = entry->control;
        children.erase(entry);
        if (destroy) delete removed;
        if (children.empty()) style &= ~STYLE_PARENT;
        return;
    }
}

bool SWindow::IsSubcontrol(unsigned int otherId)
{
    if (otherId == id) return true;
    for (SWindowID const& entry : children)
        if (entry.control->IsSubcontrol(otherId)) return true;
    return false;
}

bool SWindow::IsSubcontrol(int otherWindow)
{
    Window const other = static_cast<Window>(static_cast<unsigned int>(otherWindow));
    if (other == 0) return false;
    if (other == window) return true;
    // Children are asked by window, depth-first, through the windows they own.
    for (SWindowID const& entry : children) {
        if (entry.control->GetWindow() == other) return true;
        if (auto* childWindow = dynamic_cast<SWindow*>(entry.control))
            if (childWindow->IsSubcontrol(otherWindow)) return true;
    }
    return false;
}

void SWindow::EnableChildren(bool on)
{
    for (SWindowID const& entry : children)
        entry.control->Enable(on);
}

void SWindow::Minimized()
{
    for (SWindowID const& entry : children)
        entry.control->Minimized();
}

void SWindow::UpdateModifiers(int key, bool pressed)
{
    SControl::UpdateModifiers(key, pressed);
    int const keyState = KeyStateGet();
    bool const* flags = MouseState();
    for (SWindowID const& entry : children) {
        SControl* const child = entry.control;
        if (!child->GetInput()) continue;
        child->KeyStateSet(keyState);
        bool* childFlags = child->MouseState();
        childFlags[MOUSE_SHIFT] = flags[MOUSE_SHIFT];
        childFlags[MOUSE_CONTROL] = flags[MOUSE_CONTROL];
        childFlags[MOUSE_ALT] = flags[MOUSE_ALT];
    }
}

void SWindow::WindowMinimize(bool normal)
{
    SControl* const target = parent ? parent : this;
    Window const targetWindow = target->GetWindow();
    if (!display || !targetWindow) return;
    Atom const change = XInternAtom(display, "WM_CHANGE_STATE", True);
    if (change == None) return;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = targetWindow;
    message.xclient.message_type = change;
    message.xclient.format = 32;
    message.xclient.data.l[0] = normal ? NormalState : IconicState;
    XSendEvent(display, RootWindow(display.load(), DefaultScreen(display.load())), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

void SWindow::WindowMaximize(bool maximize)
{
    state = maximize ? (state & ~STATE_NORMAL_SIZE) : (state | STATE_NORMAL_SIZE);
}

void SWindow::WindowClose()
{
    running = false;
    SControl* const target = parent ? parent : this;
    delete target;
}

void SWindow::SetMenu(SMenu* newMenu)
{
    if (menu) Remove(menu, true);
    menu = newMenu;
    menuShown = false;
    if (!menu) return;
    menu->SetControl(this);
    Add(menu);
}

void SWindow::ShowMenu(Point const& p)
{
    if (!menu || menuShown) return;
    // The size is kept; the window goes to the new corner.
    menu->SetPosition(p.x, p.y);
    menu->Show();
    menu->Focus(true);
    menuShown = true;
}

void SWindow::CloseMenu()
{
    if (!menu) return;
    menu->Hide();
    menuShown = false;
}

int SWindow::Loop()
{
    Display* const connection = display;
    if (!connection) return 0;
    bool alive = true;
    loopAlive = &alive;
    running = true;
    while (alive && running) {
        XEvent event;
        XNextEvent(connection, &event);
        SControl::eventProc(&event);
    }
    if (!alive) return 0;
    loopAlive = nullptr;
    if (!(style & STYLE_TOPLEVEL)) CleanRessources();
    return 0;
}

}  // namespace vorn::gui
