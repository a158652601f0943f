// Base of a plug-in editor: the host asks the plug-in's editor for its size
// and opens and closes it inside a window of its own.
#pragma once

#include "vst/VstTypes.h"

#include <atomic>

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(AEffEditor const&) = delete;
    AEffEditor& operator=(AEffEditor const&) = delete;

    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual void update() {}
    virtual void postUpdate() { updateFlag = true; }

    // Keyboard and knob requests, answered "not handled" unless overridden.
    virtual bool onKeyDown(VstInt32 /*index*/, VstIntPtr /*value*/, float /*opt*/) { return false; }
    virtual bool onKeyUp(VstInt32 /*index*/, VstIntPtr /*value*/, float /*opt*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

    AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
    std::atomic<bool> updateFlag{false};  // set from any thread, read by the idle pass
};
