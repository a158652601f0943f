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

    ClapEditor(SIPanelTarget* target, char const* name, char const* directory);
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

    // Any thread, the audio thread included: only sets marks.
    void Mark(int index);
    void MarkAll() { allMarked.store(true, std::memory_order_release); }

    SPluginPanel* Panel() const { return panel; }

private:
    void Build();
    bool PanelGone() const;
    void Discard();

    SIPanelTarget* target;
    SGlobals* globals;
    vorn::gui::SControl* parking = nullptr;
    SPluginPanel* panel = nullptr;
    vorn::gui::SCursor* cursor = nullptr;
    unsigned long hostWindow = 0;
    bool shown = false;
    std::atomic<bool> allMarked{true};
    std::atomic<unsigned> marks{0};  // one bit per parameter index
};
