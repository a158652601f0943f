#include "plugin/VSTPlugin.h"

#include "editor/SPluginEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

char const* const kParameterNames[] = {
    "OP: All Notes Off",
    "OP: All Sounds Off",
    "OP: Pitchbend Reset",
    "AC: Send Data",
};
constexpr VstInt32 kParameterCount = 4;
constexpr VstInt32 kSendParameter = 3;

bool IsParameter(VstInt32 index) { return index >= 0 && index < kParameterCount; }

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

VSTPlugin::VSTPlugin(audioMasterCallback audioMaster, int& status) : SPlugin(audioMaster, status)
{
    static_assert(offsetof(OutputList, events) == offsetof(VstEvents, events),
                  "the output list must read as a VstEvents record");
    for (VstMidiEvent& event : outputStorage)
        event = BlankMidiEvent();
}

// ---- MIDI and audio (audio thread) ----

VstInt32 VSTPlugin::processEvents(VstEvents* events)
{
    if (!events || events->numEvents <= 0) return 0;
    // A list claiming more entries than any host sends is read no further
    // than the cap, and reading stops once the queue can take no more.
    VstInt32 const scanned = events->numEvents < kMaxHostEventsPerList ? events->numEvents : kMaxHostEventsPerList;
    for (VstInt32 i = 0; i < scanned && hostInputQueue.Count() < hostInputQueue.Capacity(); ++i) {
        VstEvent const* event = events->events[i];
        // Only MIDI records are 32 bytes long; system exclusive and the rest are skipped unread.
        if (!event || event->type != kVstMidiType) continue;
        hostInputQueue.Push(*reinterpret_cast<VstMidiEvent const*>(event));
    }
    return 0;
}

void VSTPlugin::midiInProcess()
{
    VstMidiEvent event;
    while (hostInputQueue.Pop(event))
        outputQueue.Push(event);
    while (panicQueue.Pop(event))
        outputQueue.Push(event);
}

void VSTPlugin::midiPostProcess()
{
    VstInt32 taken = 0;
    while (taken < kQueueSize && outputQueue.Pop(outputStorage[taken])) {
        outputList.events[taken] = reinterpret_cast<VstEvent*>(&outputStorage[taken]);
        ++taken;
    }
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
    midiInProcess();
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

int VSTPlugin::RecordByte(VstInt32 index)
{
    static constexpr int kBytes[kParameterCount] = {
        VSTPluginProgramBank::kNotesByte,
        VSTPluginProgramBank::kSoundsByte,
        VSTPluginProgramBank::kPitchByte,
        VSTPluginProgramBank::kSendByte,
    };
    return kBytes[index];
}

float VSTPlugin::getParameter(VstInt32 index)
{
    if (!IsParameter(index)) return 0.0f;
    return programs.Byte(RecordByte(index)) ? 1.0f : 0.0f;
}

void VSTPlugin::setParameter(VstInt32 index, float value)
{
    // The negated test also refuses NaN.
    if (!IsParameter(index) || !(value >= 0.0f && value <= 1.0f)) return;
    bool const on = value > 0.5f;
    // Any non-zero byte is on, whatever a loaded chunk put there. The
    // exchange only happens on a real change, so two threads switching the
    // send parameter on at once fire one burst between them.
    if (!programs.ChangeState(RecordByte(index), on)) return;
    if (index != kSendParameter)
        NotifyEditorIndexed(index);
    else if (on)
        MakeBurst();
}

void VSTPlugin::MakeBurst()
{
    bool const notes = programs.Byte(VSTPluginProgramBank::kNotesByte) != 0;
    bool const sounds = programs.Byte(VSTPluginProgramBank::kSoundsByte) != 0;
    bool const pitch = programs.Byte(VSTPluginProgramBank::kPitchByte) != 0;
    struct Message {
        bool wanted;
        unsigned char status, data1, data2;
    };
    Message const messages[] = {
        {notes, 0xB0, 0x7B, 0x00},  // All Notes Off
        {sounds, 0xB0, 0x78, 0x00},  // All Sounds Off
        {pitch, 0xE0, 0x00, 0x40},  // pitch bend to the centre
    };
    VstMidiEvent burst[kMaxBurst];
    int count = 0;
    for (Message const& message : messages) {
        if (!message.wanted) continue;
        for (int channel = 0; channel < kBurstChannels; ++channel) {
            VstMidiEvent& event = burst[count++];
            event = BlankMidiEvent();
            event.midiData[0] = static_cast<char>(message.status + channel);
            event.midiData[1] = static_cast<char>(message.data1);
            event.midiData[2] = static_cast<char>(message.data2);
        }
    }
    // One unit, so that a block never carries half a burst; a full queue
    // keeps the leading events that fit and drops the rest silently.
    panicQueue.PushGroup(burst, count);
}

void VSTPlugin::getParameterName(VstInt32 index, char* text)
{
    std::strcpy(text, IsParameter(index) ? kParameterNames[index] : "empty");
}

void VSTPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    if (!IsParameter(index))
        std::strcpy(text, "empty");
    else
        std::strcpy(text, getParameter(index) > 0.5f ? "On" : "Off");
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
    programs.SetName(name);
    NotifyEditorAll();
}

void VSTPlugin::getProgramName(char* name) { std::strcpy(name, programs.Name()); }

bool VSTPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index != 0) return false;
    std::strcpy(text, programs.Name());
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
