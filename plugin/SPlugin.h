// The layer between the host interface and the concrete plug-in: the record's
// identity, the editor and its globals, suspend and resume.
#pragma once

#include "core/SProduct.h"
#include "framework/data/datastring.h"
#include "framework/threading/SMutexOS.h"
#include "vst/AudioEffectX.h"

#include <atomic>

class SGlobals;
class SPluginEditor;

class SPlugin : public AudioEffectX {
public:
    static constexpr VstInt32 kUniqueId = FourCharCode('V', 'q', 'c', 'h');
    static constexpr VstInt32 kVendorVersion = SProduct::kVendorVersion;
    static constexpr char const* kProductName = SProduct::kName;
    static constexpr char const* kVendorText = SProduct::kVendorText;
    static constexpr char const* kSupportAddress = SProduct::kSupportAddress;

    // Loading thread (inside the entry).
    SPlugin(audioMasterCallback audioMaster, int& status);
    ~SPlugin() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void suspend() override;
    void resume() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;

    char const* PluginHostName() const;

    // Editor thread writes under the editor lock; any thread reads without a lock.
    void SetEditorClosed(bool closed);
    bool IsEditorClosed() const;

    // Host's editor thread: the size effEditGetRect reports from now on.
    void SetEditorSize(int width, int height);

    bool IsSuspended() const { return suspended.load(std::memory_order_acquire); }
    // Whether host events or a burst wait for a block: set by whichever
    // thread queued them once they are in, taken (cleared) by the audio
    // thread's block before it empties the queues, so that whatever comes
    // meanwhile sets it again. Next to the suspended flag: every block reads
    // both before its copy, and each line read there may share its low twelve
    // address bits with a store of the block before still in flight (and
    // wait for it).
    void PostMidi() { midiWaiting.store(true, std::memory_order_release); }
    bool MidiWaiting() const { return midiWaiting.load(std::memory_order_acquire); }
    void TakeMidi() { midiWaiting.exchange(false, std::memory_order_acquire); }
    vorn::data::datastring<32, char> const* EffectName() const { return effectName; }
    vorn::data::datastring<32, char> const* Directory() const { return directory; }
    SPluginEditor* Editor() const { return pluginEditor; }
    SGlobals* Globals() const { return globals; }

private:
    void MakeEffectName();
    void MakeDirectory();

    std::atomic<bool> editorClosed{true};
    std::atomic<bool> suspended{true};  // written by suspend/resume, read by the audio thread
    std::atomic<bool> midiWaiting{false};
    SPluginEditor* pluginEditor = nullptr;
    ERect editorRect{0, 0, 172, 156};
    SGlobals* globals = nullptr;
    vorn::data::datastring<32, char>* effectName = nullptr;
    vorn::data::datastring<32, char>* directory = nullptr;
    vorn::threading::SMutexOS editorLock;
};
