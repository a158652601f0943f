// The host tool's CLAP side: a loaded .clap file, and one plug-in instance
// hosted the way a CLAP host does it, checking as it goes that the plug-in
// keeps the format's thread rules (a host function called on the wrong
// thread, or a host call from inside create, is recorded as a violation).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

namespace vqhost::clap {

// True when the file is to be hosted as CLAP: its name ends in ".clap".
bool IsClapFile(std::string const& path);

class ClapLibrary {
public:
    // dlopens the file (after the ELF class check), finds clap_entry, checks its
    // version and calls init with the path. Null with error on failure.
    static std::unique_ptr<ClapLibrary> Open(std::string const& path, std::string& error);
    // deinit, then dlclose.
    ~ClapLibrary();
    ClapLibrary(ClapLibrary const&) = delete;
    ClapLibrary& operator=(ClapLibrary const&) = delete;

    clap_plugin_entry_t const* Entry() const { return entry_; }
    clap_plugin_factory_t const* Factory() const;
    std::string const& Path() const { return path_; }

private:
    ClapLibrary(void* handle, clap_plugin_entry_t const* entry, std::string path);
    void* handle_;
    clap_plugin_entry_t const* entry_;
    std::string path_;
};

// An event as the host keeps it: the bytes of the whole event.
struct ClapEvent {
    std::vector<uint8_t> bytes;
    clap_event_header_t const* Header() const { return reinterpret_cast<clap_event_header_t const*>(bytes.data()); }
    uint16_t Type() const { return Header()->type; }
    uint32_t Time() const { return Header()->time; }
    template <typename T>
    T const& As() const
    {
        return *reinterpret_cast<T const*>(bytes.data());
    }
};

ClapEvent MidiEvent(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port = 0);
ClapEvent ParamValueEvent(uint32_t time, clap_id id, double value);
ClapEvent NoteEvent(uint16_t type, uint32_t time, int16_t key, int16_t channel, double velocity);
// Any bytes as an event (for malformed input): size and the rest as given.
ClapEvent RawEvent(uint32_t size, uint32_t time, uint16_t space, uint16_t type, size_t storage);

// An input event list over events the host made; a null entry is handed out as null.
class InputList {
public:
    InputList();
    void Add(ClapEvent event) { events_.push_back(std::move(event)); }
    void AddNull() { events_.emplace_back(); }
    void Clear() { events_.clear(); }
    clap_input_events_t const* List() const { return &list_; }
    size_t Count() const { return events_.size(); }

private:
    static uint32_t Size(clap_input_events_t const* list);
    static clap_event_header_t const* Get(clap_input_events_t const* list, uint32_t index);
    std::vector<ClapEvent> events_;
    clap_input_events_t list_;
};

// An output list that copies what the plug-in pushes and checks it: a header
// smaller than its type needs, a time past the block or before the previous
// event's are violations. Push refuses beyond capacity, as a full host list may.
class OutputList {
public:
    OutputList();
    void Reset(uint32_t frames) { frames_ = frames, lastTime_ = 0, events_.clear(); }
    clap_output_events_t const* List() const { return &list_; }
    std::vector<ClapEvent> const& Events() const { return events_; }
    std::vector<std::string> const& Faults() const { return faults_; }
    void SetCapacity(size_t capacity) { capacity_ = capacity; }

private:
    static bool TryPush(clap_output_events_t const* list, clap_event_header_t const* event);
    std::vector<ClapEvent> events_;
    std::vector<std::string> faults_;
    uint32_t frames_ = UINT32_MAX;
    uint32_t lastTime_ = 0;
    size_t capacity_ = SIZE_MAX;
    clap_output_events_t list_;
};

struct HostIdentity {
    std::string name = "vqhost";
    std::string vendor = "vqhost";
    std::string url = "";
    std::string version = "1";
    // Host extensions this host does not offer, by id ("clap.timer-support").
    std::vector<std::string> withheld;
    // Host extensions it offers with one function null: the id and the
    // function's place in the extension's struct (0 for the first).
    std::vector<std::pair<std::string, int>> broken;
};

struct ParamGesture {
    enum Kind { Begin, Value, End } kind;
    clap_id id;
    double value;
};

class ClapInstance {
public:
    // Creates the plug-in of the given id (the first of the factory when
    // empty) on the calling thread, which is the main thread from then on, and
    // inits it. Valid() tells whether both worked.
    ClapInstance(ClapLibrary& library, std::string const& id = std::string(), HostIdentity identity = {});
    // Stops, deactivates, destroys the gui and the plug-in as needed.
    ~ClapInstance();
    ClapInstance(ClapInstance const&) = delete;
    ClapInstance& operator=(ClapInstance const&) = delete;

    bool Valid() const { return plugin_ != nullptr && initialised_; }
    clap_plugin_t const* Plugin() const { return plugin_; }
    template <typename T>
    T const* Extension(char const* id) const
    {
        return plugin_ ? static_cast<T const*>(plugin_->get_extension(plugin_, id)) : nullptr;
    }
    clap_plugin_params_t const* Params() const { return params_; }
    clap_plugin_state_t const* State() const { return state_; }
    clap_plugin_gui_t const* Gui() const { return gui_; }

    // Main thread.
    bool Activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void Deactivate();
    bool IsActive() const { return active_; }
    // Flush outside processing: the output events are returned.
    std::vector<ClapEvent> Flush(InputList const& in);
    bool GetValue(clap_id id, double& value) const;
    std::string ValueText(clap_id id, double value) const;
    bool SaveState(std::vector<uint8_t>& bytes) const;
    // Loads from the bytes; chunk > 0 hands them out that many at a time, and a
    // failAfter >= 0 makes the stream fail once that many bytes were read.
    bool LoadState(std::vector<uint8_t> const& bytes, size_t chunk = 0, long failAfter = -1) const;
    // Runs what the plug-in asked for: on_main_thread after request_callback,
    // a flush after request_flush (when not processing), and due timers.
    void Idle();
    // Main thread: on_timer for every registered timer now, due or not.
    void RunTimers();
    // Main thread: sees the output events of every flush Idle runs.
    void OnFlushEvents(std::function<void(std::vector<ClapEvent> const&)> observer) { flushObserver_ = observer; }

    // The audio thread: whichever thread calls these is the audio thread
    // until StopProcessing.
    bool StartProcessing();
    void StopProcessing();
    // Processes one block: in/out channel pointers per port of two channels.
    // The input's constant_mask is inputConstantMask; outputConstantMask, when
    // given, is what the output's holds going in and receives what it holds after.
    clap_process_status Process(float** in, float** out, uint32_t frames, InputList const& events, OutputList& output,
                                uint64_t inputConstantMask = 0, uint64_t* outputConstantMask = nullptr);

    // Any thread.
    std::vector<std::string> Violations() const;
    // Rules broken inside destroy by every instance so far: a command's own
    // check runs while its instance lives, so these are counted after it.
    static size_t RulesBrokenAtDestroy();
    std::vector<ParamGesture> TakeGestures();
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
    bool IsAudioThread() const;
    int TimerCount() const;
    int RescanCount() const { return rescans_.load(); }
    int DirtyMarks() const { return dirtyMarks_.load(); }
    int FlushRequests() const { return flushRequests_.load(); }
    int ProcessRequests() const { return processRequests_.load(); }
    int GuiResizeRequests() const { return resizeRequests_.load(); }

    // Host functions' own record, in the thread rule the format gives them.
    void Violation(std::string const& text);
    void CheckMain(char const* function);
    void CheckNotAudio(char const* function);
    void CheckNotInCreate(char const* function);

private:
    static ClapInstance* From(clap_host_t const* host);
    static void const* GetExtension(clap_host_t const* host, char const* id);
    // The host's own table of an extension (null for none) and its size.
    static void const* Table(char const* id, size_t& size);
    void BreakExtensions();
    static void RequestRestart(clap_host_t const* host);
    static void RequestProcess(clap_host_t const* host);
    static void RequestCallback(clap_host_t const* host);
    static bool ThreadIsMain(clap_host_t const* host);
    static bool ThreadIsAudio(clap_host_t const* host);
    static void ParamsRescan(clap_host_t const* host, clap_param_rescan_flags flags);
    static void ParamsClear(clap_host_t const* host, clap_id id, clap_param_clear_flags flags);
    static void ParamsRequestFlush(clap_host_t const* host);
    static void StateMarkDirty(clap_host_t const* host);
    static bool RegisterTimer(clap_host_t const* host, uint32_t periodMs, clap_id* timerId);
    static bool UnregisterTimer(clap_host_t const* host, clap_id timerId);
    static void GuiResizeHintsChanged(clap_host_t const* host);
    static bool GuiRequestResize(clap_host_t const* host, uint32_t width, uint32_t height);
    static bool GuiRequestShow(clap_host_t const* host);
    static bool GuiRequestHide(clap_host_t const* host);
    static void GuiClosed(clap_host_t const* host, bool wasDestroyed);
    static uint32_t NoteDialects(clap_host_t const* host);
    static void NotePortsRescan(clap_host_t const* host, uint32_t flags);
    static bool AudioRescanFlagSupported(clap_host_t const* host, uint32_t flag);
    static void AudioPortsRescan(clap_host_t const* host, uint32_t flags);

    struct Timer {
        clap_id id;
        uint32_t periodMs;
        int64_t dueNs;
    };

    HostIdentity identity_;
    // The extensions of identity_.broken: a copy of each table, one function null.
    std::vector<std::pair<std::string, std::vector<void*>>> brokenTables_;
    clap_host_t host_{};
    clap_plugin_t const* plugin_ = nullptr;
    clap_plugin_params_t const* params_ = nullptr;
    clap_plugin_state_t const* state_ = nullptr;
    clap_plugin_gui_t const* gui_ = nullptr;
    clap_plugin_timer_support_t const* timerSupport_ = nullptr;
    bool initialised_ = false;
    bool active_ = false;
    std::atomic<bool> processing_{false};
    std::atomic<bool> inCreate_{false};
    std::thread::id mainThread_;
    std::atomic<std::thread::id> audioThread_{};
    std::atomic<bool> callbackRequested_{false};
    std::atomic<bool> flushRequested_{false};
    std::atomic<int> rescans_{0};
    std::atomic<int> dirtyMarks_{0};
    std::atomic<int> flushRequests_{0};
    std::atomic<int> processRequests_{0};
    std::atomic<int> resizeRequests_{0};

    mutable std::mutex lock_;
    std::vector<std::string> violations_;  // guarded by lock_
    std::vector<Timer> timers_;  // guarded by lock_
    clap_id nextTimer_ = 1;  // guarded by lock_
    std::vector<ParamGesture> gestures_;  // guarded by lock_: from output events of flush and process
    std::function<void(std::vector<ClapEvent> const&)> flushObserver_;  // main thread
    void Record(std::vector<ClapEvent> const& events);
};

// The host side's summary of an output event, as vqhost prints it:
// "midi 90 3C 64", "note-on key 60 channel 0 ...", "param 3 value 1", ...
std::string FormatEvent(ClapEvent const& event);

}  // namespace vqhost::clap
