// The LV2 X11 UI: the panic panel in the host's window (ui:parent), on the
// library's own X connection, whose events are read and dispatched when the
// host's GUI thread calls idle. Control values come in as port notifications
// and go out through the host's write function; a press of the panic button
// goes to the plug-in as a message on its event input, so that no press is
// lost however fast it is.
#include "editor/SGlobals.h"
#include "editor/SIPanelTarget.h"
#include "editor/SPluginPanel.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "lv2/SLv2Uris.h"
#include "plugin/LoadTimeSetup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kWidth = 156;
constexpr int kHeight = 172;
constexpr int kPanelStyle = 0x80001;
// Events dispatched per idle call at most, so that a flood of pointer motion
// cannot keep the host's GUI thread here.
constexpr int kMaxEventsPerIdle = 512;
constexpr float kDefaults[vqlv2::kControlCount] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

class SLv2Ui : public SIPanelTarget {
public:
    SLv2Ui(LV2UI_Write_Function write, LV2UI_Controller controller, LV2_URID_Map* map, LV2UI_Resize const* resize,
           unsigned long parent)
        : write(write), controller(controller), resize(resize), parent(parent)
    {
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
        atomObject = map->map(map->handle, LV2_ATOM__Object);
        press = map->map(map->handle, vqlv2::kPressUri);
        for (int i = 0; i < vqlv2::kControlCount; ++i)
            values[i].store(kDefaults[i], std::memory_order_relaxed);
    }

    ~SLv2Ui() override
    {
        Display* const own = vorn::gui::LibraryDisplay();
        {
            // The host's window may be gone already: nobody asks about these
            // requests, and their errors are read at the sync below.
            vorn::gui::SErrorTrap cover(own, vorn::gui::SErrorTrap::kDeferred);
            delete cursor;
            cursor = nullptr;
            if (panel && panel->WindowExists(panel->GetDisplay())) {
                // Out of the host's window before it goes, so that nothing of ours
                // is destroyed under us.
                if (vorn::gui::SToolTip* tip = panel->GetToolTip()) tip->Close();
                panel->Reparent(static_cast<int>(parking->GetWindow()));
            }
            delete panel;
            panel = nullptr;
            delete parking;
            parking = nullptr;
        }
        // What waits to be settled keeps our handler in the host's process:
        // with the UI gone nothing of ours may stay there (one round trip).
        vorn::gui::SErrorTrap::SettleDeferred(own);
    }

    // Host's GUI thread. The parking window first (the panel is made there,
    // with the screen's default depth and visual), then the panel moved into
    // the host's window.
    bool Build()
    {
        parking = new vorn::gui::SControl(&globals, nullptr, static_cast<unsigned int>(globals.TakeIdentifier()),
                                          "Velvetquench (LV2)", 0, 0, 0, kWidth, kHeight, 0, false);
        if (!parking->GetWindow()) return false;
        parking->SetSize(kWidth, kHeight);
        panel = new SPluginPanel(&globals, nullptr, static_cast<unsigned int>(globals.TakeIdentifier()), "Velvetquench",
                                 kPanelStyle, 0, 0, kWidth, kHeight, static_cast<int>(parking->GetWindow()), false);
        if (!panel->GetWindow()) return false;
        panel->SetPlugin(this);
        panel->SetTitleText("Velvetquench (LV2)");  // child windows carry no name of their own
        panel->LoadControls();
        FixSize();
        globals.hostWindow = parent;
        panel->Reparent(static_cast<int>(parent));
        panel->SetSize(kWidth, kHeight);
        cursor = new vorn::gui::SCursor();
        cursor->SetWindow(panel->GetWindow());
        cursor->CreateDefault();
        globals.cursor = cursor;
        panel->Show();
        RefreshOptions(-1);
        if (resize && resize->ui_resize) resize->ui_resize(resize->handle, kWidth, kHeight);
        if (Display* own = vorn::gui::LibraryDisplay()) XFlush(own);
        return true;
    }

    // The panel has one size: embedding hosts read it from the size hints
    // and centre the panel in a larger frame instead of stretching it.
    void FixSize()
    {
        Display* const own = panel->GetDisplay();
        if (!own) return;
        XSizeHints* hints = XAllocSizeHints();
        if (!hints) return;
        hints->flags = PMinSize | PMaxSize | PBaseSize;
        hints->min_width = hints->max_width = hints->base_width = kWidth;
        hints->min_height = hints->max_height = hints->base_height = kHeight;
        XSetWMNormalHints(own, panel->GetWindow(), hints);
        XFree(hints);
    }

    unsigned long Widget() const { return panel ? panel->GetWindow() : 0; }

    // Host's GUI thread: a control's value as the plug-in has it now.
    void PortEvent(uint32_t port, uint32_t size, uint32_t format, void const* buffer)
    {
        if (format != 0 || size != sizeof(float) || !buffer) return;
        if (port < vqlv2::kFirstControlPort || port >= vqlv2::kFirstControlPort + vqlv2::kControlCount) return;
        int const index = static_cast<int>(port - vqlv2::kFirstControlPort);
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof value);
        values[index].store(value > 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed);
        marks |= 1u << index;
    }

    // Host's GUI thread: buttons follow the values that came in, then our
    // own connection's events are dispatched (nobody else reads them).
    int Idle()
    {
        Display* const own = vorn::gui::LibraryDisplay();
        if (!own) return 0;
        // An error read here of a request nobody covered is our connection's
        // and meets our handler, not the host's; what the repaints and the
        // events' handlers send is covered with it.
        vorn::gui::SErrorTrap cover(own, vorn::gui::SErrorTrap::kDeferred);
        unsigned const pending = marks;
        marks = 0;
        for (int i = 0; i < vqlv2::kControlCount; ++i)
            if (pending & (1u << i)) RefreshOptions(i);
        for (int dispatched = 0; dispatched < kMaxEventsPerIdle && XPending(own) > 0; ++dispatched) {
            XEvent event;
            XNextEvent(own, &event);
            vorn::gui::SControl::eventProc(&event);
        }
        return 0;
    }

    float GetPanelValue(int index) override
    {
        if (index < 0 || index >= vqlv2::kControlCount) return 0.0f;
        return values[index].load(std::memory_order_relaxed);
    }

    void PanelValueChanged(int index, float value) override
    {
        if (index < 0 || index >= vqlv2::kControlCount || !write) return;
        float const stored = value > 0.5f ? 1.0f : 0.0f;
        values[index].store(stored, std::memory_order_relaxed);
        write(controller, vqlv2::kFirstControlPort + static_cast<uint32_t>(index), sizeof stored, 0, &stored);
    }

    void PanelPanic() override
    {
        if (!write) return;
        LV2_Atom_Object message{};
        message.atom.size = sizeof(LV2_Atom_Object_Body);
        message.atom.type = atomObject;
        message.body.id = 0;
        message.body.otype = press;
        write(controller, vqlv2::PORT_MIDI_IN, sizeof message, eventTransfer, &message);
    }

private:
    void RefreshOptions(long index)
    {
        if (panel) panel->RefreshControls(index);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    LV2UI_Resize const* resize;
    unsigned long parent;
    LV2_URID eventTransfer = 0;
    LV2_URID atomObject = 0;
    LV2_URID press = 0;
    std::atomic<float> values[vqlv2::kControlCount];
    unsigned marks = 0;  // GUI thread
    SGlobals globals;
    vorn::gui::SControl* parking = nullptr;
    SPluginPanel* panel = nullptr;
    vorn::gui::SCursor* cursor = nullptr;
};

SLv2Ui* Self(LV2UI_Handle handle) { return static_cast<SLv2Ui*>(handle); }

void const* FindFeature(LV2_Feature const* const* features, char const* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

LV2UI_Handle Instantiate(LV2UI_Descriptor const*, char const* pluginUri, char const*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, LV2_Feature const* const* features)
{
    if (!pluginUri || std::strcmp(pluginUri, vqlv2::kPluginUri) != 0) {
        std::fprintf(stderr, "Velvetquench: this UI is for %s, not %s\n", vqlv2::kPluginUri,
                     pluginUri ? pluginUri : "(none)");
        return nullptr;
    }
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(FindFeature(features, LV2_URID__map)));
    void* const parent = const_cast<void*>(FindFeature(features, LV2_UI__parent));
    if (!map || !parent) {
        std::fprintf(stderr, "Velvetquench: the host offers no %s; no UI\n", !map ? LV2_URID__map : LV2_UI__parent);
        return nullptr;
    }
    if (!LibraryDisplayReady() || !vorn::gui::LibraryDisplay()) {
        std::fprintf(stderr, "Velvetquench: no UI: no X display could be opened (tried \"%s\")\n",
                     vorn::gui::LibraryDisplayName().c_str());
        return nullptr;
    }
    auto const* resize = static_cast<LV2UI_Resize const*>(FindFeature(features, LV2_UI__resize));
    auto* ui = new (std::nothrow)
        SLv2Ui(write, controller, map, resize, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
    if (!ui) return nullptr;
    if (!ui->Build()) {
        std::fprintf(stderr, "Velvetquench: no UI: its windows could not be made\n");
        delete ui;
        return nullptr;
    }
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->Widget()));
    return ui;
}

void Cleanup(LV2UI_Handle handle) { delete Self(handle); }

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, void const* buffer)
{
    Self(handle)->PortEvent(port, size, format, buffer);
}

int Idle(LV2UI_Handle handle) { return Self(handle)->Idle(); }

LV2UI_Idle_Interface const kIdleInterface = {Idle};

void const* ExtensionData(char const* uri)
{
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
    return nullptr;
}

LV2UI_Descriptor const kDescriptor = {vqlv2::kUiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) LV2UI_Descriptor const* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
