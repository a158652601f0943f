// The editor the host opens inside its own frame window. The panel is built
// at the first open and kept for the life of the instance: while the editor is
// closed it waits in a hidden parking window of its own.
#pragma once

#include "editor/SIPanelTarget.h"
#include "vst/AEffEditor.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

class AudioEffect;
class SGlobals;
class SPlugin;
class SPluginPanel;
struct _XDisplay;

namespace vorn::gui {
class SControl;
class SCursor;
class SMessageDialog;
}  // namespace vorn::gui

class SPluginEditor : public AEffEditor, public SIPanelTarget {
public:
    // Host codes: which host runs the plug-in.
    enum HostCode {
        HOST_UNKNOWN = 0,
        HOST_SONAR = 1,
        HOST_ENERGYXT = 2,
        HOST_PROJECT5 = 3,
        HOST_FLSTUDIO = 4,
        HOST_CANTABILE = 5,
        HOST_SAVIHOST = 6,
        HOST_MELODYNE = 7,
        HOST_CUBASE = 8,
        HOST_CUBASE4 = 9,
        HOST_SAMPLITUDE = 10,
        HOST_TRACKTION = 11,
        HOST_PHRAZOR = 12,
        HOST_USINE = 13,
    };

    // The panel's size, also the answer to the host's size request.
    static constexpr int kWidth = 156;
    static constexpr int kHeight = 172;
    static constexpr int kIdleInterval = 22;  // ms between the idle thread's passes

    // Loading thread (inside the entry). May write the load status.
    SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status);
    // Host's editor thread.
    ~SPluginEditor() override;

    // Host's editor thread.
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() override { return opened; }

    // Idle thread.
    void idle() override;
    void update() override;
    virtual void updateIndexed();
    virtual void updateAtIndex(VstInt32 index);

    // Any thread, the audio thread included: set flags and marks. On the host's
    // editor thread, once the host drives effEditIdle, they also wake the
    // idle thread; on any other thread the wake waits for the next effEditIdle.
    void postUpdate() override;
    virtual void postUpdateIndexed(VstInt32 index);

    // No caller in this system.
    virtual void idleslow();

    void GetHostApp(int& status);
    // Host's editor thread: sets the editor rectangle, sizes the host's window
    // (itself when the host cannot) and the panel.
    void SetSize(int width, int height);

    // Host's editor thread (effEditIdle). When the panel lives on the library's
    // own connection (the host gave no display), nobody else reads its events:
    // they are read and dispatched here. Returns how many were dispatched.
    int HostIdle();

    int HostCodeValue() const { return hostCode; }
    bool UpdatePending() const { return updateFlag; }
    bool IsMarked(VstInt32 index) const;
    SPluginPanel* GetPanel() const { return panel; }
    vorn::gui::SControl* GetParkingControl() const { return parkingControl; }
    vorn::gui::SMessageDialog* GetMessageDialog() const { return messageDialog; }
    vorn::gui::SCursor* GetCursor() const { return cursor; }
    unsigned long GetHostWindow() const { return hostWindow; }
    unsigned long GetParkingWindow() const { return parkingWindow; }
    int GetEditorIdentifier() const { return editorIdentifier; }

    static void idlestatic(void* editor);

    // The panel's view of the plug-in: its parameters.
    float GetPanelValue(int index) override;
    void PanelValueChanged(int index, float value) override;
    void PanelPanic() override;

private:
    void Build();
    void BuildParking();
    void BuildPanel();
    // Host's editor thread: drops a panel (and its parking control) that cannot
    // be used on the display now handed over.
    void CheckPanel(_XDisplay* display);
    bool ConnectionAlive() const;
    void DiscardPanel();
    void ForgetConnection();
    void Place(bool resize);
    void StartIdle();
    void StopIdle();
    // Any thread: the idle thread is told of a change now when this is the
    // editor thread, else at the next effEditIdle.
    void WakeIdle();
    void DeliverDeferredWake();
    void ResizeHostWindow(int width, int height);
    int NextWindowNumber();

    void (*idleSlot)(void*) = nullptr;
    // How the idle pass learns of a change (see WakeIdle): once the host has
    // sent effEditIdle during this open, the editor thread is known, the
    // editor's idle function runs on demand and a change on another thread
    // (which may be the audio thread, where no system call may be made)
    // leaves its wake here for the editor thread to deliver.
    std::atomic<bool> wakeOnDemand{false};
    std::atomic<bool> wakeDeferred{false};
    std::atomic<pthread_t> editorThread{};
    int editorIdentifier = 0;
    SGlobals* globals;
    SPluginPanel* panel = nullptr;
    SPlugin* plugin;
    int hostCode = HOST_UNKNOWN;
    std::atomic<bool> indexedUpdatePending{false};
    std::atomic<bool> opened{false};
    vorn::gui::SCursor* cursor = nullptr;
    unsigned long hostWindow = 0;
    vorn::gui::SControl* parkingControl = nullptr;
    vorn::gui::SMessageDialog* messageDialog = nullptr;
    unsigned long parkingWindow = 0;
    // Set by parameter threads, cleared by the idle pass; a lost or repeated
    // mark only redraws a button once more or once less.
    std::atomic<unsigned char> updateMarks[256] = {};
};
