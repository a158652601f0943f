// The editor the host opens inside its own frame window.
#pragma once

#include "vst/AEffEditor.h"

#include <atomic>

class AudioEffect;
class SGlobals;
class SPlugin;

class SPluginEditor : public AEffEditor {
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

    // Loading thread (inside the entry). May write the load status.
    SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status);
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

    // Any thread: only set flags and marks.
    void postUpdate() override;
    virtual void postUpdateIndexed(VstInt32 index);

    void GetHostApp(int& status);
    int HostCodeValue() const { return hostCode; }
    bool UpdatePending() const { return updateFlag; }
    bool IsMarked(VstInt32 index) const;

    static void idlestatic(void* editor);

private:
    int editorIdentifier = 0;
    SGlobals* globals;
    SPlugin* plugin;
    int hostCode = HOST_UNKNOWN;
    std::atomic<bool> indexedUpdatePending{false};
    std::atomic<bool> opened{false};
    unsigned long hostWindow = 0;
    // Set by parameter threads, cleared by the idle pass; a lost or repeated
    // mark only redraws a button once more or once less.
    std::atomic<unsigned char> updateMarks[256] = {};
};
