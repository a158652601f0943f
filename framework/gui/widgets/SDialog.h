// A top-level window with instance globals of its own, its own default
// cursor and a modal event loop.
#pragma once

#include "framework/gui/windows/SWindow.h"

#include <atomic>

namespace vorn::gui {

class SControlGlobals;

class SCursor;

namespace context {
class SDrawFont;
}

class SDialog : public SWindow {
public:
    // Style of the dialog's window: frame, all events, top-level, override-redirect.
    static int const kStyle = 0x880101;
    static int const kWidth = 320;
    static int const kHeight = 240;

    // Creates the own globals, the hidden 320 x 240 top-level window on the
    // current display, named "SDialog (ID n)", and its default cursor.
    SDialog();
    ~SDialog() override;

    // The dialog's thread: hides it and ends a running modal loop.
    void CloseDialog() override;
    // The dialog's thread: Show, raise, shown.
    virtual void ShowDialog();
    // The dialog's thread: shows the dialog and dispatches the events of its
    // connection until the dialog is closed. A window manager close request
    // ends the loop at once, undispatched, leaving the dialog shown.
    virtual void ShowModal();

    // Any thread.
    bool IsShown() const { return shown.load(); }
    bool IsModal() const { return modal.load(); }

    SControlGlobals* GetOwnGlobals() const { return ownGlobals; }
    SCursor* GetCursor() const { return cursor; }
    context::SDrawFont* GetDialogFont() const { return dialogFont; }

protected:
    // Destructors: the cursor, then the children and the window (once).
    void DestroyDialogWindow();
    // Runs the modal loop on the dialog's own connection.
    void RunModalLoop();
    bool IsCloseRequest(XEvent const& event) const;

    std::atomic<bool> shown{false};
    std::atomic<bool> modal{false};
    context::SDrawFont* dialogFont = nullptr;  // one use of a shared font (SSharedFonts); set by the message box
    SControlGlobals* ownGlobals;
    SCursor* cursor = nullptr;
    bool windowDestroyed = false;
};

}  // namespace vorn::gui
