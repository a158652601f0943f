// A plug-in hosted the way offline LV2 hosts do it: URID map, options with
// the block length and sample rate, a worker run in the calling thread (a
// freewheeling host's choice), state restored from values or from the
// plug-in's default state, a log. Every port is connected to a buffer of its
// own, except a MIDI input the caller may point at another plug-in's output.
// One thread calls everything here.
#pragma once

#include "host/lv2/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vqsynth {

// One property handed to the plug-in's state restore (a sound font's path).
struct StateValue {
    std::string key;  // property URI
    std::string type;  // atom type URI: atom#Path, atom#String
    std::string value;
};

// What every plug-in in one process shares: the lilv world and the URID map.
class SynthWorld {
public:
    SynthWorld();
    ~SynthWorld();
    SynthWorld(SynthWorld const&) = delete;
    SynthWorld& operator=(SynthWorld const&) = delete;

    LilvWorld* World() const { return world; }
    vqhost::Lv2UridMap& Urids() { return urids; }
    LV2_URID Map(char const* uri) { return urids.Map(uri); }

private:
    LilvWorld* world;
    vqhost::Lv2UridMap urids;
};

class HostedPlugin {
public:
    static constexpr uint32_t kAtomCapacity = 65536;

    // Null with a message in error when the plug-in is not in LV2_PATH,
    // needs a feature not offered here or does not instantiate.
    static std::unique_ptr<HostedPlugin> Load(SynthWorld& world, std::string const& uri, double rate,
                                              uint32_t blockLength, bool verbose, std::string& error);
    ~HostedPlugin();
    HostedPlugin(HostedPlugin const&) = delete;
    HostedPlugin& operator=(HostedPlugin const&) = delete;

    std::string const& Uri() const { return uri; }
    // False when the plug-in has no control input of that symbol.
    bool SetControl(std::string const& symbol, float value);
    bool HasControl(std::string const& symbol) const;
    // Through the plug-in's state interface; false with a message when it
    // has none or refuses.
    bool Restore(std::vector<StateValue> const& values, std::string& error);

    // The MIDI input's buffer (written by the caller before Run) and the
    // first atom output's (read after Run); null when there is none.
    LV2_Atom_Sequence* MidiInput() { return midiIn; }
    LV2_Atom_Sequence const* MidiOutput() const { return midiOut; }
    // Points the MIDI input at a sequence owned elsewhere (null: its own).
    void ConnectMidiInput(LV2_Atom_Sequence const* sequence);
    void ClearMidiInput();

    size_t AudioOutputCount() const { return audioOuts.size(); }
    float const* AudioOutput(size_t channel) const { return audioOuts[channel]->data(); }

    void Activate();
    // One block: atom outputs made empty with their capacity, run, worker
    // replies handed back, end of run told.
    void Run(uint32_t frames);

private:
    struct Port {
        uint32_t index = 0;
        std::string symbol;
        bool input = false;
        enum Kind { Control, Audio, Atom, Other } kind = Other;
        float value = 0.0f;
        std::vector<float> audio;
        std::vector<uint64_t> atom;  // 8-byte aligned
    };
    struct WorkItem {
        std::vector<uint8_t> data;
    };

    HostedPlugin() = default;
    bool ConnectPorts(std::string& error);
    void FindWorker();
    void DoQueuedWork();
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, void const* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, void const* data);
    static int Printf(LV2_Log_Handle handle, LV2_URID type, char const* format, ...);
    static int VPrintf(LV2_Log_Handle handle, LV2_URID type, char const* format, va_list args);

    SynthWorld* world = nullptr;
    LilvPlugin const* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string uri;
    bool verbose = false;
    bool active = false;
    uint32_t blockLength = 0;
    std::vector<Port> ports;
    std::vector<std::vector<float>*> audioOuts;
    LV2_Atom_Sequence* midiIn = nullptr;
    int midiInPort = -1;
    LV2_Atom_Sequence const* midiOut = nullptr;

    // Features; their addresses are kept by the plug-in.
    float sampleRate = 0.0f;
    int32_t minBlock = 0;
    int32_t maxBlock = 0;
    int32_t sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Worker_Schedule schedule{};
    LV2_Log_Log log{};
    LV2_State_Map_Path mapPath{};
    LV2_State_Free_Path freePath{};
    std::vector<LV2_Feature> featureList;
    std::vector<LV2_Feature const*> features;

    LV2_Worker_Interface const* worker = nullptr;
    std::vector<WorkItem> pendingWork;  // asked for, done when the block ends
    std::vector<WorkItem> replies;
};

}  // namespace vqsynth
