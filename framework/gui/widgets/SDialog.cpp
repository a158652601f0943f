/*
 * Runs a top-level window with its own globals and cursor. Construction goes from globals to
 * window to cursor, and teardown runs in reverse. ShowModal then dispatches events until
 * CloseDialog, called from a handler, clears modal.
 */
#include "framework/gui/widgets/SDialog.h"

#include "framework/data/datastring.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SSharedFonts.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/windows/SControlGlobals.h"

#include <X11/Xlib.h>

namespace vorn::gui {
namespace {

SControlGlobals* MakeGlobals() { return new SControlGlobals(); }

}  // namespace

SDialog::SDialog() : ownGlobals(MakeGlobals())
{
    data::datastring<32, char> name("SDialog (ID ");
    name.Append(30, "%i", static_cast<int>(ownGlobals->random.Integer()));
    name.Append(")");
    unsigned int const id = static_cast<unsigned int>(ownGlobals->TakeIdentifier());
    Create(ownGlobals, nullptr, id, name.GetText(), kStyle, 0, 0, kWidth, kHeight, 0, false);
    cursor = new SCursor();
    // The cursor needs the window that Create has just made, and the globals only borrow the
    // pointer: the dialog deletes it.
    cursor->SetWindow(GetWindow());
    cursor->CreateDefault();
    ownGlobals->cursor = cursor;
}

SDialog::~SDialog()
{
    DestroyDialogWindow();
    context::SSharedFonts::Release(dialogFont);
    dialogFont = nullptr;
    delete ownGlobals;
    ownGlobals = nullptr;
}

// The flag makes a second call do nothing, so a derived destructor may run this before the base
// one does.
void SDialog::DestroyDialogWindow()
{
    if (windowDestroyed) return;
    windowDestroyed = true;
    // The cursor leaves while its window exists; the children and the window
    // go before the globals and the fonts they point to.
    ownGlobals->cursor = nullptr;
    delete cursor;
    cursor = nullptr;
    CleanRessources();
}

void SDialog::CloseDialog()
{
    Hide();
    shown = false;
    modal = false;
}

void SDialog::ShowDialog()
{
    Show();
    Foreground(true);
    shown = true;
}

void SDialog::ShowModal()
{
    Show();
    Foreground(true);
    shown = true;
    modal = true;
    RunModalLoop();
}

bool SDialog::IsCloseRequest(XEvent const& event) const
{
    if (event.type != ClientMessage) return false;
    Atom const protocols = XInternAtom(GetDisplay(), "WM_PROTOCOLS", False);
    return event.xclient.message_type == protocols;
}

void SDialog::RunModalLoop()
{
    Display* display = GetDisplay();
    if (!display) {
        modal = false;
        return;
    }
    XFlush(display);
    while (modal) {
        XEvent event;
        // This blocks, so a cleared modal is noticed only once the current event has been handled
        // or another arrives.
        XNextEvent(display, &event);
        if (IsCloseRequest(event)) return;
        eventProc(&event);
    }
    modal = false;
}

}  // namespace vorn::gui
