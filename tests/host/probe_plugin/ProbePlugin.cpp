// A minimal plug-in for testing the host itself. The host's product string
// picks a fault to show: "refuse" (entry returns null), "corrupt" (one
// wrong output sample), "overrun" (writes one frame past the block).
// Otherwise it passes audio through and echoes the MIDI it receives, followed
// by one system exclusive event.
#include <cstring>
#include <string>
#include <thread>

#include "vst/VstTypes.h"

namespace {

// Creates a Probe for the host and stores its address in the effect's object field, where the
// callbacks find it again through Of(). The dispatcher copies incoming MIDI into the Probe; the
// next process call handles the audio, sends the copies back in one list and empties the store.
// The product string is read once at entry. The Probe lives until the host dispatches effClose.
constexpr int kMaxEvents = 64;
char kChunk[] = "probe";

struct Probe {
    AEffect effect{};
    audioMasterCallback master = nullptr;
    std::string product;
    VstMidiEvent events[kMaxEvents]{};
    int eventCount = 0;
    VstMidiSysexEvent sysex{};
};

Probe* Of(AEffect* effect) { return static_cast<Probe*>(effect->object); }

void Store(Probe* probe, VstEvents const* list)
{
    // Events past the 64th are dropped until Echo() has emptied the store, and other event types
    // are skipped.
    for (int i = 0; i < list->numEvents && probe->eventCount < kMaxEvents; ++i) {
        if (list->events[i]->type == kVstMidiType) {
            std::memcpy(&probe->events[probe->eventCount++], list->events[i], sizeof(VstMidiEvent));
        }
    }
}

VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float)
{
    Probe* probe = Of(effect);
    switch (opcode) {
    case effClose:
        // The AEffect is a member of the Probe, so the host's pointer to it ends here too and
        // effClose has to be the last call.
        delete probe;
        return 1;
    case effMainsChanged:
        if (value != 0) probe->master(effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
        return 0;
    case effProcessEvents:
        Store(probe, static_cast<VstEvents const*>(ptr));
        return 1;
    case effGetChunk:
        *static_cast<void**>(ptr) = kChunk;
        // The length of the text without its closing zero. The host gets a pointer to the static
        // array, not a copy of its own.
        return 5;
    case effSetChunk:
        return value;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(ptr), "Probe");
        return 1;
    default:
        return 0;
    }
}

void Echo(Probe* probe)
{
    if (probe->eventCount == 0) return;
    // Laid out like VstEvents, but with room for all 64 stored events and the system exclusive one
    // after them.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kMaxEvents + 1];
    } list{};
    for (int i = 0; i < probe->eventCount; ++i) {
        list.events[i] = reinterpret_cast<VstEvent*>(&probe->events[i]);
    }
    probe->sysex.type = kVstSysExType;
    list.events[probe->eventCount] = reinterpret_cast<VstEvent*>(&probe->sysex);
    list.numEvents = probe->eventCount + 1;
    probe->master(&probe->effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
    // Each stored event is echoed once; a block without new MIDI sends nothing.
    probe->eventCount = 0;
}

void ProcessReplacing(AEffect* effect, float** in, float** out, VstInt32 frames)
{
    Probe* probe = Of(effect);
    for (int c = 0; c < 2; ++c)
        std::memcpy(out[c], in[c], sizeof(float) * static_cast<size_t>(frames));
    if (probe->product == "corrupt" && frames > 5) out[1][5] += 1.0f;
    if (probe->product == "overrun") out[0][frames] = 0.0f;
    Echo(probe);
}

// Adds to what the output already holds, where ProcessReplacing() overwrites it, and does not look
// at the product string.
void Process(AEffect* effect, float** in, float** out, VstInt32 frames)
{
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i)
            out[c][i] += in[c][i];
    }
    Echo(Of(effect));
}

// Announces automation from another thread, as an editor would.
void SetParameter(AEffect* effect, VstInt32 index, float value)
{
    std::thread([effect, index, value] {
        // Joining here means the host's callback has returned before SetParameter() does, so the
        // effect is still there while the thread uses it.
        Of(effect)->master(effect, audioMasterAutomate, index, 0, nullptr, value);
    }).join();
}

float GetParameter(AEffect*, VstInt32) { return 0.0f; }

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master)
{
    // No effect exists yet, so the host is called with a null one and must cope with that.
    if (master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    char product[128] = {};
    master(nullptr, audioMasterGetProductString, 0, 0, product, 0.0f);
    if (std::string(product) == "refuse") return nullptr;
    Probe* probe = new Probe;
    probe->master = master;
    probe->product = product;
    AEffect& e = probe->effect;
    e.magic = kEffectMagic;
    e.dispatcher = Dispatch;
    e.process = Process;
    e.processReplacing = ProcessReplacing;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.numPrograms = 1;
    e.numParams = 1;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    e.object = probe;
    e.uniqueID = FourCharCode('P', 'r', 'o', 'b');
    e.version = 7;
    // Asked with the record but before the host could set its user field.
    master(&e, audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f);
    return &e;
}
