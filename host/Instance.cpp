/*
 * Drives one plug-in through its AEffect record: creation, requests, parameters, events and audio.
 * Requests go through Dispatch, which can also trace them; parameter and audio calls use the
 * record's own function pointers and leave no dispatch trace. effect_ decides whether anything
 * happens: it is null after a refusal or Close, and the calls then do nothing or return zero or
 * empty results. Chunks and rectangles are copied out of plug-in memory, so they stay usable after
 * the plug-in changes or frees its own.
 */
#include "host/Instance.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <utility>

#include "host/OpcodeNames.h"
#include "host/PluginLibrary.h"

namespace vqhost {
namespace {

constexpr size_t kStringBufferSize = 256;

}  // namespace

// The Host must exist before the entry runs, because the plug-in may call back while it is being
// created.
Instance::Instance(PluginLibrary& library, HostOptions options) : host_(new Host(std::move(options)))
{
    effect_ = library.CreateInstance(*host_);
}

// The body runs before host_ is destroyed, so callbacks made during effClose still reach a live
// Host.
Instance::~Instance() { Close(); }

void Instance::Close()
{
    if (effect_ == nullptr) {
        return;
    }
    Dispatch(effClose);
    // The plug-in freed the record in answer.
    effect_ = nullptr;
}

intptr_t Instance::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (effect_ == nullptr) {
        return 0;
    }
    intptr_t const result = effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    // After effClose the record is already freed, so the trace may use the arguments and the Host
    // but must not read through effect_.
    if (host_->Options().trace) {
        TraceDispatch(opcode, index, value, ptr, opt, result);
    }
    return result;
}

void Instance::TraceDispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt, intptr_t result) const
{
    FILE* out = host_->Options().traceOut;
    std::fprintf(out,
                 "vqhost: dispatch %s (%" PRId32 ") index %" PRId32 " value %" PRIdPTR " ptr 0x%" PRIxPTR
                 " opt %g -> %" PRIdPTR "\n",
                 EffectOpcodeName(opcode), opcode, index, value, reinterpret_cast<uintptr_t>(ptr),
                 static_cast<double>(opt), result);
    std::fflush(out);
}

intptr_t Instance::Open() { return Dispatch(effOpen); }

void Instance::SetSampleRate(float rate)
{
    // The Host learns the new rate first, so a plug-in that asks for it while handling the request
    // gets the new value. SetBlockSize keeps the same order.
    host_->SetSampleRate(rate);
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void Instance::SetBlockSize(int32_t frames)
{
    host_->SetBlockSize(frames);
    Dispatch(effSetBlockSize, 0, frames);
}

void Instance::Resume() { Dispatch(effMainsChanged, 0, 1); }

void Instance::Suspend() { Dispatch(effMainsChanged, 0, 0); }

std::string Instance::GetString(int32_t opcode, int32_t index)
{
    // Zeroed, so a request the plug-in leaves unanswered gives an empty string. The answer number
    // is ignored.
    char buffer[kStringBufferSize] = {};
    Dispatch(opcode, index, 0, buffer);
    // A plug-in that fills the whole buffer still gets a terminated string.
    buffer[kStringBufferSize - 1] = '\0';
    return buffer;
}

intptr_t Instance::CanDo(std::string const& text)
{
    // The request takes a non-const pointer; with a copy, a plug-in that writes to the text cannot
    // change the caller's string.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return Dispatch(effCanDo, 0, 0, copy.data());
}

bool Instance::GetEditorRect(ERect& rect)
{
    ERect* pointer = nullptr;
    // The plug-in stores the address of its own rectangle in pointer. A nonzero answer with no
    // address still counts as none, and rect is left untouched on failure.
    if (Dispatch(effEditGetRect, 0, 0, &pointer) == 0 || pointer == nullptr) {
        return false;
    }
    rect = *pointer;
    return true;
}

std::vector<uint8_t> Instance::GetChunk(bool preset)
{
    void* data = nullptr;
    intptr_t const size = Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    // The size is the plug-in's answer, so zero and negative values are turned away before it
    // serves as a length.
    if (size <= 0 || data == nullptr) {
        return {};
    }
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Instance::SetChunk(std::vector<uint8_t> const& data, bool preset)
{
    // A copy, so that the plug-in may keep or change the block it is given.
    std::vector<uint8_t> copy(data);
    // An empty block is sent as size 0 with a null pointer.
    return Dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

void Instance::SetParameter(int32_t index, float value)
{
    if (effect_ != nullptr) {
        effect_->setParameter(effect_, index, value);
    }
}

float Instance::GetParameter(int32_t index)
{
    return effect_ != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

intptr_t Instance::ProcessEvents(std::vector<VstMidiEvent> const& events)
{
    // The pointers below refer into this vector, so it must not grow after they are taken and must
    // live until the dispatch returns.
    std::vector<VstMidiEvent> copies(events);
    std::vector<VstEvent*> pointers;
    pointers.reserve(copies.size());
    for (VstMidiEvent& event : copies) {
        pointers.push_back(reinterpret_cast<VstEvent*>(&event));
    }
    return ProcessEventList(pointers);
}

intptr_t Instance::ProcessEventList(std::vector<VstEvent*> const& events)
{
    // The header is followed by as many pointers as there are events.
    size_t const pointerBytes = events.size() * sizeof(VstEvent*);
    // Never smaller than the declared struct, even for an empty list. With 8-byte pointers, five
    // events need 40 bytes from the start of the events array.
    std::vector<unsigned char> storage(std::max(sizeof(VstEvents), offsetof(VstEvents, events) + pointerBytes));
    VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    list->reserved = 0;
    if (pointerBytes > 0) {
        std::memcpy(storage.data() + offsetof(VstEvents, events), events.data(), pointerBytes);
    }
    return Dispatch(effProcessEvents, 0, 0, list);
}

void Instance::ProcessReplacing(float** inputs, float** outputs, int32_t frames)
{
    // The record may lack this function; the output buffers then keep what they held.
    if (effect_ != nullptr && effect_->processReplacing != nullptr) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
}

void Instance::Process(float** inputs, float** outputs, int32_t frames)
{
    if (effect_ != nullptr && effect_->process != nullptr) {
        effect_->process(effect_, inputs, outputs, frames);
    }
}

}  // namespace vqhost
