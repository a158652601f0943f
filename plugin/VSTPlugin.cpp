#include "plugin/VSTPlugin.h"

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

bool Overlap(float const* a, float const* b, size_t frames)
{
    auto const first = reinterpret_cast<uintptr_t>(a);
    auto const second = reinterpret_cast<uintptr_t>(b);
    size_t const bytes = frames * sizeof(float);
    return first < second + bytes && second < first + bytes;
}

// Copies in pieces below the size at which the C library switches to the
// processor's string-move instruction, which some processors run many times
// slower when the two buffers are not aligned alike (as separate heap blocks
// often are). Below it, the library's vector copy is the fastest form. The
// pieces go through memmove, which the compiler never turns into an inline
// string move of its own, as it may do with a memcpy of bounded size.
void CopyChannel(float const* in, float* out, VstInt32 frames)
{
    if (in == out) return;
    size_t const bytes = static_cast<size_t>(frames) * sizeof(float);
    if (Overlap(in, out, static_cast<size_t>(frames))) {
        std::memmove(out, in, bytes);
        return;
    }
    constexpr size_t kPiece = 1024;
    auto const* from = reinterpret_cast<unsigned char const*>(in);
    auto* to = reinterpret_cast<unsigned char*>(out);
    for (size_t done = 0; done < bytes; done += kPiece)
        std::memmove(to + done, from + done, bytes - done < kPiece ? bytes - done : kPiece);
}

// Eight samples at a time in the compiler's vector type, whatever loops the
// optimiser would vectorise by itself; without SSE (an i386 build) the
// compiler turns them back into plain float additions. The type may sit at
// any float's address and alias the samples.
typedef float Quad __attribute__((vector_size(16), aligned(alignof(float)), may_alias));

void AddEight(float const* in, float* out)
{
    Quad const* from = reinterpret_cast<Quad const*>(in);
    Quad* to = reinterpret_cast<Quad*>(out);
    to[0] += from[0];
    to[1] += from[1];
}

void AddChannel(float const* in, float* out, VstInt32 frames)
{
    size_t const count = static_cast<size_t>(frames);
    size_t i = 0;
    // Buffers that overlap without being the same keep the one-by-one order.
    if (in == out || !Overlap(in, out, count))
        for (; i + 8 <= count; i += 8)
            AddEight(in + i, out + i);
    for (; i < count; ++i)
        out[i] += in[i];
}

}  // namespace

VSTPlugin::VSTPlugin(audioMasterCallback audioMaster, int& status)
    : SPlugin(audioMaster, status), core(this), programs(core)
{
    static_assert(offsetof(OutputList, events) == offsetof(VstEvents, events),
                  "the output list must read as a VstEvents record");
    for (VstMidiEvent& event : outputStorage)
        event = BlankMidiEvent();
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
    return 0;
}

// The host's events, then the burst, at most 256 in all; the core drops the
// surplus and empties its panic queue. The host's records wait in the output
// storage, each at its place in the host's order, and travel whole.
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
}

void VSTPlugin::midiPostProcess()
{
    VstInt32 taken = 0;
    for (; taken < blockOutputCount; ++taken) {
        SMidiEvent const& event = blockOutput[taken];
        VstMidiEvent& slot = outputStorage[taken];
        if (event.tag == SMidiEvent::kBurstTag) {
            slot = BlankMidiEvent();
            slot.deltaFrames = event.frame;
            for (int i = 0; i < SMidiEvent::kMaxBytes; ++i)
                slot.midiData[i] = static_cast<char>(event.bytes[i]);
        } else if (event.tag != static_cast<uint32_t>(taken)) {
            // The core only ever drops host events and puts the burst after
            // them, so a host record moves to a place before its own, which
            // has already been filled.
            slot = outputStorage[event.tag];
        }
        outputList.events[taken] = reinterpret_cast<VstEvent*>(&slot);
    }
    blockOutputCount = 0;
    if (taken == 0) return;
    outputList.numEvents = taken;
    outputList.reserved = 0;
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(&outputList));
}

template <bool Accumulate>
void VSTPlugin::ProcessBlock(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (IsSuspended() || sampleFrames < 0) return;
    midiPreProcess();
    midiInProcess(sampleFrames);
    if (sampleFrames > 0 && inputs && outputs) {
        for (int channel = 0; channel < 2; ++channel) {
            float const* in = inputs[channel];
            float* out = outputs[channel];
            if (!in || !out) continue;
            if (Accumulate)
                AddChannel(in, out, sampleFrames);
            else
                CopyChannel(in, out, sampleFrames);
        }
    }
    midiPostProcess();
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

void VSTPlugin::setParameter(VstInt32 index, float value) { core.SetParameter(index, value); }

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
