/*
 * Loads a VST 3 bundle into this process, hosts one plug-in instance from it and translates MIDI
 * in both directions. Each host object a plug-in is handed is a Slot: its first word points to a
 * static function table, its second to the C++ object, so the static callbacks reach their state
 * through OwnerOf. A block goes through AddMidi into an EventList and a ParamChanges, then through
 * Vst3Instance::Process, and EventMidi turns the returned events back into bytes. Start must
 * succeed before blocks are processed. The library must outlive its instances, and the host
 * objects must outlive the plug-in's use of them.
 */
#include "host/vst3/Vst3Host.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/ElfClass.h"

namespace vqhost::vst3 {
namespace {

// The self pointer a callback receives is the address of the Slot itself, so Owner must be the
// type that slot was declared with. The cast cannot check this: a table paired with another
// owner's callbacks would read the wrong object.
template <typename Owner>
Owner* OwnerOf(void* self)
{
    return static_cast<Slot<Owner>*>(self)->owner;
}

// Interface ids are plain 16-byte arrays, so they are compared by content; == would compare
// addresses.
bool Same(v3_tuid const a, v3_tuid const b) { return std::memcmp(a, b, sizeof(v3_tuid)) == 0; }

// Query for objects that are one interface: funknown or that one.
v3_result QueryOne(void* self, v3_tuid const iid, v3_tuid const own, void** object)
{
    // No reference is added on success: the Ref and Unref of these objects always return 1, and
    // their lifetime is that of the C++ object that holds the slot.
    if (!object) return V3_INVALID_ARG;
    if (iid && (Same(iid, v3_funknown_iid) || Same(iid, own))) {
        *object = self;
        return V3_OK;
    }
    *object = nullptr;
    return V3_NO_INTERFACE;
}

// The steady clock does not jump when the system time is set, so timer due times computed from it
// stay comparable.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EndsWith(std::string const& text, std::string const& end)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Trimmed(std::string path)
{
    // A path of only slashes keeps one, so the root folder does not become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Chosen by this program's own pointer size, since a library can only be loaded into a process of
// the same width.
char const* ArchFolder() { return sizeof(void*) == 8 ? "x86_64-linux" : "i386-linux"; }

// Stops at the first zero or after size units, so the text need not be terminated. Each unit
// outside 1 to 127 becomes one '?', which makes a surrogate pair two of them.
std::string Ascii(int16_t const* text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && text[i]; ++i)
        out += text[i] > 0 && text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return out;
}

}  // namespace

bool IsVst3Bundle(std::string const& path)
{
    // Trailing slashes go first, so "/a/Foo.vst3/" passes the ending test; "/a/Foo.vst3/Contents"
    // passes by the second test, as a path inside a bundle.
    std::string const p = Trimmed(path);
    return EndsWith(p, ".vst3") || p.find(".vst3/") != std::string::npos;
}

std::string BundleLibrary(std::string const& path)
{
    std::string const p = Trimmed(path);
    if (EndsWith(p, ".so")) return p;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string const name = p.substr(p.find_last_of('/') + 1);
    // The 5 is the length of ".vst3". On a 64-bit host "/a/Foo.vst3" gives
    // "/a/Foo.vst3/Contents/x86_64-linux/Foo.so".
    return p + "/Contents/" + ArchFolder() + "/" + name.substr(0, name.size() - 5) + ".so";
}

// ---- Library ----

std::unique_ptr<Vst3Library> Vst3Library::Open(std::string const& path, std::string& error)
{
    std::string const file = BundleLibrary(path);
    struct stat info;
    // Checked before loading so that a bundle built for another architecture gets a message that
    // says so, not the loader's own text.
    if (stat(file.c_str(), &info) != 0) {
        error = "no VST 3 library for this architecture in " + path + " (" + file + ")";
        return nullptr;
    }
    error = CheckElfClass(file);
    if (!error.empty()) return nullptr;
    // dlopen looks up a name without a slash in the library search path; the "./" makes it take
    // the file in the current folder.
    std::string const loadable = file.find('/') == std::string::npos ? "./" + file : file;
    // RTLD_NOW makes unresolved symbols fail here, with a message, not at some later call.
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(loadable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        char const* text = dlerror();
        error = std::string("cannot load ") + file + ": " + (text ? text : "unknown error");
        return nullptr;
    }
    using EntryProc = bool (*)(void*);
    using FactoryProc = v3_plugin_factory** (*)();
    auto entry = reinterpret_cast<EntryProc>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryProc>(dlsym(handle, "GetPluginFactory"));
    if (!getFactory) {
        dlclose(handle);
        error = file + " has no GetPluginFactory: not a VST 3 library";
        return nullptr;
    }
    // A missing ModuleEntry is accepted, but one that returns false ends the load. It gets the
    // dlopen handle and runs before the factory is asked for.
    if (entry && !entry(handle)) {
        dlclose(handle);
        error = file + ": ModuleEntry failed";
        return nullptr;
    }
    v3_plugin_factory** factory = getFactory();
    if (!factory) {
        error = file + ": GetPluginFactory gave no factory";
        using ExitProc = bool (*)();
        // ModuleEntry has already run by now, so this path calls ModuleExit before unloading, as
        // the destructor does.
        if (auto exit = reinterpret_cast<ExitProc>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<Vst3Library>(new Vst3Library(handle, factory, file));
}

Vst3Library::Vst3Library(void* handle, v3_plugin_factory** factory, std::string path)
    : handle_(handle), factory_(factory), path_(std::move(path))
{
}

// The order matters: releasing the factory runs code inside the library, so it comes before
// ModuleExit, and dlclose comes last because it may unmap that code. Instances made from this
// library must be gone by then, as they hold pointers into it and do not keep it loaded.
Vst3Library::~Vst3Library()
{
    v3_cpp_obj_unref(factory_);
    using ExitProc = bool (*)();
    if (auto exit = reinterpret_cast<ExitProc>(dlsym(handle_, "ModuleExit"))) exit();
    dlclose(handle_);
}

bool Vst3Library::AudioClass(v3_tuid id, std::string& name) const
{
    v3_plugin_factory* const f = v3_cpp_obj(factory_);
    int32_t const count = f->num_classes(factory_);
    for (int32_t i = 0; i < count; ++i) {
        v3_class_info info;
        std::memset(&info, 0, sizeof info);
        // A class whose info cannot be read is skipped and the search goes on. When nothing
        // matches, id and name are left untouched.
        if (f->get_class_info(factory_, i, &info) != V3_OK) continue;
        if (std::strncmp(info.category, "Audio Module Class", sizeof info.category) != 0) continue;
        std::memcpy(id, info.class_id, sizeof(v3_tuid));
        // strnlen bounds the copy, so a name that fills its array without a terminator is still
        // read within it.
        name.assign(info.name, strnlen(info.name, sizeof info.name));
        return true;
    }
    return false;
}

// ---- MemoryStream ----

MemoryStream::MemoryStream() : MemoryStream(std::vector<uint8_t>()) {}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, size_t chunk, long failAfter)
    : bytes_(std::move(bytes)), chunk_(chunk), failAfter_(failAfter)
{
    // The funknown functions come first and the interface's own follow, which is the order a
    // plug-in expects in a VST 3 function table. The table is static and shared by all streams;
    // only the slot belongs to one object.
    static struct : v3_funknown {
        v3_bstream stream;
    } const table = {{&Query, &Ref, &Unref}, {&Read, &Write, &Seek, &Tell}};
    slot_ = {&table, this};
}

v3_result V3_API MemoryStream::Query(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_bstream_iid, object);
}

// A short read is still V3_OK, and so is a read of 0 bytes at the end of the data. With 10 bytes,
// chunk 4 and failAfter 6, three reads of 10 give 4 bytes, then 2, then V3_FALSE.
v3_result V3_API MemoryStream::Read(void* self, void* buffer, int32_t size, int32_t* read)
{
    MemoryStream* s = OwnerOf<MemoryStream>(self);
    if (read) *read = 0;
    if (!buffer || size < 0) return V3_INVALID_ARG;
    if (s->failAfter_ >= 0 && s->position_ >= static_cast<size_t>(s->failAfter_)) return V3_FALSE;
    // This cannot wrap: Read stops at the end, Seek refuses to go past it and Write grows the
    // data, so the position never exceeds the size.
    size_t n = s->bytes_.size() - s->position_;
    if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
    if (s->chunk_ > 0 && n > s->chunk_) n = s->chunk_;
    if (s->failAfter_ >= 0 && s->position_ + n > static_cast<size_t>(s->failAfter_))
        n = static_cast<size_t>(s->failAfter_) - s->position_;
    if (n > 0) std::memcpy(buffer, s->bytes_.data() + s->position_, n);
    s->position_ += n;
    if (read) *read = static_cast<int32_t>(n);
    return V3_OK;
}

// Overwrites from the current position and grows the data only as far as needed: 3 bytes written
// at position 2 of 4 leave 5. The chunk and failure limits apply to reads only.
v3_result V3_API MemoryStream::Write(void* self, void* buffer, int32_t size, int32_t* written)
{
    MemoryStream* s = OwnerOf<MemoryStream>(self);
    if (written) *written = 0;
    if (!buffer || size < 0) return V3_INVALID_ARG;
    auto const* bytes = static_cast<uint8_t const*>(buffer);
    if (s->position_ + static_cast<size_t>(size) > s->bytes_.size())
        s->bytes_.resize(s->position_ + static_cast<size_t>(size));
    std::memcpy(s->bytes_.data() + s->position_, bytes, static_cast<size_t>(size));
    s->position_ += static_cast<size_t>(size);
    if (written) *written = size;
    return V3_OK;
}

v3_result V3_API MemoryStream::Seek(void* self, int64_t position, int32_t mode, int64_t* result)
{
    MemoryStream* s = OwnerOf<MemoryStream>(self);
    int64_t base = mode == V3_SEEK_SET ? 0
        : mode == V3_SEEK_CUR          ? static_cast<int64_t>(s->position_)
                                       : static_cast<int64_t>(s->bytes_.size());
    int64_t const to = base + position;
    // The end itself is a valid position, but going beyond it is refused, which keeps the
    // subtraction in Read valid. A refused seek leaves the position where it was.
    if (to < 0 || to > static_cast<int64_t>(s->bytes_.size())) return V3_INVALID_ARG;
    s->position_ = static_cast<size_t>(to);
    if (result) *result = to;
    return V3_OK;
}

v3_result V3_API MemoryStream::Tell(void* self, int64_t* position)
{
    if (!position) return V3_INVALID_ARG;
    *position = static_cast<int64_t>(OwnerOf<MemoryStream>(self)->position_);
    return V3_OK;
}

// ---- ParamChanges ----

namespace {
// Named here, outside the member functions, so that the tables can be built where they are used;
// funknown as the base puts its functions first.
struct ChangesTable : v3_funknown {
    v3_param_changes changes;
};
struct QueueTable : v3_funknown {
    v3_param_value_queue queue;
};
}  // namespace

ParamChanges::ParamChanges()
{
    static ChangesTable const table = {{&Query, &Ref, &Unref}, {&Count, &Data, &AddData}};
    slot_ = {&table, this};
}

v3_result V3_API ParamChanges::Query(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_param_changes_iid, object);
}

// Only the first used_ queues belong to the current block. Those after them are left from earlier
// blocks and are taken over again, which keeps the memory of their point vectors. With make set
// the result is never null.
ParamChanges::Queue* ParamChanges::Find(v3_param_id id, bool make, int32_t* index)
{
    for (size_t i = 0; i < used_; ++i) {
        if (queues_[i].id == id) {
            if (index) *index = static_cast<int32_t>(i);
            return &queues_[i];
        }
    }
    if (!make) return nullptr;
    static QueueTable const table = {{&Query, &Ref, &Unref}, {&QueueId, &PointCount, &GetPoint, &AddPoint}};
    if (used_ == queues_.size()) queues_.emplace_back();
    Queue& q = queues_[used_];
    // The slot holds the address of its own queue, so it is set once the queue is in its final
    // place. The deque does not move elements when it grows at the end, so pointers already handed
    // to the plug-in stay good.
    q.slot = {&table, &q};
    q.id = id;
    // A reused queue still holds the points of an earlier block, since Clear only resets the
    // count.
    q.points.clear();
    if (index) *index = static_cast<int32_t>(used_);
    ++used_;
    return &q;
}

// Points are appended as they come and are not sorted by offset, so the caller adds them in time
// order.
void ParamChanges::Add(v3_param_id id, int32_t offset, double value)
{
    Find(id, true, nullptr)->points.push_back({offset, value});
}

int32_t V3_API ParamChanges::Count(void* self) { return static_cast<int32_t>(OwnerOf<ParamChanges>(self)->used_); }

v3_param_value_queue** V3_API ParamChanges::Data(void* self, int32_t index)
{
    ParamChanges* c = OwnerOf<ParamChanges>(self);
    // Checked against used_, not the deque's size, so a leftover queue from an earlier block is
    // never handed out.
    if (index < 0 || static_cast<size_t>(index) >= c->used_) return nullptr;
    return reinterpret_cast<v3_param_value_queue**>(&c->queues_[static_cast<size_t>(index)].slot);
}

v3_param_value_queue** V3_API ParamChanges::AddData(void* self, v3_param_id* id, int32_t* index)
{
    if (!id) return nullptr;
    // An id that already has a queue gets that same queue back with its index, so there is one
    // queue per id even when the plug-in asks twice.
    Queue* q = OwnerOf<ParamChanges>(self)->Find(*id, true, index);
    return reinterpret_cast<v3_param_value_queue**>(&q->slot);
}

v3_param_id V3_API ParamChanges::QueueId(void* self) { return OwnerOf<Queue>(self)->id; }

int32_t V3_API ParamChanges::PointCount(void* self)
{
    return static_cast<int32_t>(OwnerOf<Queue>(self)->points.size());
}

v3_result V3_API ParamChanges::GetPoint(void* self, int32_t index, int32_t* offset, double* value)
{
    Queue* q = OwnerOf<Queue>(self);
    if (index < 0 || static_cast<size_t>(index) >= q->points.size() || !offset || !value) return V3_INVALID_ARG;
    *offset = q->points[static_cast<size_t>(index)].offset;
    *value = q->points[static_cast<size_t>(index)].value;
    return V3_OK;
}

v3_result V3_API ParamChanges::AddPoint(void* self, int32_t offset, double value, int32_t* index)
{
    Queue* q = OwnerOf<Queue>(self);
    q->points.push_back({offset, value});
    // The index reported is the place at the end, whatever the offset, because no sorting takes
    // place.
    if (index) *index = static_cast<int32_t>(q->points.size() - 1);
    return V3_OK;
}

// ---- EventList ----

EventList::EventList()
{
    static struct : v3_funknown {
        v3_event_list list;
    } const table = {{&Query, &Ref, &Unref}, {&Count, &Get, &AddEvent}};
    slot_ = {&table, this};
}

v3_result V3_API EventList::Query(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_event_list_iid, object);
}

uint32_t V3_API EventList::Count(void* self) { return static_cast<uint32_t>(OwnerOf<EventList>(self)->events_.size()); }

v3_result V3_API EventList::Get(void* self, int32_t index, v3_event* event)
{
    EventList* l = OwnerOf<EventList>(self);
    if (index < 0 || static_cast<size_t>(index) >= l->events_.size() || !event) return V3_INVALID_ARG;
    *event = l->events_[static_cast<size_t>(index)];
    return V3_OK;
}

// This is the plug-in's way in; the host's own Add skips these checks. An event with a bad offset
// is recorded as a fault but still stored, so it can be seen in the output, while one beyond
// capacity is refused without a fault.
v3_result V3_API EventList::AddEvent(void* self, v3_event* event)
{
    EventList* l = OwnerOf<EventList>(self);
    if (!event) return V3_INVALID_ARG;
    if (l->events_.size() >= l->capacity_) return V3_FALSE;
    int32_t const offset = event->sample_offset;
    // In a block of 64 frames the offsets 0 to 63 pass. A block of 0 frames has no sample to point
    // at, so only offset 0 passes.
    if (offset < 0 || (l->frames_ > 0 && offset >= l->frames_) || (l->frames_ == 0 && offset != 0))
        l->faults_.push_back("event offset " + std::to_string(offset) + " outside the block of " +
                             std::to_string(l->frames_) + " frames");
    // Equal offsets are fine; only a step backwards is a fault. The comparison is with the last
    // stored event, even if that one was itself at fault.
    if (!l->events_.empty() && offset < l->events_.back().sample_offset)
        l->faults_.push_back("event offset " + std::to_string(offset) + " before the previous event's " +
                             std::to_string(l->events_.back().sample_offset));
    l->events_.push_back(*event);
    return V3_OK;
}

// ---- RunLoop and frame ----

RunLoop::RunLoop()
{
    static struct : v3_funknown {
        v3_run_loop loop;
    } const table = {{&Query, &Ref, &Unref}, {&RegisterHandler, &UnregisterHandler, &RegisterTimer, &UnregisterTimer}};
    slot_ = {&table, this};
}

v3_result V3_API RunLoop::Query(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_run_loop_iid, object);
}

v3_result V3_API RunLoop::RegisterHandler(void* self, v3_event_handler** handler, int fd)
{
    RunLoop* loop = OwnerOf<RunLoop>(self);
    if (!handler || fd < 0) return V3_INVALID_ARG;
    for (Handler const& h : loop->handlers_) {
        // Run finds the handler of a ready descriptor by its number alone, so a descriptor may
        // appear only once in the list.
        if (h.fd == fd) {
            loop->faults_.push_back("descriptor " + std::to_string(fd) + " registered twice");
            return V3_FALSE;
        }
    }
    loop->handlers_.push_back({handler, fd});
    return V3_OK;
}

v3_result V3_API RunLoop::UnregisterHandler(void* self, v3_event_handler** handler)
{
    RunLoop* loop = OwnerOf<RunLoop>(self);
    for (size_t i = 0; i < loop->handlers_.size(); ++i) {
        if (loop->handlers_[i].handler == handler) {
            loop->handlers_.erase(loop->handlers_.begin() + static_cast<std::ptrdiff_t>(i));
            return V3_OK;
        }
    }
    loop->faults_.push_back("an event handler unregistered that was not registered");
    return V3_INVALID_ARG;
}

v3_result V3_API RunLoop::RegisterTimer(void* self, v3_timer_handler** handler, uint64_t ms)
{
    if (!handler) return V3_INVALID_ARG;
    RunLoop* loop = OwnerOf<RunLoop>(self);
    // The first call is due one full period from now. A period of 0 is due at each Run.
    loop->timers_.push_back({handler, ms, NowNs() + static_cast<int64_t>(ms) * 1000000});
    return V3_OK;
}

v3_result V3_API RunLoop::UnregisterTimer(void* self, v3_timer_handler** handler)
{
    RunLoop* loop = OwnerOf<RunLoop>(self);
    for (size_t i = 0; i < loop->timers_.size(); ++i) {
        if (loop->timers_[i].handler == handler) {
            loop->timers_.erase(loop->timers_.begin() + static_cast<std::ptrdiff_t>(i));
            return V3_OK;
        }
    }
    loop->faults_.push_back("a timer unregistered that was not registered");
    return V3_INVALID_ARG;
}

// Works on one snapshot of the descriptors and one reading of the clock after the wait. The wait
// is not shortened for timers: one that falls due meanwhile is called once poll returns.
void RunLoop::Run(int ms)
{
    std::vector<pollfd> fds;
    for (Handler const& h : handlers_)
        fds.push_back({h.fd, POLLIN, 0});
    if (!fds.empty()) {
        poll(fds.data(), fds.size(), ms);
    } else if (ms > 0) {
        // With nothing to watch, poll serves as a plain sleep, so the timers still get their time
        // to pass.
        poll(nullptr, 0, ms);
    }
    // A handler may unregister itself or others while called: each is looked up again.
    for (pollfd const& p : fds) {
        // Hang-up and error count as ready too, so the handler gets called and can notice that its
        // descriptor is finished.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (Handler const& h : handlers_) {
            if (h.fd != p.fd) continue;
            v3_event_handler** handler = h.handler;
            v3_cpp_obj(handler)->on_fd_is_set(handler, p.fd);
            // The loop must end here: the call may have added or erased handlers, which leaves the
            // iteration over the vector invalid.
            break;
        }
    }
    int64_t const now = NowNs();
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dueNs > now) continue;
        // Set before the call, since on_timer may change the vector. It counts from now, not from
        // the old due time, so missed periods are not made up: a 40 ms timer due at 100 and seen
        // at 230 is called once and is next due at 270.
        timers_[i].dueNs = now + static_cast<int64_t>(timers_[i].periodMs) * 1000000;
        v3_timer_handler** handler = timers_[i].handler;
        v3_cpp_obj(handler)->on_timer(handler);
    }
}

PlugFrame::PlugFrame(RunLoop* loop) : loop_(loop)
{
    static struct : v3_funknown {
        v3_plugin_frame frame;
    } const table = {{&Query, &Ref, &Unref}, {&ResizeView}};
    slot_ = {&table, this};
}

v3_result V3_API PlugFrame::Query(void* self, v3_tuid const iid, void** object)
{
    PlugFrame* frame = OwnerOf<PlugFrame>(self);
    // The frame answers for a second interface here by giving out the run loop's own slot, so
    // later calls reach the RunLoop and not this frame. Without a loop the request falls through
    // to QueryOne and is refused.
    if (object && iid && Same(iid, v3_run_loop_iid) && frame->loop_) {
        *object = frame->loop_->Loop();
        return V3_OK;
    }
    return QueryOne(self, iid, v3_plugin_frame_iid, object);
}

// Only counts the request and reports success; nothing is resized and the view is not called back.
v3_result V3_API PlugFrame::ResizeView(void* self, v3_plugin_view**, v3_view_rect*)
{
    ++OwnerOf<PlugFrame>(self)->resizes_;
    return V3_OK;
}

// ---- Instance ----

namespace {
struct AppTable : v3_funknown {
    v3_host_application app;
};
struct HandlerTable : v3_funknown {
    v3_component_handler handler;
};
}  // namespace

// Each early return leaves the later pointers null, which is how failure shows: Valid needs
// component, processor and controller. The component comes first because the processor, and either
// the controller or its class id, are asked from it.
Vst3Instance::Vst3Instance(Vst3Library& library, std::string hostName) : hostName_(std::move(hostName))
{
    static AppTable const app = {{&AppQuery, &AppRef, &AppUnref}, {&AppName, &AppCreate}};
    // The application and the component handler need a slot each, because they answer queries for
    // different interfaces. Both slots have this instance as owner.
    static HandlerTable const handler = {{&HandlerQuery, &AppRef, &AppUnref},
                                         {&BeginEdit, &PerformEdit, &EndEdit, &Restart}};
    app_ = {&app, this};
    handler_ = {&handler, this};
    v3_tuid cid;
    std::string name;
    if (!library.AudioClass(cid, name)) return;
    v3_plugin_factory** factory = library.Factory();
    void* made = nullptr;
    if (v3_cpp_obj(factory)->create_instance(factory, cid, v3_component_iid, &made) != V3_OK || !made) return;
    component_ = static_cast<v3_component**>(made);
    auto* context = reinterpret_cast<v3_funknown**>(&app_);
    if (v3_cpp_obj_initialize(component_, context) != V3_OK) {
        // A component that failed to initialise is only released, not terminated, and is cleared
        // so the destructor leaves it alone.
        v3_cpp_obj_unref(component_);
        component_ = nullptr;
        return;
    }
    if (v3_cpp_obj_query_interface(component_, v3_audio_processor_iid, &processor_) != V3_OK) processor_ = nullptr;
    if (v3_cpp_obj_query_interface(component_, v3_edit_controller_iid, &controller_) == V3_OK && controller_) {
        single_ = true;
    } else {
        controller_ = nullptr;
        v3_tuid controllerId;
        if (v3_cpp_obj(component_)->get_controller_class_id(component_, controllerId) == V3_OK) {
            void* c = nullptr;
            if (v3_cpp_obj(factory)->create_instance(factory, controllerId, v3_edit_controller_iid, &c) == V3_OK && c) {
                controller_ = static_cast<v3_edit_controller**>(c);
                v3_cpp_obj_initialize(controller_, context);
                std::vector<uint8_t> state;
                // A separate controller knows nothing of the component's values, so it is given
                // the component's state before the handler is connected.
                if (SaveState(state)) {
                    MemoryStream stream(state);
                    v3_cpp_obj(controller_)->set_component_state(controller_, stream.Stream());
                }
            }
        }
    }
    if (controller_) {
        v3_cpp_obj(controller_)
            ->set_component_handler(controller_, reinterpret_cast<v3_component_handler**>(&handler_));
        // The MIDI mapping is optional: without it the instance is still valid, but
        // MappedParameter finds nothing and AddMidi drops controllers, pressure and bend.
        if (v3_cpp_obj_query_interface(controller_, v3_midi_mapping_iid, &mapping_) != V3_OK) mapping_ = nullptr;
    }
}

// Processing stops first, then the controller goes before the component. The references got by
// query are released on their own, apart from those of the component and controller.
Vst3Instance::~Vst3Instance()
{
    if (started_) Stop();
    if (mapping_) v3_cpp_obj_unref(mapping_);
    if (controller_) {
        // The handler slot lives in this instance, so the controller has to let go of it before
        // the instance disappears.
        v3_cpp_obj(controller_)->set_component_handler(controller_, nullptr);
        v3_cpp_obj_terminate(controller_);
        v3_cpp_obj_unref(controller_);
    }
    if (processor_) v3_cpp_obj_unref(processor_);
    if (component_) {
        v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
    }
}

v3_result V3_API Vst3Instance::AppQuery(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_host_application_iid, object);
}

v3_result V3_API Vst3Instance::AppName(void* self, v3_str_128 name)
{
    std::string const& text = OwnerOf<Vst3Instance>(self)->hostName_;
    size_t i = 0;
    // Stops at 127 characters to leave room for the terminator in the 128-unit array. The cast
    // through unsigned char keeps bytes above 127 from turning into negative units.
    for (; i < text.size() && i < 127; ++i)
        name[i] = static_cast<int16_t>(static_cast<unsigned char>(text[i]));
    name[i] = 0;
    return V3_OK;
}

v3_result V3_API Vst3Instance::AppCreate(void*, v3_tuid, v3_tuid, void** object)
{
    // This host makes no objects for the plug-in; the result is set to null so that a caller who
    // ignores the status does not use a stale pointer.
    if (object) *object = nullptr;
    return V3_NOT_IMPLEMENTED;
}

v3_result V3_API Vst3Instance::HandlerQuery(void* self, v3_tuid const iid, void** object)
{
    return QueryOne(self, iid, v3_component_handler_iid, object);
}

void Vst3Instance::Record(Edit edit)
{
    // The lock lets the plug-in report edits from a different thread than the one that calls
    // TakeEdits.
    std::lock_guard<std::mutex> hold(lock_);
    edits_.push_back(edit);
}

v3_result V3_API Vst3Instance::BeginEdit(void* self, v3_param_id id)
{
    OwnerOf<Vst3Instance>(self)->Record({Edit::Begin, id, 0.0});
    return V3_OK;
}

v3_result V3_API Vst3Instance::PerformEdit(void* self, v3_param_id id, double value)
{
    OwnerOf<Vst3Instance>(self)->Record({Edit::Perform, id, value});
    return V3_OK;
}

v3_result V3_API Vst3Instance::EndEdit(void* self, v3_param_id id)
{
    OwnerOf<Vst3Instance>(self)->Record({Edit::End, id, 0.0});
    return V3_OK;
}

v3_result V3_API Vst3Instance::Restart(void* self, int32_t flags)
{
    // The flags travel in the value field with id 0; a double holds any 32-bit integer exactly.
    OwnerOf<Vst3Instance>(self)->Record({Edit::Restart, 0, static_cast<double>(flags)});
    return V3_OK;
}

std::vector<Edit> Vst3Instance::TakeEdits()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Moves the list out and leaves an empty one in a single step under the lock, so each edit is
    // returned once and in the order it was reported.
    return std::exchange(edits_, {});
}

int32_t Vst3Instance::ParameterCount() const
{
    return controller_ ? v3_cpp_obj(controller_)->get_parameter_count(controller_) : 0;
}

bool Vst3Instance::ParameterInfo(int32_t index, v3_param_info& info) const
{
    // Cleared first, so a failed call leaves zeros and not old contents.
    std::memset(&info, 0, sizeof info);
    return controller_ && v3_cpp_obj(controller_)->get_parameter_info(controller_, index, &info) == V3_OK;
}

std::string Vst3Instance::ValueText(v3_param_id id, double value) const
{
    v3_str_128 text;
    std::memset(text, 0, sizeof text);
    if (!controller_ || v3_cpp_obj(controller_)->get_parameter_string_for_value(controller_, id, value, text) != V3_OK)
        return "(none)";
    return Ascii(text, 128);
}

bool Vst3Instance::MappedParameter(int channel, int controller, v3_param_id& id) const
{
    // Asks about event bus 0 only, the bus AddMidi's zeroed events also carry.
    return mapping_ &&
        v3_cpp_obj(mapping_)->get_midi_controller_assignment(mapping_, 0, static_cast<int16_t>(channel),
                                                             static_cast<int16_t>(controller), &id) == V3_OK;
}

bool Vst3Instance::Start(double rate, int32_t maxFrames)
{
    if (!Valid()) return false;
    v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
    v3_speaker_arrangement in = stereo;
    v3_speaker_arrangement out = stereo;
    // The answer is not checked: stereo is a request here, and Process passes two channels each
    // way in any case.
    v3_cpp_obj(processor_)->set_bus_arrangements(processor_, &in, 1, &out, 1);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, maxFrames, rate};
    // Setup has to come before activation, because VST 3 allows these settings to change only
    // while the component is inactive. A failure here or in set_active leaves started_ false, so
    // Stop does nothing.
    if (v3_cpp_obj(processor_)->setup_processing(processor_, &setup) != V3_OK) return false;
    if (v3_cpp_obj(component_)->set_active(component_, 1) != V3_OK) return false;
    v3_cpp_obj(processor_)->set_processing(processor_, 1);
    started_ = true;
    return true;
}

void Vst3Instance::Stop()
{
    if (!started_) return;
    // The reverse of Start: processing ends before the component is deactivated. The guard above
    // makes a second call harmless.
    v3_cpp_obj(processor_)->set_processing(processor_, 0);
    v3_cpp_obj(component_)->set_active(component_, 0);
    started_ = false;
}

// Needs a valid, started instance, and frames no larger than the maxFrames given to Start. The
// inputs and outputParams are not cleared here, so the caller empties them between blocks.
v3_result Vst3Instance::Process(float** in, float** out, int32_t frames, ParamChanges& params, EventList& events,
                                EventList& output, ParamChanges* outputParams)
{
    v3_audio_bus_buffers inputs{2, 0, {in}};
    v3_audio_bus_buffers outputs{2, 0, {out}};
    v3_process_data data;
    // Fields not set below stay zero, so the plug-in gets a null process context and thus no tempo
    // or transport.
    std::memset(&data, 0, sizeof data);
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = frames;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.input_params = params.Changes();
    data.output_params = outputParams ? outputParams->Changes() : nullptr;
    data.input_events = events.List();
    data.output_events = output.List();
    // Empties the output and sets the block length its offset checks use, so it must come before
    // the process call. Faults from earlier blocks are kept.
    output.Reset(frames);
    return v3_cpp_obj(processor_)->process(processor_, &data);
}

bool Vst3Instance::SaveState(std::vector<uint8_t>& bytes) const
{
    MemoryStream stream;
    if (v3_cpp_obj(component_)->get_state(component_, stream.Stream()) != V3_OK) return false;
    // Assigned only on success, so a failed save leaves the caller's bytes as they were.
    bytes = stream.Bytes();
    return true;
}

bool Vst3Instance::LoadState(std::vector<uint8_t> const& bytes, size_t chunk, long failAfter) const
{
    MemoryStream stream(bytes, chunk, failAfter);
    if (v3_cpp_obj(component_)->set_state(component_, stream.Stream()) != V3_OK) return false;
    if (controller_) {
        // The component has already moved the first stream's position, so the controller gets a
        // fresh one with the same limits. Its answer does not affect the result.
        MemoryStream again(bytes, chunk, failAfter);
        v3_cpp_obj(controller_)->set_component_state(controller_, again.Stream());
    }
    return true;
}

// ---- MIDI both ways ----

void AddMidi(Vst3Instance const& instance, int32_t offset, MidiMessage const& message, EventList& events,
             ParamChanges& params)
{
    uint8_t const status = message.bytes[0] & 0xF0;
    // Channels are 0 to 15 here: status byte 0x93 is a note-on for channel 3.
    int16_t const channel = static_cast<int16_t>(message.bytes[0] & 0x0F);
    uint8_t const d1 = message.bytes[1];
    uint8_t const d2 = message.bytes[2];
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.sample_offset = offset;
    event.flags = V3_EVENT_IS_LIVE;
    v3_param_id id = 0;
    switch (status) {
    case 0x90:
        // A note-on with velocity 0 means note-off in MIDI, so it falls through: 0x90 60 0 becomes
        // a note-off for pitch 60 with velocity 0.
        if (d2 > 0) {
            event.type = V3_EVENT_NOTE_ON;
            // The note id of -1 means none is given, so the plug-in tells notes apart by channel
            // and pitch.
            event.note_on = {channel, d1, 0.0f, d2 / 127.f, 0, -1};
            break;
        }
        [[fallthrough]];
    case 0x80:
        event.type = V3_EVENT_NOTE_OFF;
        event.note_off = {channel, d1, status == 0x80 ? d2 / 127.f : 0.0f, -1, 0.0f};
        break;
    case 0xA0:
        event.type = V3_EVENT_POLY_PRESSURE;
        event.poly_pressure = {channel, d1, d2 / 127.f, -1};
        break;
    case 0xB0:
        // Controllers become parameter points and return without adding an event; only notes and
        // poly pressure reach the Add at the end.
        if (instance.MappedParameter(channel, d1, id)) params.Add(id, offset, d2 / 127.0);
        return;
    case 0xD0:
        if (instance.MappedParameter(channel, 128, id)) params.Add(id, offset, d1 / 127.0);
        return;
    case 0xE0:
        // The second data byte holds the high seven bits. The centre, d1 = 0 and d2 = 64, is 8192
        // / 16383, a little above 0.5.
        if (instance.MappedParameter(channel, 129, id)) params.Add(id, offset, ((d2 << 7) | d1) / 16383.0);
        return;
    default:
        return;
    }
    events.Add(event);
}

std::vector<uint8_t> EventMidi(v3_event const& event, bool round)
{
    // Takes 0 to 1 to the 7-bit range and clamps what lies outside. A value of 0.5 scales to 63.5,
    // which gives 63 when truncated and 64 when rounded.
    auto seven = [round](float value) {
        float const scaled = value * 127.f;
        long const step = round ? std::lround(scaled) : static_cast<long>(scaled);
        return static_cast<uint8_t>(step < 0 ? 0 : step > 127 ? 127 : step);
    };
    switch (event.type) {
    case V3_EVENT_NOTE_ON:
        return {static_cast<uint8_t>(0x90 | (event.note_on.channel & 0x0F)),
                static_cast<uint8_t>(event.note_on.pitch & 0x7F), seven(event.note_on.velocity)};
    case V3_EVENT_NOTE_OFF:
        return {static_cast<uint8_t>(0x80 | (event.note_off.channel & 0x0F)),
                static_cast<uint8_t>(event.note_off.pitch & 0x7F), seven(event.note_off.velocity)};
    case V3_EVENT_POLY_PRESSURE:
        return {static_cast<uint8_t>(0xA0 | (event.poly_pressure.channel & 0x0F)),
                static_cast<uint8_t>(event.poly_pressure.pitch & 0x7F), seven(event.poly_pressure.pressure)};
    case V3_EVENT_LEGACY_MIDI_CC_OUT: {
        auto const& cc = event.midi_cc_out;
        uint8_t const channel = static_cast<uint8_t>(cc.channel & 0x0F);
        uint8_t const v = static_cast<uint8_t>(cc.value & 0x7F);
        uint8_t const v2 = static_cast<uint8_t>(cc.value2 & 0x7F);
        // Numbers up to 127 are ordinary controllers and the ones above stand for other messages.
        // Pitch bend uses both values, low seven bits first; pressure and program change are two
        // bytes long.
        if (cc.cc_number < 128) return {static_cast<uint8_t>(0xB0 | channel), cc.cc_number, v};
        if (cc.cc_number == 128) return {static_cast<uint8_t>(0xD0 | channel), v};
        if (cc.cc_number == 129) return {static_cast<uint8_t>(0xE0 | channel), v, v2};
        if (cc.cc_number == 130) return {static_cast<uint8_t>(0xC0 | channel), v};
        return {};
    }
    default:
        return {};
    }
}

std::string FormatEvent(v3_event const& event)
{
    std::vector<uint8_t> const midi = EventMidi(event);
    if (!midi.empty()) {
        // Messages of two bytes are padded with a zero, because the formatter is given three.
        uint8_t bytes[3] = {midi[0], midi.size() > 1 ? midi[1] : uint8_t{0}, midi.size() > 2 ? midi[2] : uint8_t{0}};
        return FormatMidiBytes(bytes);
    }
    return "event type " + std::to_string(event.type);
}

}  // namespace vqhost::vst3
