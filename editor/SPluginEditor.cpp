#include "editor/SPluginEditor.h"

#include "editor/SGlobals.h"
#include "editor/SPluginPanel.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SMessageDialog.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "framework/threading/STimerIdle.h"
#include "plugin/SPlugin.h"

#include <X11/Xlib.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int kHostTextSize = 128;
constexpr VstInt32 kCubase4Version = 8199;  // vendor versions above this are the fourth generation

struct HostMatch {
    char const* text;
    int code;
};

// Searched in this order; the first text found in the product string wins.
constexpr HostMatch kHostMatches[] = {
    {"Cubase", SPluginEditor::HOST_CUBASE},       {"Samplitude", SPluginEditor::HOST_SAMPLITUDE},
    {"SAVIHost", SPluginEditor::HOST_SAVIHOST},   {"Melodyne", SPluginEditor::HOST_MELODYNE},
    {"Tracktion", SPluginEditor::HOST_TRACKTION}, {"Cantabile", SPluginEditor::HOST_CANTABILE},
    {"Phrazor", SPluginEditor::HOST_PHRAZOR},     {"Usine", SPluginEditor::HOST_USINE},
    {"energyXT", SPluginEditor::HOST_ENERGYXT},
};

constexpr int kLoadStatusHostRefused = 3;
constexpr int kPanelStyle = 0x80001;
constexpr int kMarkCount = 256;
// Events read for the panel per effEditIdle at most, so that a flood of
// pointer motion cannot keep the host's editor thread here.
constexpr int kMaxEventsPerHostIdle = 512;

// Editors of every instance that are open now (host's editor thread).
std::atomic<int> openEditors{0};

// Events of the library's own connection read by one instance's effEditIdle
// for another instance's windows, kept for the owner's next effEditIdle: a
// host may call each editor from a thread of its own, and a control is only
// ever driven from its editor's thread. Keyed by the instance's record.
constexpr std::size_t kMaxHandedEvents = 1024;  // beyond, the oldest go (our own connection)
std::mutex handedLock;
std::unordered_map<vorn::gui::SControlGlobals const*, std::deque<XEvent>> handedEvents;

void ListenForHanded(vorn::gui::SControlGlobals const* owner)
{
    std::lock_guard<std::mutex> guard(handedLock);
    handedEvents[owner];
}

void StopListeningForHanded(vorn::gui::SControlGlobals const* owner)
{
    std::lock_guard<std::mutex> guard(handedLock);
    handedEvents.erase(owner);
}

// True when the event is another instance's: kept for it (or dropped when
// that instance has no editor any more).
bool HandToOwner(vorn::gui::SControlGlobals const* self, XEvent const& event)
{
    vorn::gui::SControlGlobals const* const owner =
        vorn::gui::SControlRegistry::GlobalsOf(event.xany.display, event.xany.window);
    if (!owner || owner == self) return false;
    std::lock_guard<std::mutex> guard(handedLock);
    auto const found = handedEvents.find(owner);
    if (found == handedEvents.end()) return true;
    if (found->second.size() >= kMaxHandedEvents) found->second.pop_front();
    found->second.push_back(event);
    return true;
}

std::deque<XEvent> TakeHanded(vorn::gui::SControlGlobals const* self)
{
    std::deque<XEvent> taken;
    std::lock_guard<std::mutex> guard(handedLock);
    auto const found = handedEvents.find(self);
    if (found != handedEvents.end()) taken.swap(found->second);
    return taken;
}

}  // namespace

SPluginEditor::SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status)
    : AEffEditor(effect), globals(globals), plugin(static_cast<SPlugin*>(effect))
{
    vorn::gui::InitThreads();
    GetHostApp(status);
    ListenForHanded(globals);
}

SPluginEditor::~SPluginEditor()
{
    if (opened) close();
    StopListeningForHanded(globals);
    // The host may have closed the connection after the last close.
    if (!ConnectionAlive()) ForgetConnection();
    delete cursor;
    cursor = nullptr;
    delete panel;
    panel = nullptr;
    delete parkingControl;
    parkingControl = nullptr;
    delete messageDialog;
    messageDialog = nullptr;
}

void SPluginEditor::GetHostApp(int& status)
{
    if (!plugin) return;
    char vendor[kHostTextSize] = {};
    char product[kHostTextSize] = {};
    plugin->getHostVendorString(vendor);
    plugin->getHostProductString(product);
    product[kHostTextSize - 1] = 0;  // a host that fills the buffer still leaves us a text

    hostCode = HOST_UNKNOWN;
    for (HostMatch const& match : kHostMatches) {
        if (!std::strstr(product, match.text)) continue;
        hostCode = match.code;
        if (hostCode == HOST_CUBASE && plugin->getHostVendorVersion() > kCubase4Version) hostCode = HOST_CUBASE4;
        if (hostCode == HOST_USINE) status = kLoadStatusHostRefused;
        break;
    }
}

// Host's editor thread.
bool SPluginEditor::open(void* parentWindow)
{
    // A second open without a close: close first, so that nothing is made
    // twice. That close lets go of the display this open was handed: taken again.
    if (opened) {
        _XDisplay* const handed = vorn::gui::HostDisplay();
        close();
        vorn::gui::AdoptHostDisplay(handed);
    }

    systemWindow = parentWindow;
    hostWindow = reinterpret_cast<unsigned long>(parentWindow);
    globals->hostWindow = hostWindow;
    if (auto const* name = plugin->EffectName()) globals->name = *name;
    if (auto const* directory = plugin->Directory()) globals->directory = *directory;

    CheckPanel(vorn::gui::ActiveDisplay());
    // The windows made by this open ask for absent decoration atoms once.
    vorn::gui::SAtomCache::DecorationBatch const decorationBatch;
    bool const sizedByBuild = !parkingControl;
    Build();
    Place(!sizedByBuild);

    // The arrow made at an earlier open is kept while its connection is the
    // one handed over now: only the window it goes on changes.
    if (cursor && cursor->GetDisplay() != vorn::gui::ActiveDisplay()) {
        delete cursor;
        cursor = nullptr;
    }
    if (!cursor) {
        cursor = new vorn::gui::SCursor();
        cursor->SetWindow(hostWindow);
        cursor->CreateDefault();
    } else {
        cursor->SetWindow(hostWindow);
    }
    globals->cursor = cursor;

    panel->Show();
    editorIdentifier = globals->NextIdentifier();
    plugin->SetEditorClosed(false);
    opened = true;
    ++openEditors;
    // Marked before the idle function is registered, so that the idle
    // thread's first pass (at once, when this open starts the thread) paints
    // the options as they are, instead of the pass a pause later.
    wakeOnDemand = false;
    postUpdate();
    StartIdle();
    return true;
}

int SPluginEditor::NextWindowNumber() { return static_cast<int>(globals->random.Integer()); }

// Host's editor thread: the parking control and the message dialog, then the
// panel, whichever is missing.
void SPluginEditor::Build()
{
    if (!parkingControl) BuildParking();
    if (!panel) BuildPanel();
}

void SPluginEditor::BuildParking()
{
    SetSize(kWidth, kHeight);
    vorn::data::datastring<32, char> const name(64, "Velvetquench (%i)", NextWindowNumber());
    parkingControl = new vorn::gui::SControl(globals, nullptr, static_cast<unsigned int>(globals->TakeIdentifier()),
                                             name.GetText(), 0, 0, 0, kWidth, kHeight, 0, false);
    if (!messageDialog) {
        // On the library's own connection, which outlives any the host hands over.
        vorn::gui::SThreadDisplay own(vorn::gui::LibraryDisplay());
        messageDialog = new vorn::gui::SMessageDialog();
    }
    parkingControl->SetSize(kWidth, kHeight);
    parkingWindow = parkingControl->GetWindow();
}

void SPluginEditor::BuildPanel()
{
    vorn::data::datastring<32, char> const name(64, "Velvetquench (%i)", NextWindowNumber());
    // Made inside the parking window, not in the host's frame: hosts that learn
    // the event procedure from a ReparentNotify then see the first open like any
    // other, and a frame with another visual or depth cannot give its own to
    // the panel, whose pixmaps have the screen's default depth.
    panel = new SPluginPanel(globals, nullptr, static_cast<unsigned int>(globals->TakeIdentifier()), name.GetText(),
                             kPanelStyle, 0, 0, kWidth, kHeight, static_cast<int>(parkingWindow), false);
    panel->SetEditor(this);
    panel->SetPlugin(this);
    panel->LoadControls();
}

// Host's editor thread: moves the panel into the host's frame, at the first
// open too.
void SPluginEditor::Place(bool resize)
{
    panel->Reparent(static_cast<int>(hostWindow));
    if (resize) SetSize(kWidth, kHeight);
}

// Host's editor thread. The panel made at an earlier open may be unusable now:
// the host destroyed its frame (and our windows with it), or it closed the
// connection they were made on and hands over another one.
void SPluginEditor::CheckPanel(_XDisplay* display)
{
    if (!panel && !parkingControl) return;
    if (!ConnectionAlive()) {
        ForgetConnection();
        return;
    }
    Display* const made = parkingControl ? parkingControl->GetDisplay() : panel->GetDisplay();
    if (made != display) {
        // Another live connection: our windows' events would not reach the host.
        DiscardPanel();
        delete parkingControl;
        parkingControl = nullptr;
        parkingWindow = 0;
        return;
    }
    // A panel that went with a destroyed frame was dropped by close already:
    // between a close and the next open the panel waits in the parking window.
}

// Whether the connection the parking control was made on still lives. The
// parking window is a child of the root, so the server keeps it exactly as
// long as that connection; it is asked through the library's own connection,
// because the other may be closed (and its memory freed) by now.
bool SPluginEditor::ConnectionAlive() const
{
    if (!parkingControl) return panel == nullptr;
    Display* const probe = vorn::gui::LibraryDisplay();
    if (!probe) return parkingControl->GetDisplay() != nullptr;  // nothing to ask through: assume it lives
    return parkingControl->WindowExists(probe);
}

// Host's editor thread: the connection is alive, the panel's windows are not.
void SPluginEditor::DiscardPanel()
{
    delete panel;
    panel = nullptr;
}

// Host's editor thread: the connection the panel and the parking control were
// made on is gone. Nothing may be sent through it, not even to free.
void SPluginEditor::ForgetConnection()
{
    Display* const gone = parkingControl ? parkingControl->GetDisplay() : (panel ? panel->GetDisplay() : nullptr);
    if (cursor && gone && cursor->GetDisplay() == gone) cursor->Forget();
    if (panel) panel->ForgetResources();
    vorn::gui::SControl::ForgetDisplay(gone);
    delete panel;
    panel = nullptr;
    delete parkingControl;
    parkingControl = nullptr;
    parkingWindow = 0;
}

// Until the host shows that it sends effEditIdle, the idle function runs at
// every pass, as the toolkit's idle timer is designed to.
void SPluginEditor::StartIdle()
{
    wakeOnDemand = false;
    wakeDeferred = false;
    idleSlot = &SPluginEditor::idlestatic;
    panel->CreateIdleTimer(kIdleInterval, false);
    panel->CreateIdleFunction(&idleSlot, this);
}

// Host's editor thread. Removing the registration waits for a pass that is
// running: no pause is needed as a guarantee.
void SPluginEditor::StopIdle()
{
    if (panel) panel->DestroyIdleTimer();
}

// Host's editor thread.
void SPluginEditor::close()
{
    // A close without an open has nothing to undo.
    if (!opened) return;
    plugin->SetEditorClosed(true);
    opened = false;
    StopIdle();

    // The host may have closed the connection it handed over (and freed its
    // Display) before this close: asked through the library's own, as at open.
    // ForgetConnection forgets the cursor made on it too.
    if (!ConnectionAlive()) ForgetConnection();

    if (panel && !panel->WindowExists(panel->GetDisplay())) {
        // A host that destroyed its frame first destroyed our panel with it:
        // no request may go to its windows any more.
        DiscardPanel();
    } else if (panel) {
        if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
        vorn::gui::SButton<false>* const buttons[] = {panel->GetNotesButton(), panel->GetSoundsButton(),
                                                      panel->GetPitchButton(), panel->GetSendButton()};
        for (auto* button : buttons)
            if (button) button->ClearState();
        panel->Reparent(static_cast<int>(parkingWindow));
    }

    systemWindow = nullptr;
    hostWindow = 0;
    globals->hostWindow = 0;
    globals->cursor = nullptr;
    // Taken off the frame (which the host may destroy now); kept for the next open.
    if (cursor) {
        cursor->Free();
        cursor->SetWindow(0);
    }
    // With no editor open the host may close the connection it handed over.
    if (--openEditors == 0) vorn::gui::ReleaseHostDisplay();
    // What waits to be settled on our own connection would keep our handler
    // in the host's process until some later sync: one round trip now.
    vorn::gui::SErrorTrap::SettleDeferred(vorn::gui::LibraryDisplay());
}

void SPluginEditor::postUpdate()
{
    updateFlag = true;
    WakeIdle();
}

// Any thread.
void SPluginEditor::postUpdateIndexed(VstInt32 index)
{
    if (index < 0 || index >= kMarkCount) return;
    updateMarks[index] = 1;
    indexedUpdatePending = true;
    WakeIdle();
}

// Any thread, the audio thread included: pthread_self reads the thread
// pointer and makes no system call; only the editor thread goes on to Wake.
void SPluginEditor::WakeIdle()
{
    if (!wakeOnDemand.load(std::memory_order_acquire)) return;  // the idle thread looks at every pass
    if (pthread_equal(pthread_self(), editorThread.load(std::memory_order_relaxed)))
        vorn::threading::STimerIdle::Wake();
    else
        wakeDeferred.store(true, std::memory_order_release);
}

// Host's editor thread (effEditIdle). The first call of an open switches the
// idle function to on demand; later ones hand on the wakes other threads left.
void SPluginEditor::DeliverDeferredWake()
{
    if (!opened || !panel) return;
    if (!wakeOnDemand.load(std::memory_order_relaxed)) {
        editorThread.store(pthread_self(), std::memory_order_relaxed);
        wakeOnDemand.store(true, std::memory_order_release);
        vorn::threading::STimerIdle::SetOnDemand(&idleSlot, this, true);
        // A change made before the switch may not have been seen yet.
        vorn::threading::STimerIdle::Wake();
        return;
    }
    if (wakeDeferred.exchange(false, std::memory_order_acq_rel)) vorn::threading::STimerIdle::Wake();
}

bool SPluginEditor::IsMarked(VstInt32 index) const
{
    return index >= 0 && index < kMarkCount && updateMarks[index] == 1;
}

// Idle thread.
void SPluginEditor::idle()
{
    if (!opened) return;
    if (updateFlag.exchange(false)) {
        update();
    } else if (indexedUpdatePending.exchange(false)) {
        updateIndexed();
    }
}

// Idle thread.
void SPluginEditor::update()
{
    if (!opened) return;
    for (auto& mark : updateMarks)
        mark.store(0, std::memory_order_relaxed);
    if (panel) panel->RefreshControls(-1);
}

// Idle thread.
void SPluginEditor::updateIndexed()
{
    if (!opened) return;
    for (int i = 0; i < kMarkCount; ++i) {
        if (updateMarks[i].exchange(0) != 1) continue;
        if (panel) panel->RefreshControls(i);
    }
}

// Idle thread.
void SPluginEditor::updateAtIndex(VstInt32 index)
{
    if (!opened || index < 0 || index >= kMarkCount) return;
    updateMarks[index] = 0;
    if (panel) panel->RefreshControls(index);
}

// Idle thread.
void SPluginEditor::idlestatic(void* editor)
{
    if (editor) static_cast<SPluginEditor*>(editor)->idle();
}

void SPluginEditor::idleslow()
{
    if (panel) panel->TimerProc(0);
}

void SPluginEditor::SetSize(int width, int height)
{
    plugin->SetEditorSize(width, height);
    if (plugin->canHostDo("sizeWindow") != 1) ResizeHostWindow(width, height);
    plugin->sizeWindow(width, height);
    if (panel) panel->SetSize(width, height);
}

// The host's frame is not ours and may be gone.
void SPluginEditor::ResizeHostWindow(int width, int height)
{
    Display* const display = vorn::gui::ActiveDisplay();
    if (!display || !hostWindow || width <= 0 || height <= 0) return;
    vorn::gui::SErrorTrap trap(display);
    XResizeWindow(display, hostWindow, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
}

// Host's editor thread.
int SPluginEditor::HostIdle()
{
    DeliverDeferredWake();
    Display* const own = vorn::gui::LibraryDisplay();
    if (!panel || !own || panel->GetDisplay() != own) return 0;
    // An error read here of a request nobody covered is our connection's and
    // meets our handler, not the host's; what the events' handlers send is
    // covered with it.
    vorn::gui::SErrorTrap cover(own, vorn::gui::SErrorTrap::kDeferred);
    int dispatched = 0;
    // What other instances read for us came before what is queued now.
    for (XEvent& event : TakeHanded(globals)) {
        vorn::gui::SControl::eventProc(&event);
        ++dispatched;
    }
    for (int read = 0; read < kMaxEventsPerHostIdle && XPending(own) > 0; ++read) {
        XEvent event;
        XNextEvent(own, &event);
        if (HandToOwner(globals, event)) continue;
        vorn::gui::SControl::eventProc(&event);
        ++dispatched;
    }
    return dispatched;
}

float SPluginEditor::GetPanelValue(int index) { return plugin->getParameter(index); }

void SPluginEditor::PanelValueChanged(int index, float value) { plugin->setParameterAutomated(index, value); }

// Whatever the send parameter held, the middle call turns it from off to on
// and so fires exactly one burst; the last leaves it off.
void SPluginEditor::PanelPanic()
{
    plugin->setParameterAutomated(SPluginPanel::PARAMETER_SEND, 0.0f);
    plugin->setParameterAutomated(SPluginPanel::PARAMETER_SEND, 1.0f);
    plugin->setParameterAutomated(SPluginPanel::PARAMETER_SEND, 0.0f);
}
