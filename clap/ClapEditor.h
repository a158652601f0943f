// The panic panel embedded in a CLAP host's window. A CLAP host hands over
// no X connection, so the panel lives on the library's own one; nobody else
// reads that connection's events, and the host's timer (Tick) dispatches
// them on the host's main thread. Every call here is on the main thread,
// except the marks, which any thread may set.
#pragma once

#include <atomic>

class SGlobals;
class SIPanelTarget;
class SPluginPanel;

namespace vorn::gui {
class SControl;
class SCursor;
}  // namespace vorn::gui

class ClapEditor {
public:
    static constexpr int kWidth = 156;
    static constexpr int kHeight = 172;
    // Events read per tick at most, so that a flood of pointer motion cannot
    // keep the host's main thread here.
    static constexpr int kMaxEventsPerTick = 512;

    // The marks of changed parameters: one bit per index, kAllMarked for
    // all; the plug-in owns them (they outlive the editor), any thread sets
    // them and the tick clears them.
    static constexpr unsigned kAllMarked = 1u << 31;
    ClapEditor(SIPanelTarget* target, char const* name, char const* directory, std::atomic<unsigned>* marks);
    // Destroys the panel's windows (or only forgets them when the host
    // destroyed its window first).
    ~ClapEditor();
    ClapEditor(ClapEditor const&) = delete;
    ClapEditor& operator=(ClapEditor const&) = delete;

    // Builds the panel at the first call and moves it into the host's window.
    bool SetParent(unsigned long window);
    bool Show();
    bool Hide();
    // The host's timer: our connection's events, then the marked buttons.
    // Returns how many events were dispatched.
    int Tick();

    SPluginPanel* Panel() const { return panel; }

private:
    void Build();
    bool PanelGone() const;
    void Discard();
    void MarkAll() { marks->fetch_or(kAllMarked, std::memory_order_acq_rel); }

    SIPanelTarget* target;
    SGlobals* globals;
    vorn::gui::SControl* parking = nullptr;
    SPluginPanel* panel = nullptr;
    vorn::gui::SCursor* cursor = nullptr;
    unsigned long hostWindow = 0;
    bool shown = false;
    std::atomic<unsigned>* marks;
};
