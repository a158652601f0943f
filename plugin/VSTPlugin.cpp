#include "plugin/VSTPlugin.h"

#include "core/SAudioCopy.h"
#include "editor/SPluginEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

VstMidiEvent BlankMidiEvent()
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiType;
    event.byteSize = 24;
    return event;
}

// A record of the burst, written field by field: a blank record built on the
// stack and copied would be read back in wider pieces than it was written,
// which stalls the processor once per record.
void WriteBurstRecord(VstMidiEvent& slot, SMidiEvent const& event)
{
    slot.type = kVstMidiType;
    slot.byteSize = 24;
    slot.deltaFrames = event.frame;
    slot.flags = 0;
    slot.noteLength = 0;
    slot.noteOffset = 0;
    slot.midiData[0] = static_cast<char>(event.bytes[0]);
    slot.midiData[1] = static_cast<char>(event.bytes[1]);
    slot.midiData[2] = static_cast<char>(event.bytes[2]);
    slot.midiData[3] = 0;
    slot.detune = 0;
    slot.noteOffVelocity = 0;
    slot.reserved1 = 0;
    slot.reserved2 = 0;
}

}  // namespace

VSTPlugin::VSTPlugin(audioMasterCallback audioMaster, int& status)
    : SPlugin(audioMaster, status), core(this), programs(core)
{
    static_assert(offsetof(OutputList, events) == offsetof(VstEvents, events),
                  "the output list must read as a VstEvents record");
    for (VstMidiEvent& event : outputStorage)
        event = BlankMidiEvent();
    // The block entries lead straight to the block, without the base layer's
    // virtual call on the way.
    cEffect.processReplacing = &VSTPlugin::ReplacingEntry;
    cEffect.process = &VSTPlugin::AccumulatingEntry;
    // Suspension is SPlugin's flag, read at the start of every block (a
    // suspended block leaves every queue as it is); the core runs whenever a
    // block does.
    core.Resume();
}

// ---- MIDI and audio (audio thread) ----

VstInt32 VSTPlugin::processEvents(VstEvents* events)
{
    if (!events || events->numEvents <= 0) return 0;
    // A list claiming more entries than any host sends is read no further
    // than the cap, and reading stops once the queue can take no more.
    VstInt32 const scanned = events->numEvents < kMaxHostEventsPerList ? events->numEvents : kMaxHostEventsPerList;
    // The record declares room for two pointers; the host's list goes on
    // past them, so it is read through the address of its first entry.
    auto const* entries =
        reinterpret_cast<VstEvent* const*>(reinterpret_cast<char const*>(events) + offsetof(VstEvents, events));
    for (VstInt32 i = 0; i < scanned && hostInputQueue.Count() < hostInputQueue.Capacity(); ++i) {
        VstEvent const* event = entries[i];
        // Only MIDI records are 32 bytes long; system exclusive and the rest are skipped unread.
        if (!event || event->type != kVstMidiType) continue;
        hostInputQueue.Push(*reinterpret_cast<VstMidiEvent const*>(event));
    }
    if (!hostInputQueue.Empty()) PostMidi();
    return 0;
}

// What earlier blocks had no room for, the host's events, then the burst, at
// most 256 in all; what does not fit of a burst waits in the core for the next
// block. The host's records wait in the output storage, each at its place in
// the host's order, and travel whole.
void VSTPlugin::midiInProcess(VstInt32 sampleFrames)
{
    int count = 0;
    while (count < kQueueSize && hostInputQueue.Pop(outputStorage[count])) {
        VstMidiEvent const& host = outputStorage[count];
        SMidiEvent& event = blockInput[count];
        event.frame = host.deltaFrames;
        event.tag = static_cast<uint32_t>(count);
        event.size = SMidiEvent::kMaxBytes;
        for (int i = 0; i < SMidiEvent::kMaxBytes; ++i)
            event.bytes[i] = static_cast<uint8_t>(host.midiData[i]);
        ++count;
    }
    blockOutputCount = core.ProcessBlock(blockInput, count, blockOutput, kQueueSize, sampleFrames, BURST_AFTER_INPUT);
    // The rest of a burst keeps the next block on this path.
    if (core.BurstWaiting()) PostMidi();
}

void VSTPlugin::midiPostProcess()
{
    VstInt32 const taken = blockOutputCount;
    blockOutputCount = 0;
    if (taken == 0) return;
    // Every host record is forwarded (all are three bytes, at most 256, and
    // the burst never takes their room), so one moves only behind the
    // carried burst events that lead a block or what an expanded host panic
    // sends before it: later, from the last, each record's own place is free
    // once it is read.
    if (core.LastMovedInput()) {
        for (VstInt32 i = taken; i-- > 0;) {
            uint32_t const tag = blockOutput[i].tag;
            if (tag != SMidiEvent::kBurstTag && tag != static_cast<uint32_t>(i)) outputStorage[i] = outputStorage[tag];
        }
    }
    for (VstInt32 i = 0; i < taken; ++i) {
        VstMidiEvent& slot = outputStorage[i];
        if (blockOutput[i].tag == SMidiEvent::kBurstTag) WriteBurstRecord(slot, blockOutput[i]);
        outputList.events[i] = reinterpret_cast<VstEvent*>(&slot);
    }
    outputList.numEvents = taken;
    outputList.reserved = 0;
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(&outputList));
}

template <bool Accumulate>
void VSTPlugin::CopyAudio(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames <= 0 || !inputs || !outputs) return;
    auto const frames = static_cast<size_t>(sampleFrames);
    if (!Accumulate) return SAudioCopy::ReplaceTwo(inputs[0], outputs[0], inputs[1], outputs[1], frames);
    for (int channel = 0; channel < 2; ++channel) {
        float const* in = inputs[channel];
        float* out = outputs[channel];
        if (in && out) SAudioCopy::Accumulate(in, out, frames);
    }
}

template <bool Accumulate>
void VSTPlugin::ProcessBlock(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (IsSuspended() || sampleFrames < 0) return;
    // Most blocks carry no event and find no burst waiting: they skip the
    // MIDI path (which would find nothing to hand over) and end with the
    // copy, keeping no registers around it.
    if (MidiWaiting()) return ProcessBlockWithMidi<Accumulate>(inputs, outputs, sampleFrames);
    CopyAudio<Accumulate>(inputs, outputs, sampleFrames);
}

template <bool Accumulate>
void VSTPlugin::ProcessBlockWithMidi(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    TakeMidi();
    midiPreProcess();
    midiInProcess(sampleFrames);
    CopyAudio<Accumulate>(inputs, outputs, sampleFrames);
    midiPostProcess();
}

void VSTPlugin::ReplacingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* plugin = FromRecord(effect))
        static_cast<VSTPlugin*>(plugin)->ProcessBlock<false>(inputs, outputs, sampleFrames);
}

void VSTPlugin::AccumulatingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* plugin = FromRecord(effect))
        static_cast<VSTPlugin*>(plugin)->ProcessBlock<true>(inputs, outputs, sampleFrames);
}

void VSTPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    ProcessBlock<false>(inputs, outputs, sampleFrames);
}

void VSTPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    ProcessBlock<true>(inputs, outputs, sampleFrames);
}

void VSTPlugin::setSampleRate(float rate)
{
    if (IsSuspended()) {
        SPlugin::setSampleRate(rate);
        return;
    }
    suspend();
    SPlugin::setSampleRate(rate);
    resume();
}

// ---- Parameters (any thread) ----

float VSTPlugin::getParameter(VstInt32 index) { return core.Parameter(index); }

void VSTPlugin::setParameter(VstInt32 index, float value)
{
    if (core.SetParameter(index, value)) PostMidi();
}

void VSTPlugin::ParameterChanged(int index, bool)
{
    // The send parameter has no button of its own to follow it.
    if (index != SPanicCore::kSendParameter) NotifyEditorIndexed(index);
}

void VSTPlugin::getParameterName(VstInt32 index, char* text)
{
    char const* name = SPanicCore::ParameterName(index);
    std::strcpy(text, name ? name : "empty");
}

void VSTPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    char const* display = core.ParameterDisplay(index);
    std::strcpy(text, display ? display : "empty");
}

void VSTPlugin::getParameterLabel(VstInt32, char* text) { text[0] = 0; }

// ---- Programs and chunks (host's state thread) ----

void VSTPlugin::NotifyEditorAll()
{
    if (Editor() && !IsEditorClosed()) Editor()->postUpdate();
}

void VSTPlugin::NotifyEditorIndexed(VstInt32 index)
{
    if (Editor() && !IsEditorClosed()) Editor()->postUpdateIndexed(index);
}

void VSTPlugin::setProgram(VstInt32 program)
{
    if (program != 0) return;
    curProgram = program;
    NotifyEditorAll();
}

void VSTPlugin::setProgramName(char* name)
{
    core.SetName(name);
    NotifyEditorAll();
}

void VSTPlugin::getProgramName(char* name) { std::strcpy(name, core.Name()); }

bool VSTPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index != 0) return false;
    std::strcpy(text, core.Name());
    return true;
}

VstInt32 VSTPlugin::getChunk(void** data, bool)
{
    *data = programs.Data();
    return VSTPluginProgramBank::kRecordSize;
}

VstInt32 VSTPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    int result = isPreset ? programs.readProgram(data, byteSize, curProgram) : programs.readBank(data, byteSize);
    if (result == 1) setProgram(curProgram);
    return result;
}
