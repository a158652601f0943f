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

// The C library copies blocks from about 2 KiB on with the processor's
// string-move instruction, which some processors run up to twenty times
// slower when the output starts less than 64 bytes away from a 4 KiB
// multiple of the input (as two separate heap blocks often do), and a
// little slower just below one. Those blocks go in pieces below the
// instruction's size, through the library's vector copy. Every other block,
// and buffers that overlap, go to the library's memmove in one call, which
// is the fastest form there (the string move included).
constexpr size_t kStringMoveFrom = 2048;
constexpr uintptr_t kNearPage = 64;
constexpr size_t kPiece = 1984;  // below the smallest threshold, a multiple of 64

void CopyInPieces(unsigned char const* from, unsigned char* to, size_t bytes)
{
    // Equal pieces, so that no call is left with a short tail.
    size_t const count = (bytes + kPiece - 1) / kPiece;
    size_t const piece = ((bytes + count - 1) / count + 63) / 64 * 64;
    for (size_t done = 0; done < bytes; done += piece)
        std::memmove(to + done, from + done, bytes - done < piece ? bytes - done : piece);
}

// memmove, not memcpy: the compiler never expands it inline into a string
// move of its own, as it may do with a memcpy whose size it can bound.
inline void CopyChannel(float const* in, float* out, size_t frames)
{
    if (in == out) return;
    size_t const bytes = frames * sizeof(float);
    auto const* from = reinterpret_cast<unsigned char const*>(in);
    auto* to = reinterpret_cast<unsigned char*>(out);
    uintptr_t const distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    bool const overlapping = distance < bytes || -distance < bytes;
    uintptr_t const inPage = distance % 4096;
    bool const nearPage = inPage != 0 && (inPage < kNearPage || inPage > 4096 - kNearPage);
    if (bytes < kStringMoveFrom || overlapping || !nearPage)
        std::memmove(to, from, bytes);
    else
        CopyInPieces(from, to, bytes);
}

bool Overlap(float const* a, float const* b, size_t frames)
{
    auto const first = reinterpret_cast<uintptr_t>(a);
    auto const second = reinterpret_cast<uintptr_t>(b);
    size_t const bytes = frames * sizeof(float);
    return first < second + bytes && second < first + bytes;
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
    // Eight at a time gives the one-by-one result (each sum taking the input
    // as the earlier sums left it) unless the output starts less than eight
    // samples after the input: then a sum would need one of its own eight.
    auto const from = reinterpret_cast<uintptr_t>(in);
    auto const to = reinterpret_cast<uintptr_t>(out);
    if (to <= from || to - from >= 8 * sizeof(float) || !Overlap(in, out, count))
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
            WriteBurstRecord(slot, event);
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
    // Most blocks carry no event and find no burst waiting: they skip the
    // MIDI path (which would find nothing to hand over).
    bool const midi = !hostInputQueue.Empty() || core.BurstWaiting();
    if (midi) {
        midiPreProcess();
        midiInProcess(sampleFrames);
    }
    if (sampleFrames > 0 && inputs && outputs) {
        for (int channel = 0; channel < 2; ++channel) {
            float const* in = inputs[channel];
            float* out = outputs[channel];
            if (!in || !out) continue;
            if (Accumulate)
                AddChannel(in, out, sampleFrames);
            else
                CopyChannel(in, out, static_cast<size_t>(sampleFrames));
        }
    }
    if (midi) midiPostProcess();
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
