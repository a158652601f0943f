// The LV2 side of the host tool, through lilv: a plug-in found from a bundle
// folder or a plug-in URI, one instance of it with its ports connected to
// buffers of its own, its state and its X11 UI's binary. Shared by the host
// tool and the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace vqhost {

// Whether what the command line names is an LV2 plug-in: a URI, or a folder
// (a bundle).
bool IsLv2Name(std::string const& given);

// One event of an atom sequence.
struct Lv2Event {
    int64_t frame = 0;
    uint32_t type = 0;
    std::vector<uint8_t> body;
};

// The URID map a host hands every plug-in and UI; any thread.
class Lv2UridMap {
public:
    Lv2UridMap();
    LV2_URID Map(char const* uri);
    char const* Unmap(LV2_URID urid);
    LV2_URID_Map* MapFeature() { return &map; }
    LV2_URID_Unmap* UnmapFeature() { return &unmap; }

private:
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
};

class Lv2Instance {
public:
    static constexpr uint32_t kAtomCapacity = 65536;

    // A bundle folder (loaded alone) or a plug-in URI (found in LV2_PATH).
    // Null with a message in error when there is no such plug-in or it does
    // not instantiate.
    static std::unique_ptr<Lv2Instance> Open(std::string const& given, double rate, std::string& error);
    ~Lv2Instance();

    Lv2Instance(Lv2Instance const&) = delete;
    Lv2Instance& operator=(Lv2Instance const&) = delete;

    LilvWorld* World() const { return world; }
    LilvPlugin const* Plugin() const { return plugin; }
    LilvInstance* Instance() const { return instance; }
    Lv2UridMap& Urids() { return urids; }
    LV2_URID Map(char const* uri) { return urids.Map(uri); }
    std::string Uri() const;

    // Port indices by role (-1: none).
    int AudioIn(int channel) const { return audioIn[channel]; }
    int AudioOut(int channel) const { return audioOut[channel]; }
    int EventIn() const { return eventIn; }
    int EventOut() const { return eventOut; }
    // The control input ports in index order: the plug-in's "parameters".
    std::vector<uint32_t> const& ControlPorts() const { return controls; }

    // Control values the next Run hands over; index counts control inputs.
    void SetControl(size_t index, float value);
    float Control(size_t index) const;
    // By port index, for the UI's writes.
    bool SetControlPort(uint32_t port, float value);

    void Activate();
    void Deactivate();

    // One block. in and out may be the same buffers (in-place). The output
    // sequence's events come back in order.
    std::vector<Lv2Event> Run(std::vector<Lv2Event> const& input, float* const* in, float* const* out, uint32_t frames);
    // The same with the event input given as raw bytes, as a host might
    // get it wrong (null: the port is connected to nothing).
    std::vector<Lv2Event> RunRaw(void* eventInput, float* const* in, float* const* out, uint32_t frames);
    // The room the event output offers a block (the size its atom carries
    // into run), as a host with a smaller buffer gives; at most kAtomCapacity.
    void SetOutputRoom(uint32_t bytes) { outputRoom = bytes; }

    // The state extension: every property stored by save, and restore from
    // one property. Status codes as the plug-in returned them.
    struct Property {
        uint32_t key;
        uint32_t type;
        uint32_t flags;
        std::vector<uint8_t> value;
    };
    bool HasState() const { return state != nullptr; }
    LV2_State_Status Save(std::vector<Property>& properties);
    LV2_State_Status Restore(std::vector<Property> const& properties);

    // The plug-in's X11 UI: its URI and binary path (empty when it has none).
    std::string UiUri() const { return uiUri; }
    std::string UiBinary() const { return uiBinary; }
    std::string BundlePath() const { return bundlePath; }

private:
    Lv2Instance() = default;
    bool Setup(double rate, std::string& error);
    std::vector<Lv2Event> ReadOutput();

    LilvWorld* world = nullptr;
    LilvPlugin const* plugin = nullptr;
    LilvInstance* instance = nullptr;
    LV2_State_Interface const* state = nullptr;
    Lv2UridMap urids;
    int audioIn[2] = {-1, -1};
    int audioOut[2] = {-1, -1};
    int eventIn = -1;
    int eventOut = -1;
    std::vector<uint32_t> controls;
    std::vector<float> controlValues;
    std::vector<uint64_t> inputBuffer;  // 8-byte aligned atoms
    std::vector<uint64_t> outputBuffer;
    uint32_t outputRoom = kAtomCapacity;
    std::vector<float> spareAudio;
    bool active = false;
    std::string uiUri;
    std::string uiBinary;
    std::string bundlePath;
};

// Builds an atom sequence of events into buffer (capacity bytes); false when
// it does not fit.
bool WriteSequence(std::vector<Lv2Event> const& events, LV2_URID sequenceType, void* buffer, uint32_t capacity);

}  // namespace vqhost
