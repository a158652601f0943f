#include "clap/ClapEditor.h"

#include "editor/SGlobals.h"
#include "editor/SIPanelTarget.h"
#include "editor/SPluginPanel.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"

#include <X11/Xlib.h>

namespace {

constexpr int kPanelStyle = 0x80001;

}  // namespace

ClapEditor::ClapEditor(SIPanelTarget* target, char const* name, char const* directory, std::atomic<unsigned>* marks)
    : target(target), globals(new SGlobals()), marks(marks)
{
    globals->name.Append(name);
    globals->directory.Append(directory);
}

ClapEditor::~ClapEditor()
{
    vorn::gui::SThreadDisplay own(vorn::gui::LibraryDisplay());
    if (PanelGone()) Discard();
    if (panel) {
        if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
    }
    delete cursor;
    delete panel;
    delete parking;
    if (Display* display = vorn::gui::LibraryDisplay()) XFlush(display);
    delete globals;
}

// The panel is made inside a parking window of its own, as the VST 2 editor
// does, and moved into the host's window: its pixmaps have the screen's
// default depth, which a host's window need not have.
void ClapEditor::Build()
{
    vorn::data::datastring<32, char> const name(64, "Velvetquench (%i)", static_cast<int>(globals->random.Integer()));
    parking = new vorn::gui::SControl(globals, nullptr, static_cast<unsigned int>(globals->TakeIdentifier()),
                                      name.GetText(), 0, 0, 0, kWidth, kHeight, 0, false);
    parking->SetSize(kWidth, kHeight);
    panel = new SPluginPanel(globals, nullptr, static_cast<unsigned int>(globals->TakeIdentifier()), name.GetText(),
                             kPanelStyle, 0, 0, kWidth, kHeight, static_cast<int>(parking->GetWindow()), false);
    panel->SetPlugin(target);
    panel->LoadControls();
}

bool ClapEditor::SetParent(unsigned long window)
{
    Display* const display = vorn::gui::LibraryDisplay();
    if (!display || !window) return false;
    vorn::gui::SThreadDisplay own(display);
    if (PanelGone()) Discard();
    if (!panel) Build();
    hostWindow = window;
    globals->hostWindow = window;
    if (!cursor) {
        cursor = new vorn::gui::SCursor();
        cursor->SetWindow(window);
        cursor->CreateDefault();
        globals->cursor = cursor;
    }
    panel->Reparent(static_cast<int>(window));
    panel->Show();
    shown = true;
    MarkAll();
    XFlush(display);
    return true;
}

bool ClapEditor::Show()
{
    if (!panel || PanelGone()) return false;
    vorn::gui::SThreadDisplay own(vorn::gui::LibraryDisplay());
    panel->Show();
    shown = true;
    MarkAll();
    XFlush(vorn::gui::LibraryDisplay());
    return true;
}

bool ClapEditor::Hide()
{
    if (!panel || PanelGone()) return false;
    vorn::gui::SThreadDisplay own(vorn::gui::LibraryDisplay());
    if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
    panel->Hide();
    shown = false;
    XFlush(vorn::gui::LibraryDisplay());
    return true;
}

int ClapEditor::Tick()
{
    Display* const own = vorn::gui::LibraryDisplay();
    if (!own) return 0;
    vorn::gui::SThreadDisplay scope(own);
    int dispatched = 0;
    while (dispatched < kMaxEventsPerTick && XPending(own) > 0) {
        XEvent event;
        XNextEvent(own, &event);
        vorn::gui::SControl::eventProc(&event);
        ++dispatched;
    }
    if (!panel || !shown) return dispatched;
    unsigned const marked = marks->exchange(0, std::memory_order_acq_rel);
    if (marked & kAllMarked) {
        panel->RefreshControls(-1);
    } else {
        for (int i = 0; i < SPluginPanel::PARAMETER_COUNT; ++i)
            if (marked & (1u << i)) panel->RefreshControls(i);
    }
    XFlush(own);
    return dispatched;
}

// The host destroyed its window before our panel (and the panel with it):
// no request may go to the panel's windows any more.
bool ClapEditor::PanelGone() const { return panel && !panel->WindowExists(vorn::gui::LibraryDisplay()); }

void ClapEditor::Discard()
{
    delete panel;
    panel = nullptr;
    shown = false;
}
