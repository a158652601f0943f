/*
 * Hosts one LV2 plug-in through lilv, without a user interface or a worker thread. Loading finds
 * the plug-in, offers it features, instantiates it, connects a buffer to its ports and applies a
 * default state if it asks for one. The caller then sets controls, restores state, supplies MIDI,
 * activates and runs blocks. Work the plug-in schedules is queued and carried out on the calling
 * thread after loading, after a restore and after each block. The plug-in holds raw pointers to
 * ports, options and features, so these must stay in place while it lives.
 */
#include "tests/synth/SynthHost.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vqsynth {

namespace {

// Paths pass through unchanged in both directions. Each result is a fresh malloc copy, because the
// plug-in owns it and gives it back through FreePath, which calls free.
char* AbstractPath(LV2_State_Map_Path_Handle, char const* path) { return strdup(path); }
char* AbsolutePath(LV2_State_Map_Path_Handle, char const* path) { return strdup(path); }
void FreePath(LV2_State_Free_Path_Handle, char* path) { std::free(path); }

// Nodes looked up once per plug-in.
struct Classes {
    // Each node made here belongs to this object and is freed in the destructor, so the world must
    // still exist at that point.
    explicit Classes(LilvWorld* world)
        : audio(lilv_new_uri(world, LV2_CORE__AudioPort)), cv(lilv_new_uri(world, LV2_CORE__CVPort)),
          control(lilv_new_uri(world, LV2_CORE__ControlPort)), atom(lilv_new_uri(world, LV2_ATOM__AtomPort)),
          input(lilv_new_uri(world, LV2_CORE__InputPort)), midiEvent(lilv_new_uri(world, LV2_MIDI__MidiEvent)),
          supports(lilv_new_uri(world, LV2_ATOM__supports)), optional(lilv_new_uri(world, LV2_CORE__connectionOptional))
    {
    }
    ~Classes()
    {
        for (LilvNode* node : {audio, cv, control, atom, input, midiEvent, supports, optional})
            lilv_node_free(node);
    }
    LilvNode *audio, *cv, *control, *atom, *input, *midiEvent, *supports, *optional;
};

// The vectors run in parallel: entry i of bodies, keys and types describes one property. The
// object has to last only as long as the restore call that reads it.
struct RestoreSource {
    std::vector<StateValue> const* values;
    std::vector<std::string> bodies;  // NUL-terminated, as atom strings and paths are
    std::vector<LV2_URID> keys;
    std::vector<LV2_URID> types;
};

// Called by the plug-in during its restore, once for each key it wants. The pointer returned leads
// into the source's own strings, so it holds only until that restore ends; null tells the plug-in
// that the key was not saved.
void const* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* source = static_cast<RestoreSource*>(handle);
    for (size_t i = 0; i < source->keys.size(); ++i) {
        // The size counts the terminating NUL that atom strings include: "abc" is reported as 4
        // bytes.
        if (source->keys[i] != key) continue;
        *size = source->bodies[i].size() + 1;
        *type = source->types[i];
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return source->bodies[i].c_str();
    }
    return nullptr;
}

// lilv calls this for the port values of a default state. Values that are not the size of a float
// are dropped, and SetControl's answer is ignored, so a symbol without a matching input control
// does no harm to the rest.
void SetPortValue(char const* symbol, void* data, void const* value, uint32_t size, uint32_t type)
{
    auto* plugin = static_cast<HostedPlugin*>(data);
    if (size == sizeof(float) && type) plugin->SetControl(symbol, *static_cast<float const*>(value));
}

}  // namespace

// Discovery happens once, here. Hosted plug-ins keep pointers to this object and to lilv data
// owned by its world, so it must outlive them.
SynthWorld::SynthWorld() : world(lilv_world_new()) { lilv_world_load_all(world); }

SynthWorld::~SynthWorld() { lilv_world_free(world); }

// Returns null with the reason in error when a step fails. The error should come in empty: the
// feature check below adds to it and takes any text in it as a missing feature.
std::unique_ptr<HostedPlugin> HostedPlugin::Load(SynthWorld& world, std::string const& uri, double rate,
                                                 uint32_t blockLength, bool verbose, std::string& error)
{
    // Owned from the start, so an early return destroys the half-built object; the destructor
    // copes with an instance that was never made.
    std::unique_ptr<HostedPlugin> self(new HostedPlugin());
    self->world = &world;
    self->uri = uri;
    self->verbose = verbose;
    self->blockLength = blockLength;
    LilvNode* node = lilv_new_uri(world.World(), uri.c_str());
    self->plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.World()), node);
    lilv_node_free(node);
    if (!self->plugin) {
        error = "no LV2 plug-in " + uri + " in LV2_PATH";
        return nullptr;
    }

    // The options hold addresses, not copies, so these values are members and not locals of this
    // function.
    self->sampleRate = static_cast<float>(rate);
    self->minBlock = 1;
    self->maxBlock = static_cast<int32_t>(blockLength);
    self->sequenceSize = kAtomCapacity;
    LV2_URID const intType = world.Map(LV2_ATOM__Int);
    LV2_URID const floatType = world.Map(LV2_ATOM__Float);
    auto option = [&](char const* key, uint32_t size, LV2_URID type, void const* value) {
        self->options.push_back({LV2_OPTIONS_INSTANCE, 0, world.Map(key), size, type, value});
    };
    option(LV2_PARAMETERS__sampleRate, sizeof(float), floatType, &self->sampleRate);
    option(LV2_BUF_SIZE__minBlockLength, sizeof(int32_t), intType, &self->minBlock);
    option(LV2_BUF_SIZE__maxBlockLength, sizeof(int32_t), intType, &self->maxBlock);
    option(LV2_BUF_SIZE__nominalBlockLength, sizeof(int32_t), intType, &self->maxBlock);
    option(LV2_BUF_SIZE__sequenceSize, sizeof(int32_t), intType, &self->sequenceSize);
    // A zeroed entry marks the end of the options for the plug-in. It must be added before
    // options.data() is taken below, as growing the vector may move it.
    self->options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    self->schedule = {self.get(), &HostedPlugin::Schedule};
    self->log = {self.get(), &HostedPlugin::Printf, &HostedPlugin::VPrintf};
    self->mapPath = {nullptr, AbstractPath, AbsolutePath};
    self->freePath = {nullptr, FreePath};
    self->featureList = {
        {LV2_URID__map, world.Urids().MapFeature()},  {LV2_URID__unmap, world.Urids().UnmapFeature()},
        {LV2_OPTIONS__options, self->options.data()}, {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_WORKER__schedule, &self->schedule},      {LV2_LOG__log, &self->log},
        {LV2_STATE__mapPath, &self->mapPath},         {LV2_STATE__freePath, &self->freePath},
        {LV2_STATE__loadDefaultState, nullptr},       {LV2_CORE__hardRTCapable, nullptr},
    };
    // The array points into featureList, which must not change size from here on. LV2 expects a
    // null pointer at its end.
    for (LV2_Feature const& feature : self->featureList)
        self->features.push_back(&feature);
    self->features.push_back(nullptr);

    // Checked before instantiation, so that the error can name what is lacking. The names are
    // gathered first, separated by commas, and the list is freed before either outcome.
    if (LilvNodes* required = lilv_plugin_get_required_features(self->plugin)) {
        LILV_FOREACH(nodes, i, required)
        {
            char const* wanted = lilv_node_as_uri(lilv_nodes_get(required, i));
            bool offered = false;
            for (LV2_Feature const& feature : self->featureList)
                offered = offered || std::strcmp(feature.URI, wanted) == 0;
            if (!offered) error += std::string(error.empty() ? "" : ", ") + wanted;
        }
        lilv_nodes_free(required);
        if (!error.empty()) {
            error = uri + " needs features this host does not offer: " + error;
            return nullptr;
        }
    }

    self->instance = lilv_plugin_instantiate(self->plugin, rate, self->features.data());
    if (!self->instance) {
        error = "the LV2 plug-in " + uri + " did not instantiate";
        return nullptr;
    }
    // The worker comes before the default state, so that work scheduled by that restore can be
    // done. The ports come before it too, since SetPortValue looks them up by symbol.
    self->FindWorker();
    if (!self->ConnectPorts(error)) return nullptr;

    // A plug-in that asks for it gets its default state, as lilv hosts do.
    LilvNode* loadDefault = lilv_new_uri(world.World(), LV2_STATE__loadDefaultState);
    bool const wantsDefault = lilv_plugin_has_feature(self->plugin, loadDefault);
    lilv_node_free(loadDefault);
    if (wantsDefault) {
        // No state found is not an error: the plug-in then keeps the port defaults.
        if (LilvState* state = lilv_state_new_from_world(world.World(), world.Urids().MapFeature(),
                                                         lilv_plugin_get_uri(self->plugin))) {
            lilv_state_restore(state, self->instance, SetPortValue, self.get(), 0, self->features.data());
            lilv_state_free(state);
        }
    }
    // Finishes what the plug-in scheduled while it was instantiated or restored, so the caller
    // receives it settled.
    self->DoQueuedWork();
    return self;
}

HostedPlugin::~HostedPlugin()
{
    if (!instance) return;
    // LV2 requires an activated instance to be deactivated before it is cleaned up.
    if (active) lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

void HostedPlugin::FindWorker()
{
    // Stays null for a plug-in without a worker interface, which the other methods test before
    // use.
    worker =
        static_cast<LV2_Worker_Interface const*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
}

bool HostedPlugin::ConnectPorts(std::string& error)
{
    LilvWorld* lilv = world->World();
    Classes const is(lilv);
    uint32_t const count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    // Sized once, before any address is taken: the plug-in, midiIn, midiOut and audioOuts will
    // point into these ports, so the vector must not be resized afterwards.
    ports.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        LilvPort const* lport = lilv_plugin_get_port_by_index(plugin, i);
        Port& port = ports[i];
        port.index = i;
        port.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, lport));
        port.input = lilv_port_is_a(plugin, lport, is.input);
        if (lilv_port_is_a(plugin, lport, is.control)) {
            port.kind = Port::Control;
            float value = defaults[i];
            // lilv reports a missing default or minimum as NaN. A port with no default and a
            // minimum of 0.5 starts at 0.5; with neither it starts at 0.
            if (std::isnan(value)) value = std::isnan(minimum[i]) ? 0.0f : minimum[i];
            port.value = value;
        } else if (lilv_port_is_a(plugin, lport, is.audio) || lilv_port_is_a(plugin, lport, is.cv)) {
            port.kind = Port::Audio;
            // Holds one block at the length given to Load, so Run must not be asked for more
            // frames than that. CV ports share this branch, and their outputs are listed with the
            // audio outputs.
            port.audio.assign(blockLength, 0.0f);
        } else if (lilv_port_is_a(plugin, lport, is.atom)) {
            port.kind = Port::Atom;
            // Elements of 64 bits give the buffer the 8-byte alignment that LV2 atoms need.
            port.atom.assign(kAtomCapacity / sizeof(uint64_t), 0);
        } else if (!lilv_port_has_property(plugin, lport, is.optional)) {
            error = uri + ": port " + port.symbol + " is of a kind this host does not connect";
            return false;
        }
    }
    LV2_URID const sequenceType = world->Map(LV2_ATOM__Sequence);
    for (Port& port : ports) {
        // Stays null for an optional port of an unknown kind, which LV2 allows to be connected to
        // nothing.
        void* data = nullptr;
        if (port.kind == Port::Control) data = &port.value;
        if (port.kind == Port::Audio) data = port.audio.data();
        if (port.kind == Port::Atom) {
            data = port.atom.data();
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(data);
            sequence->atom.type = sequenceType;
            // A size that covers the body header alone means a sequence with no events.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            LilvPort const* lport = lilv_plugin_get_port_by_index(plugin, port.index);
            bool const midi = lilv_port_supports_event(plugin, lport, is.midiEvent);
            // Only the first MIDI input and the first MIDI output are kept; further ones are
            // connected but not exposed here.
            if (port.input && midi && midiInPort < 0) {
                midiInPort = static_cast<int>(port.index);
                midiIn = sequence;
            }
            if (!port.input && midi && !midiOut) midiOut = sequence;
        }
        if (port.kind == Port::Audio && !port.input) audioOuts.push_back(&port.audio);
        lilv_instance_connect_port(instance, port.index, data);
    }
    return true;
}

// The plug-in reads the value through the connected pointer, so a change counts from the next run.
// The value is not limited to the port's range. False means that no input control has this symbol.
bool HostedPlugin::SetControl(std::string const& symbol, float value)
{
    for (Port& port : ports) {
        if (port.kind != Port::Control || !port.input || port.symbol != symbol) continue;
        port.value = value;
        return true;
    }
    return false;
}

bool HostedPlugin::HasControl(std::string const& symbol) const
{
    for (Port const& port : ports)
        if (port.kind == Port::Control && port.input && port.symbol == symbol) return true;
    return false;
}

// Hands the plug-in string values under mapped keys. An instance must exist, and the values are
// copied, so the caller's list is free again on return.
bool HostedPlugin::Restore(std::vector<StateValue> const& values, std::string& error)
{
    auto const* state =
        static_cast<LV2_State_Interface const*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (!state) {
        error = uri + " has no state interface";
        return false;
    }
    RestoreSource source{&values, {}, {}, {}};
    // All entries are stored before the restore starts, so the pointers Retrieve gives out are not
    // moved by a growing vector.
    for (StateValue const& value : values) {
        source.bodies.push_back(value.value);
        source.keys.push_back(world->Map(value.key.c_str()));
        source.types.push_back(world->Map(value.type.c_str()));
    }
    LV2_State_Status const status = state->restore(lilv_instance_get_handle(instance), Retrieve, &source,
                                                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (status != LV2_STATE_SUCCESS) {
        error = uri + " refused its state (status " + std::to_string(status) + ")";
        return false;
    }
    // A plug-in may leave the slow part of a restore, such as loading a file, to its worker; it is
    // done before success is reported.
    DoQueuedWork();
    return true;
}

// The caller's sequence is borrowed, not copied, and must stay valid for the runs that use it.
// Passing null connects the host's own buffer again. The cast is needed because the port call
// takes a plain void pointer.
void HostedPlugin::ConnectMidiInput(LV2_Atom_Sequence const* sequence)
{
    if (midiInPort < 0) return;
    void* data = sequence ? const_cast<LV2_Atom_Sequence*>(sequence) : static_cast<void*>(midiIn);
    lilv_instance_connect_port(instance, static_cast<uint32_t>(midiInPort), data);
}

// Empties the host's own buffer, whatever is connected at the time. Run leaves the MIDI input
// alone, so events written there would be played again in each block until this is called.
void HostedPlugin::ClearMidiInput()
{
    if (!midiIn) return;
    midiIn->atom.type = world->Map(LV2_ATOM__Sequence);
    midiIn->atom.size = sizeof(LV2_Atom_Sequence_Body);
    midiIn->body.unit = 0;
    midiIn->body.pad = 0;
}

void HostedPlugin::Activate()
{
    // A second call does nothing, as LV2 does not allow an active instance to be activated again.
    // Run does not activate by itself, so this must come first.
    if (active) return;
    lilv_instance_activate(instance);
    active = true;
}

void HostedPlugin::Run(uint32_t frames)
{
    LV2_URID const chunkType = world->Map(LV2_ATOM__Chunk);
    LV2_URID const sequenceType = world->Map(LV2_ATOM__Sequence);
    // Atom buffers are prepared again for each block, because the plug-in overwrote its outputs in
    // the one before.
    for (Port& port : ports) {
        if (port.kind != Port::Atom) continue;
        auto* atom = reinterpret_cast<LV2_Atom*>(port.atom.data());
        if (port.input) {
            // Inputs other than the MIDI one stay empty sequences.
            if (static_cast<int>(port.index) == midiInPort) continue;
            atom->type = sequenceType;
            atom->size = sizeof(LV2_Atom_Sequence_Body);
        } else {
            // By LV2 convention an output atom first tells the plug-in its room: a chunk whose
            // size is the capacity less the atom header. The plug-in then writes its sequence over
            // it.
            atom->type = chunkType;
            atom->size = kAtomCapacity - sizeof(LV2_Atom);
        }
    }
    lilv_instance_run(instance, frames);
    // Work asked for in the block is done when it ends, its replies handed
    // back, as a worker thread that is always done before the next block.
    DoQueuedWork();
    // Comes after the replies have been delivered, the order the LV2 worker extension sets for a
    // block.
    if (worker && worker->end_run) worker->end_run(lilv_instance_get_handle(instance));
}

void HostedPlugin::DoQueuedWork()
{
    if (!worker || !worker->work) return;
    std::vector<WorkItem> queued;
    // The queue is swapped out before the loop, so work scheduled while the items are handled goes
    // into the empty member and cannot disturb the iteration.
    queued.swap(pendingWork);
    for (WorkItem const& item : queued)
        worker->work(lilv_instance_get_handle(instance), &HostedPlugin::Respond, this,
                     static_cast<uint32_t>(item.data.size()), item.data.data());
    // Replies may schedule more work: that is done next time.
    std::vector<WorkItem> ready;
    // Replies are collected while the work is done and delivered only after all of it, each in the
    // order it was given.
    ready.swap(replies);
    for (WorkItem const& reply : ready)
        if (worker->work_response)
            worker->work_response(lilv_instance_get_handle(instance), static_cast<uint32_t>(reply.data.size()),
                                  reply.data.data());
}

// Work is only queued here: the plug-in may be inside its run.
LV2_Worker_Status HostedPlugin::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, void const* data)
{
    auto* self = static_cast<HostedPlugin*>(handle);
    auto const* bytes = static_cast<uint8_t const*>(data);
    // The bytes are copied because the plug-in may reuse its memory as soon as this returns.
    self->pendingWork.push_back({std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_WORKER_SUCCESS;
}

// Called from inside the plug-in's work function. It only stores a copy; DoQueuedWork hands it to
// work_response later.
LV2_Worker_Status HostedPlugin::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, void const* data)
{
    auto* self = static_cast<HostedPlugin*>(handle);
    auto const* bytes = static_cast<uint8_t const*>(data);
    self->replies.push_back({std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_WORKER_SUCCESS;
}

int HostedPlugin::Printf(LV2_Log_Handle handle, LV2_URID type, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    // Both log entry points share one filter and one output format by passing the argument list
    // on.
    int const written = VPrintf(handle, type, format, args);
    va_end(args);
    return written;
}

int HostedPlugin::VPrintf(LV2_Log_Handle handle, LV2_URID type, char const* format, va_list args)
{
    auto* self = static_cast<HostedPlugin*>(handle);
    bool const error = type == self->world->Map(LV2_LOG__Error);
    // Errors are printed even when the host is quiet; other messages need verbose, and 0 reports
    // that nothing was written.
    if (!self->verbose && !error) return 0;
    std::fprintf(stderr, "%s: ", self->uri.c_str());
    return std::vfprintf(stderr, format, args);
}

}  // namespace vqsynth
