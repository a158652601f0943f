// The host side of one plug-in instance: answers the plug-in's callbacks and
// records them for inspection.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/HostOptions.h"
#include "host/HostRecords.h"
#include "vst/VstTypes.h"

namespace vqhost {

class Host {
public:
    explicit Host(HostOptions options = HostOptions());
    Host(Host const&) = delete;
    Host& operator=(Host const&) = delete;

    // The function handed to the plug-in's entry (C calling convention; any
    // thread). It finds its Host through effect->user, or, while the entry
    // runs (null effect, or user not set yet), through the host being created.
    static VstIntPtr AudioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // Marks the host that the entry being called belongs to; used by
    // PluginLibrary::CreateInstance, which serialises entry calls.
    static void BeginCreation(Host* host);
    static void EndCreation();

    HostOptions const& Options() const { return options_; }

    // Host state the plug-in can ask for (any thread).
    void SetBlock(int block);
    int Block() const;
    void SetSampleRate(float rate);
    void SetBlockSize(int32_t frames);

    // Snapshots of the records (any thread).
    std::vector<CallbackRecord> Callbacks() const;
    int CountCallbacks(int32_t opcode) const;
    std::vector<ReceivedEvent> ReceivedMidi() const;
    std::vector<ReceivedEvent> ReceivedMidiInBlock(int block) const;
    // The events (automations) recorded from the given count on, and how
    // many there are in all: what a caller that keeps its place has not seen yet.
    std::vector<ReceivedEvent> ReceivedMidiFrom(size_t first) const;
    std::vector<AutomationRecord> AutomationsFrom(size_t first) const;
    int OtherEventCount() const;  // events of types other than MIDI
    int ProcessEventsCalls() const;  // audioMasterProcessEvents calls
    std::vector<AutomationRecord> Automations() const;
    void ClearRecords();

    // Answers one callback; what AudioMaster calls once it found the host.
    VstIntPtr Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    VstIntPtr AnswerLocked(AEffect* effect, CallbackRecord& record, void* ptr);
    VstIntPtr AnswerCanDo(CallbackRecord& record, void const* ptr) const;
    VstIntPtr AnswerText(CallbackRecord& record, std::string const& text, void* ptr) const;
    VstIntPtr AnswerDirectory(CallbackRecord& record) const;
    void ReceiveEvents(void const* ptr);
    void Trace(CallbackRecord const& record, void const* ptr, VstIntPtr result) const;

    HostOptions const options_;
    mutable std::mutex mutex_;
    int block_ = 0;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 1024;
    std::vector<CallbackRecord> callbacks_;
    std::vector<ReceivedEvent> received_;
    int otherEvents_ = 0;
    int processEventsCalls_ = 0;
    std::vector<AutomationRecord> automations_;
};

}  // namespace vqhost
