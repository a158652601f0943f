// The panic plug-in in the VST 2 format: audio passes through, the host's
// MIDI is forwarded and a change of the send parameter adds a burst of reset
// messages. The panic itself is SPanicCore's; this class translates the host
// interface to it.
#pragma once

#include "core/SPanicCore.h"
#include "plugin/SFifo.h"
#include "plugin/SPlugin.h"
#include "plugin/VSTPluginProgramBank.h"

class VSTPlugin : public SPlugin, private SIPanicListener {
public:
    static constexpr int kQueueSize = SPanicCore::kMaxBlockEvents;
    // Lists claiming more entries than this are broken; no host sends them.
    static constexpr VstInt32 kMaxHostEventsPerList = 65536;

    VSTPlugin(audioMasterCallback audioMaster, int& status);

    // Audio thread.
    VstInt32 processEvents(VstEvents* events) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void setSampleRate(float rate) override;

    // Any thread.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;

    // Host's state thread.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

private:
    struct OutputList {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kQueueSize];
    };

    // Thread of the change (see SIPanicListener).
    void ParameterChanged(int index, bool on) override;
    void NotifyEditorAll();
    void NotifyEditorIndexed(VstInt32 index);

    template <bool Accumulate>
    void ProcessBlock(float** inputs, float** outputs, VstInt32 sampleFrames);
    // Out of line: the blocks without MIDI keep a short path.
    template <bool Accumulate>
    __attribute__((noinline)) void ProcessBlockWithMidi(float** inputs, float** outputs, VstInt32 sampleFrames);
    template <bool Accumulate>
    void CopyAudio(float** inputs, float** outputs, VstInt32 sampleFrames);
    // Audio thread: what the record's block entries point to.
    static void ReplacingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void AccumulatingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
    void midiPreProcess() {}
    void midiInProcess(VstInt32 sampleFrames);
    void midiPostProcess();

    SPanicCore core;
    VSTPluginProgramBank programs;
    OutputList outputList{};
    VstMidiEvent outputStorage[kQueueSize];
    SFifo<VstMidiEvent, kQueueSize> hostInputQueue;
    // One block's events, audio thread only: the core's view of the host's
    // records (tagged with their place in the output storage), and what the
    // core made of them and the burst.
    SMidiEvent blockInput[kQueueSize];
    SMidiEvent blockOutput[kQueueSize];
    int blockOutputCount = 0;
};
