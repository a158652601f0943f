/*
 * Loads one LV2 plug-in through lilv and runs it block by block, with the host owning the memory
 * that its connected ports point at. Open finds the plug-in and hands over to Setup, which sorts
 * the ports, instantiates and makes the lasting connections. After Activate, Run turns events into
 * an atom sequence for RunRaw, which binds the block's audio, runs the plug-in and copies out the
 * events it wrote. Control values reach the plug-in through the floats its ports are connected to,
 * and state travels as a list of properties keyed by URID.
 */
#include "host/lv2/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace vqhost {

// Anything containing "://" passes without a lookup, and Open applies the same test to choose
// between URI and bundle. Other names must be an existing folder; a plain file is refused.
bool IsLv2Name(std::string const& given)
{
    if (given.find("://") != std::string::npos) return true;
    struct stat info {};
    return stat(given.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Both C structs carry this object's address as their handle, so the map must stay where it was
// built while a plug-in may call it.
Lv2UridMap::Lv2UridMap()
{
    map.handle = this;
    map.map = [](LV2_URID_Map_Handle handle, char const* uri) { return static_cast<Lv2UridMap*>(handle)->Map(uri); };
    unmap.handle = this;
    unmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<Lv2UridMap*>(handle)->Unmap(urid);
    };
}

// Ids count up from 1 in order of first use: the first URI gets 1, the next new one 2, and a
// repeat gets its old id. 0 is kept for a null URI. An id therefore has meaning only within the
// map that issued it.
LV2_URID Lv2UridMap::Map(char const* uri)
{
    if (!uri) return 0;
    std::lock_guard<std::mutex> guard(lock);
    auto const found = ids.find(uri);
    if (found != ids.end()) return found->second;
    // Each string has its own heap allocation, so the pointers Unmap has returned stay valid when
    // the vector grows.
    uris.push_back(std::make_unique<std::string>(uri));
    LV2_URID const id = static_cast<LV2_URID>(uris.size());
    ids.emplace(uri, id);
    return id;
}

char const* Lv2UridMap::Unmap(LV2_URID urid)
{
    std::lock_guard<std::mutex> guard(lock);
    if (urid == 0 || urid > uris.size()) return nullptr;
    return uris[urid - 1]->c_str();
}

// Fills the buffer with as many events as fit, in the given order. At the first that does not fit
// it returns false, leaving a well-formed sequence of the earlier ones. Events are not sorted, so
// the caller supplies them in frame order.
bool WriteSequence(std::vector<Lv2Event> const& events, LV2_URID sequenceType, void* buffer, uint32_t capacity)
{
    if (capacity < sizeof(LV2_Atom_Sequence)) return false;
    auto* sequence = static_cast<LV2_Atom_Sequence*>(buffer);
    sequence->atom.type = sequenceType;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    for (Lv2Event const& event : events) {
        uint32_t const bodySize = static_cast<uint32_t>(event.body.size());
        // The atom's size leaves out its own 8-byte header, which the capacity check adds back. A
        // 3-byte body is padded to 8 and needs 16 + 8 = 24 bytes, so the first such event takes
        // the size from 8 to 32 and the buffer use to 40. The padding keeps the next event on an
        // 8-byte boundary.
        uint32_t const needed = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(bodySize);
        if (sizeof(LV2_Atom) + sequence->atom.size + needed > capacity) return false;
        auto* slot = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) +
                                                       lv2_atom_pad_size(sequence->atom.size));
        slot->time.frames = event.frame;
        slot->body.type = event.type;
        slot->body.size = bodySize;
        if (bodySize) std::memcpy(slot + 1, event.body.data(), bodySize);
        sequence->atom.size += needed;
    }
    return true;
}

// Returns null with error set on failure; the destructor then releases whatever was already
// created. The plug-in description belongs to the lilv world, which is why the instance keeps the
// world for its whole life.
std::unique_ptr<Lv2Instance> Lv2Instance::Open(std::string const& given, double rate, std::string& error)
{
    std::unique_ptr<Lv2Instance> self(new Lv2Instance());
    self->world = lilv_world_new();
    if (!self->world) {
        error = "lilv cannot start";
        return nullptr;
    }
    LilvPlugins const* plugins = nullptr;
    if (given.find("://") != std::string::npos) {
        lilv_world_load_all(self->world);
        plugins = lilv_world_get_all_plugins(self->world);
        LilvNode* uri = lilv_new_uri(self->world, given.c_str());
        self->plugin = lilv_plugins_get_by_uri(plugins, uri);
        lilv_node_free(uri);
        if (!self->plugin) {
            error = "no LV2 plug-in " + given + " in LV2_PATH";
            return nullptr;
        }
    } else {
        char resolved[PATH_MAX];
        if (!realpath(given.c_str(), resolved)) {
            error = "cannot open the bundle " + given;
            return nullptr;
        }
        std::string path = resolved;
        // Bundle URIs end in a slash, and the comparison below is on whole URIs, so "/tmp/a.lv2"
        // has to become "/tmp/a.lv2/" to match.
        if (path.back() != '/') path += '/';
        // Only the named bundle is loaded here, not everything in LV2_PATH, so the specifications
        // and plug-in classes have to be loaded separately.
        lilv_world_load_specifications(self->world);
        lilv_world_load_plugin_classes(self->world);
        LilvNode* bundle = lilv_new_file_uri(self->world, nullptr, path.c_str());
        lilv_world_load_bundle(self->world, bundle);
        plugins = lilv_world_get_all_plugins(self->world);
        // If the bundle holds several plug-ins, the first in lilv's order is taken.
        LILV_FOREACH(plugins, i, plugins)
        {
            LilvPlugin const* candidate = lilv_plugins_get(plugins, i);
            if (lilv_node_equals(lilv_plugin_get_bundle_uri(candidate), bundle)) {
                self->plugin = candidate;
                break;
            }
        }
        lilv_node_free(bundle);
        if (!self->plugin) {
            error = "no LV2 plug-in in the bundle " + given;
            return nullptr;
        }
    }
    if (!self->Setup(rate, error)) return nullptr;
    return self;
}

std::string Lv2Instance::Uri() const { return lilv_node_as_uri(lilv_plugin_get_uri(plugin)); }

bool Lv2Instance::Setup(double rate, std::string& error)
{
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr)) {
        bundlePath = path;
        lilv_free(path);
    }
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* x11Class = lilv_new_uri(world, LV2_UI__X11UI);
    uint32_t const count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(count, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    int audioInputs = 0;
    int audioOutputs = 0;
    for (uint32_t i = 0; i < count; ++i) {
        LilvPort const* port = lilv_plugin_get_port_by_index(plugin, i);
        bool const input = lilv_port_is_a(plugin, port, inputClass);
        // The first two audio ports in each direction are kept, and the first atom port. A mono
        // plug-in fills only slot 0; RunRaw skips slots whose port number is negative.
        if (lilv_port_is_a(plugin, port, audioClass)) {
            if (input && audioInputs < 2) audioIn[audioInputs++] = static_cast<int>(i);
            if (!input && audioOutputs < 2) audioOut[audioOutputs++] = static_cast<int>(i);
        } else if (lilv_port_is_a(plugin, port, controlClass) && input) {
            controls.push_back(i);
            controlValues.push_back(defaults[i]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            if (input && eventIn < 0) eventIn = static_cast<int>(i);
            if (!input && eventOut < 0) eventOut = static_cast<int>(i);
        }
    }
    if (LilvUIs* uis = lilv_plugin_get_uis(plugin)) {
        LILV_FOREACH(uis, i, uis)
        {
            LilvUI const* ui = lilv_uis_get(uis, i);
            // The first X11 UI wins; without one, uiUri and uiBinary are left as they were.
            if (!lilv_ui_is_a(ui, x11Class)) continue;
            uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
            if (char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr)) {
                uiBinary = file;
                lilv_free(file);
            }
            break;
        }
        lilv_uis_free(uis);
    }
    for (LilvNode* node : {audioClass, controlClass, atomClass, inputClass, x11Class})
        lilv_node_free(node);

    LV2_Feature mapFeature = {LV2_URID__map, urids.MapFeature()};
    LV2_Feature unmapFeature = {LV2_URID__unmap, urids.UnmapFeature()};
    LV2_Feature const* features[] = {&mapFeature, &unmapFeature, nullptr};
    instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!instance) {
        error = "the LV2 plug-in " + Uri() + " did not instantiate";
        return false;
    }
    state = static_cast<LV2_State_Interface const*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    inputBuffer.assign(kAtomCapacity / 8, 0);
    outputBuffer.assign(kAtomCapacity / 8, 0);
    // The plug-in keeps these addresses, so controlValues must not grow or be reassigned from here
    // on. Connecting waits until the port loop has added its last value for the same reason.
    for (size_t i = 0; i < controls.size(); ++i)
        lilv_instance_connect_port(instance, controls[i], &controlValues[i]);
    if (eventIn >= 0) lilv_instance_connect_port(instance, static_cast<uint32_t>(eventIn), inputBuffer.data());
    if (eventOut >= 0) lilv_instance_connect_port(instance, static_cast<uint32_t>(eventOut), outputBuffer.data());
    return true;
}

// The instance goes before the world, because it was made from plug-in data the world owns.
// Deactivation has to come before freeing.
Lv2Instance::~Lv2Instance()
{
    if (instance) {
        if (active) lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    if (world) lilv_world_free(world);
}

// The index counts input control ports only, in port order. If ports 0 to 4 are audio and atom
// ports and port 5 is the first control input, index 0 means port 5. An index out of range is
// ignored.
void Lv2Instance::SetControl(size_t index, float value)
{
    if (index < controlValues.size()) controlValues[index] = value;
}

float Lv2Instance::Control(size_t index) const { return index < controlValues.size() ? controlValues[index] : 0.0f; }

// Takes the plug-in's own port number instead of the index, and returns false if that port is not
// an input control.
bool Lv2Instance::SetControlPort(uint32_t port, float value)
{
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] != port) continue;
        controlValues[i] = value;
        return true;
    }
    return false;
}

// The flag makes repeated calls harmless and tells the destructor whether to deactivate.
void Lv2Instance::Activate()
{
    if (active) return;
    lilv_instance_activate(instance);
    active = true;
}

void Lv2Instance::Deactivate()
{
    if (!active) return;
    lilv_instance_deactivate(instance);
    active = false;
}

std::vector<Lv2Event> Lv2Instance::Run(std::vector<Lv2Event> const& input, float* const* in, float* const* out,
                                       uint32_t frames)
{
    WriteSequence(input, Map(LV2_ATOM__Sequence), inputBuffer.data(), kAtomCapacity);
    return RunRaw(inputBuffer.data(), in, out, frames);
}

// The caller's eventInput must hold a complete atom sequence. Either audio array, or a channel in
// it, may be null; the spare buffer then stands in, so a kept port still points at enough frames.
std::vector<Lv2Event> Lv2Instance::RunRaw(void* eventInput, float* const* in, float* const* out, uint32_t frames)
{
    if (spareAudio.size() < frames) spareAudio.assign(frames, 0.0f);
    for (int c = 0; c < 2; ++c) {
        if (audioIn[c] >= 0)
            lilv_instance_connect_port(instance, static_cast<uint32_t>(audioIn[c]),
                                       in && in[c] ? in[c] : spareAudio.data());
        if (audioOut[c] >= 0)
            lilv_instance_connect_port(instance, static_cast<uint32_t>(audioOut[c]),
                                       out && out[c] ? out[c] : spareAudio.data());
    }
    if (eventIn >= 0) lilv_instance_connect_port(instance, static_cast<uint32_t>(eventIn), eventInput);
    auto* output = reinterpret_cast<LV2_Atom*>(outputBuffer.data());
    // Before each run the output atom announces its free space: type Chunk, with the body size as
    // room. An outputRoom of 64 gives 56 after the 8-byte header. The plug-in overwrites both
    // fields, so they must be set again for every block.
    output->type = Map(LV2_ATOM__Chunk);
    uint32_t const room = outputRoom < kAtomCapacity ? outputRoom : kAtomCapacity;
    output->size = room > sizeof(LV2_Atom) ? room - static_cast<uint32_t>(sizeof(LV2_Atom)) : 0;
    lilv_instance_run(instance, frames);
    // The caller's buffer may be gone after this call, so the port goes back to the instance's
    // own.
    if (eventIn >= 0) lilv_instance_connect_port(instance, static_cast<uint32_t>(eventIn), inputBuffer.data());
    return ReadOutput();
}

std::vector<Lv2Event> Lv2Instance::ReadOutput()
{
    std::vector<Lv2Event> events;
    auto const* sequence = reinterpret_cast<LV2_Atom_Sequence const*>(outputBuffer.data());
    // A plug-in that wrote nothing leaves the type at Chunk, which yields no events. The size
    // limit keeps the end pointer inside the buffer.
    if (sequence->atom.type != Map(LV2_ATOM__Sequence) || sequence->atom.size > kAtomCapacity - sizeof(LV2_Atom))
        return events;
    auto const* end = reinterpret_cast<uint8_t const*>(&sequence->body) + sequence->atom.size;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        auto const* body = reinterpret_cast<uint8_t const*>(event + 1);
        // The loop macro checks only where an event starts. An event whose header or body would
        // pass the end stops the reading, and those before it are kept.
        if (body > end || event->body.size > static_cast<size_t>(end - body)) break;
        events.push_back({event->time.frames, event->body.type, std::vector<uint8_t>(body, body + event->body.size)});
    }
    return events;
}

namespace {

struct StateStore {
    std::vector<Lv2Instance::Property>* properties;
};

// The value is copied, since the plug-in's pointer need only last for the call. A key stored twice
// is kept twice, and RetrieveProperty finds the first.
LV2_State_Status StoreProperty(LV2_State_Handle handle, uint32_t key, void const* value, size_t size, uint32_t type,
                               uint32_t flags)
{
    auto* store = static_cast<StateStore*>(handle);
    auto const* bytes = static_cast<uint8_t const*>(value);
    store->properties->push_back({key, type, flags, std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
}

// The handle is the property vector itself, not a StateStore. The returned pointer leads into that
// vector, which must stay unchanged while restore runs. For an unknown key the out parameters are
// untouched.
void const* RetrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto const* properties = static_cast<std::vector<Lv2Instance::Property> const*>(handle);
    for (Lv2Instance::Property const& property : *properties) {
        if (property.key != key) continue;
        *size = property.value.size();
        *type = property.type;
        *flags = property.flags;
        return property.value.data();
    }
    return nullptr;
}

}  // namespace

// Keys and types are recorded as this instance's URIDs, so they need translating through their
// URIs before another map can use them. New properties are appended to what the list already
// holds.
LV2_State_Status Lv2Instance::Save(std::vector<Property>& properties)
{
    if (!state) return LV2_STATE_ERR_NO_FEATURE;
    StateStore store{&properties};
    return state->save(lilv_instance_get_handle(instance), StoreProperty, &store, LV2_STATE_IS_POD, nullptr);
}

LV2_State_Status Lv2Instance::Restore(std::vector<Property> const& properties)
{
    if (!state) return LV2_STATE_ERR_NO_FEATURE;
    // The cast only fits the list through the untyped handle; RetrieveProperty reads it as const
    // again.
    return state->restore(lilv_instance_get_handle(instance), RetrieveProperty,
                          const_cast<std::vector<Property>*>(&properties), LV2_STATE_IS_POD, nullptr);
}

}  // namespace vqhost
