/*
 * Answers a plug-in's callbacks from the host's options and state, and keeps a record of each for
 * later inspection. AudioMaster finds the Host and passes the call to Answer, which takes the
 * lock, lets AnswerLocked choose the result, traces it if asked and stores the record. One mutex
 * guards the state and all the records, so callbacks, setters and snapshot readers may run on
 * different threads. Readers get copies, which later callbacks do not change.
 */
#include "host/Host.h"

#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <utility>

#include "host/OpcodeNames.h"

namespace vqhost {
namespace {

// The host whose entry call is under way; see PluginLibrary::CreateInstance.
std::atomic<Host*> gCreating{nullptr};

// Longest request text read from the plug-in.
constexpr size_t kMaxRequestText = 256;

// These are the requests for which AnswerLocked may fill record.text; Trace prints the text for
// them alone.
bool IsStringAnswer(int32_t opcode)
{
    return opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString ||
        opcode == audioMasterGetDirectory || opcode == audioMasterCanDo;
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)) {}

// Any thread: whichever the plug-in calls from.
VstIntPtr Host::AudioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    Host* host = nullptr;
    // The user field is cast unchecked, so it must be null or point to a live Host.
    if (effect != nullptr && effect->user != nullptr) {
        host = static_cast<Host*>(effect->user);
    } else {
        host = gCreating.load();
    }
    // Neither route led to a host, so the call is answered 0 and leaves no record.
    if (host == nullptr) {
        return 0;
    }
    return host->Answer(effect, opcode, index, value, ptr, opt);
}

// Must be paired with EndCreation: until then, a callback from any effect without a user pointer
// is credited to this host.
void Host::BeginCreation(Host* host) { gCreating.store(host); }

void Host::EndCreation() { gCreating.store(nullptr); }

VstIntPtr Host::Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Held for the whole answer and not recursive, so nothing called from here may use the public
    // methods that lock, such as Block(); the helpers read the fields directly.
    std::lock_guard<std::mutex> lock(mutex_);
    CallbackRecord record;
    record.opcode = opcode;
    record.index = index;
    record.value = value;
    record.opt = opt;
    // Comes before the trace and the push because it fills record.text, which both need.
    VstIntPtr const result = AnswerLocked(effect, record, ptr);
    if (options_.trace) {
        Trace(record, ptr, result);
    }
    callbacks_.push_back(std::move(record));
    return result;
}

VstIntPtr Host::AnswerLocked(AEffect* effect, CallbackRecord& record, void* ptr)
{
    switch (record.opcode) {
    case audioMasterAutomate:
        // For this opcode the new parameter value arrives in opt, not in value.
        automations_.push_back({record.index, record.opt, block_});
        return 0;
    case audioMasterVersion:
        return options_.vstVersion;
    case audioMasterCurrentId:
        return effect != nullptr ? effect->uniqueID : 0;
    case audioMasterWantMidi:
        return 1;
    case audioMasterProcessEvents:
        ReceiveEvents(ptr);
        return 1;
    case audioMasterSizeWindow:
        // The option can be negative: with -1 the canDo request gets -1, but this call gets 0.
        return options_.canDoSizeWindow > 0 ? 1 : 0;
    case audioMasterGetSampleRate:
        // The cast drops any fraction: 44100.5 is answered as 44100.
        return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize:
        return blockSize_;
    case audioMasterGetVendorString:
        return AnswerText(record, options_.vendor, ptr);
    case audioMasterGetProductString:
        return AnswerText(record, options_.product, ptr);
    case audioMasterGetVendorVersion:
        return options_.vendorVersion;
    case audioMasterCanDo:
        return AnswerCanDo(record, ptr);
    case audioMasterGetDirectory:
        return AnswerDirectory(record);
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return 1;
    // Unlisted opcodes get 0, but Answer still records them.
    default:
        return 0;
    }
}

VstIntPtr Host::AnswerCanDo(CallbackRecord& record, void const* ptr) const
{
    if (ptr == nullptr) {
        return 0;
    }
    char const* text = static_cast<char const*>(ptr);
    // Reads at most 256 characters, so a request without a terminator cannot run on; a longer one
    // is cut and compared in its cut form.
    record.text.assign(text, strnlen(text, kMaxRequestText));
    if (record.text == "sizeWindow") {
        return options_.canDoSizeWindow;
    }
    static char const* const kSupported[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                             "receiveVstMidiEvent"};
    for (char const* supported : kSupported) {
        if (record.text == supported) {
            return 1;
        }
    }
    return 0;
}

VstIntPtr Host::AnswerText(CallbackRecord& record, std::string const& text, void* ptr) const
{
    // Recorded before the null check, so the trace shows the text even when there was no buffer to
    // fill.
    record.text = text.substr(0, kMaxHostStringLength);
    if (ptr == nullptr) {
        return 0;
    }
    // Copies the terminator too: a 200-character vendor is cut to 127, and 128 bytes are written.
    // The plug-in's buffer must have room for that.
    std::memcpy(ptr, record.text.c_str(), record.text.size() + 1);
    return 1;
}

VstIntPtr Host::AnswerDirectory(CallbackRecord& record) const
{
    if (options_.directory.empty()) {
        return 0;
    }
    record.text = options_.directory;
    // options_ is const, so the text stays where it is for the host's life.
    return reinterpret_cast<VstIntPtr>(options_.directory.c_str());
}

void Host::ReceiveEvents(void const* ptr)
{
    // Counts calls, not events, so a null or empty list adds one as well.
    ++processEventsCalls_;
    VstEvents const* list = static_cast<VstEvents const*>(ptr);
    if (list == nullptr) {
        return;
    }
    // The record declares two entries; a list goes on past them, so it is
    // read through the address of its first entry.
    auto const* entries =
        reinterpret_cast<VstEvent* const*>(reinterpret_cast<char const*>(list) + offsetof(VstEvents, events));
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
        VstEvent const* event = entries[i];
        // Null entries are counted together with the events of other types.
        if (event == nullptr || event->type != kVstMidiType) {
            ++otherEvents_;
            continue;
        }
        // Only type 1 records are known to be 32 bytes long.
        ReceivedEvent received;
        received.block = block_;
        // Copied by value, so the record does not depend on the plug-in's memory after the call.
        std::memcpy(&received.event, event, sizeof(VstMidiEvent));
        received_.push_back(received);
    }
}

void Host::Trace(CallbackRecord const& record, void const* ptr, VstIntPtr result) const
{
    std::fprintf(options_.traceOut,
                 "vqhost: callback %s (%" PRId32 ") index %" PRId32 " value %" PRIdPTR " ptr 0x%" PRIxPTR " opt %g",
                 AudioMasterOpcodeName(record.opcode), record.opcode, record.index, record.value,
                 reinterpret_cast<uintptr_t>(ptr), static_cast<double>(record.opt));
    // A directory request answered 0 still prints its text, as an empty pair of quotes.
    if (IsStringAnswer(record.opcode)) {
        std::fprintf(options_.traceOut, " text \"%s\"", record.text.c_str());
    }
    std::fprintf(options_.traceOut, " -> %" PRIdPTR "\n", result);
    // Flushed on each call, so the line is already out if the plug-in crashes next.
    std::fflush(options_.traceOut);
}

void Host::SetBlock(int block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stamped on events and automations that arrive from now on; earlier records keep their
    // number.
    block_ = block;
}

int Host::Block() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block_;
}

void Host::SetSampleRate(float rate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Changes only what the host answers; the plug-in is not told from here.
    sampleRate_ = rate;
}

void Host::SetBlockSize(int32_t frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blockSize_ = frames;
}

std::vector<CallbackRecord> Host::Callbacks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_;
}

int Host::CountCallbacks(int32_t opcode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (CallbackRecord const& record : callbacks_) {
        count += record.opcode == opcode ? 1 : 0;
    }
    return count;
}

std::vector<ReceivedEvent> Host::ReceivedMidi() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<ReceivedEvent> Host::ReceivedMidiInBlock(int block) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ReceivedEvent> events;
    for (ReceivedEvent const& event : received_) {
        if (event.block == block) {
            events.push_back(event);
        }
    }
    return events;
}

std::vector<ReceivedEvent> Host::ReceivedMidiFrom(size_t first) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Also keeps the iterator below within the vector. With five events, first 3 gives the last
    // two, and first 5 gives none.
    if (first >= received_.size()) return {};
    return std::vector<ReceivedEvent>(received_.begin() + static_cast<std::ptrdiff_t>(first), received_.end());
}

std::vector<AutomationRecord> Host::AutomationsFrom(size_t first) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A caller that is up to date passes the current count and gets an empty list.
    if (first >= automations_.size()) return {};
    return std::vector<AutomationRecord>(automations_.begin() + static_cast<std::ptrdiff_t>(first), automations_.end());
}

int Host::OtherEventCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return otherEvents_;
}

int Host::ProcessEventsCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return processEventsCalls_;
}

std::vector<AutomationRecord> Host::Automations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return automations_;
}

void Host::ClearRecords()
{
    // Block number, sample rate and block size stay. Positions kept for ReceivedMidiFrom or
    // AutomationsFrom must restart at 0, or new records before them are skipped.
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.clear();
    received_.clear();
    otherEvents_ = 0;
    processEventsCalls_ = 0;
    automations_.clear();
}

}  // namespace vqhost
