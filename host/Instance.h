// One plug-in instance and its Host, closed when destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/HostOptions.h"
#include "vst/VstTypes.h"

namespace vqhost {

class PluginLibrary;

class Instance {
public:
    // Creates the Host and calls the entry. The library must outlive the
    // instance. When the plug-in refuses, Valid() is false and Effect() null;
    // the Host still holds the callbacks made during the refusal.
    explicit Instance(PluginLibrary& library, HostOptions options = HostOptions());
    ~Instance();
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;

    bool Valid() const { return effect_ != nullptr; }
    AEffect* Effect() const { return effect_; }
    Host& GetHost() { return *host_; }
    Host const& GetHost() const { return *host_; }

    // effClose; the plug-in frees its record, so Effect() is null afterwards.
    // Also done by the destructor. Safe to call twice.
    void Close();

    // Requests (the dispatcher); 0 once closed or when refused.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    intptr_t Open();  // effOpen
    void SetSampleRate(float rate);  // effSetSampleRate; the Host answers it too
    void SetBlockSize(int32_t frames);  // effSetBlockSize; likewise
    void Resume();  // effMainsChanged 1
    void Suspend();  // effMainsChanged 0
    std::string GetString(int32_t opcode, int32_t index = 0);  // 256-byte zeroed buffer
    intptr_t CanDo(std::string const& text);
    bool GetEditorRect(ERect& rect);  // effEditGetRect; false when none
    std::vector<uint8_t> GetChunk(bool preset);  // effGetChunk, copied
    intptr_t SetChunk(std::vector<uint8_t> const& data, bool preset);  // effSetChunk

    void SetParameter(int32_t index, float value);
    float GetParameter(int32_t index);

    // effProcessEvents with a list of type-1 events; returns the answer.
    intptr_t ProcessEvents(std::vector<VstMidiEvent> const& events);
    // effProcessEvents with any events (e.g. system exclusive ones).
    intptr_t ProcessEventList(std::vector<VstEvent*> const& events);

    void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
    void Process(float** inputs, float** outputs, int32_t frames);  // accumulating

private:
    void TraceDispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt, intptr_t result) const;

    std::unique_ptr<Host> host_;
    AEffect* effect_ = nullptr;
};

}  // namespace vqhost
