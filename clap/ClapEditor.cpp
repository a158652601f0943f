#include "clap/ClapEditor.h"

#include "editor/SGlobals.h"
#include "editor/SIPanelTarget.h"
#include "editor/SPluginPanel.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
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

namespace {

// Every entry point: the host may destroy its window at any moment, before
// or after our requests reach the server, so each one that touches the
// panel (which lives inside that window) is covered; the errors are read at
// the next sync of ours, and nobody asks about them.
class CoverRequests {
public:
    explicit CoverRequests(Display* display) : trap(display, vorn::gui::SErrorTrap::kDeferred) {}

private:
    vorn::gui::SErrorTrap trap;
};

}  // namespace

ClapEditor::~ClapEditor()
{
    Display* const display = vorn::gui::LibraryDisplay();
    vorn::gui::SThreadDisplay own(display);
    {
        CoverRequests cover(display);
        if (PanelGone()) Discard();
        if (panel) {
            if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
        }
        delete cursor;
        delete panel;
        delete parking;
    }
    // What waits to be settled keeps our handler in the host's process: with
    // the editor gone nothing of ours may stay there (one round trip).
    vorn::gui::SErrorTrap::SettleDeferred(display);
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
    CoverRequests cover(display);
    if (PanelGone()) Discard();
    if (!panel) Build();
    hostWindow = window;
    globals->hostWindow = window;
    if (!cursor) {
        cursor = new vorn::gui::SCursor();
        cursor->SetWindow(window);
        cursor->CreateDefault();
        globals->cursor = cursor;
    } else {
        cursor->SetWindow(window);  // the arrow goes with the panel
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
    Display* const display = vorn::gui::LibraryDisplay();
    vorn::gui::SThreadDisplay own(display);
    CoverRequests cover(display);
    if (!panel || PanelGone()) return false;
    panel->Show();
    shown = true;
    MarkAll();
    XFlush(display);
    return true;
}

bool ClapEditor::Hide()
{
    Display* const display = vorn::gui::LibraryDisplay();
    vorn::gui::SThreadDisplay own(display);
    CoverRequests cover(display);
    if (!panel || PanelGone()) return false;
    if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
    panel->Hide();
    shown = false;
    XFlush(display);
    return true;
}

int ClapEditor::Tick()
{
    Display* const own = vorn::gui::LibraryDisplay();
    if (!own) return 0;
    vorn::gui::SThreadDisplay scope(own);
    // Also what the events' handlers send; and an error read here of a
    // request nobody covered meets our handler, not the host's.
    CoverRequests cover(own);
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
    // Build makes a parking window with every panel.
    delete parking;
    parking = nullptr;
    shown = false;
}
