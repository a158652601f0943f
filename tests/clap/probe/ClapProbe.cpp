// A CLAP plug-in that breaks the format's thread rules on purpose, so that
// the tests see the host tool notice: it asks the host for an extension
// inside create_plugin, and calls main-thread host functions from process.
#include "clap/entry.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"

#include <cstring>

namespace {

char const* const kFeatures[] = {CLAP_PLUGIN_FEATURE_UTILITY, nullptr};

clap_plugin_descriptor_t const kDescriptor = {
    CLAP_VERSION_INIT, "test.probe", "Probe", "", "", "", "", "0", "", const_cast<char const**>(kFeatures),
};

struct Probe {
    clap_plugin_t plugin;
    clap_host_t const* host;
};

clap_host_params_t const* HostParams(clap_host_t const* host)
{
    return static_cast<clap_host_params_t const*>(host->get_extension(host, CLAP_EXT_PARAMS));
}

bool Init(clap_plugin_t const*) { return true; }
void Destroy(clap_plugin_t const* plugin) { delete static_cast<Probe*>(plugin->plugin_data); }
bool Activate(clap_plugin_t const*, double, uint32_t, uint32_t) { return true; }
void Deactivate(clap_plugin_t const*) {}
bool Start(clap_plugin_t const*) { return true; }
void Stop(clap_plugin_t const*) {}
void Reset(clap_plugin_t const*) {}
void const* Extension(clap_plugin_t const*, char const*) { return nullptr; }
void OnMain(clap_plugin_t const*) {}

clap_process_status Process(clap_plugin_t const* plugin, clap_process_t const*)
{
    clap_host_t const* host = static_cast<Probe*>(plugin->plugin_data)->host;
    if (clap_host_params_t const* params = HostParams(host)) {
        params->rescan(host, CLAP_PARAM_RESCAN_VALUES);  // main thread only
        params->request_flush(host);  // never from the audio thread
    }
    if (auto const* state = static_cast<clap_host_state_t const*>(host->get_extension(host, CLAP_EXT_STATE)))
        state->mark_dirty(host);  // main thread only
    return CLAP_PROCESS_CONTINUE;
}

uint32_t Count(clap_plugin_factory_t const*) { return 1; }
clap_plugin_descriptor_t const* Descriptor(clap_plugin_factory_t const*, uint32_t i)
{
    return i == 0 ? &kDescriptor : nullptr;
}

clap_plugin_t const* Create(clap_plugin_factory_t const*, clap_host_t const* host, char const*)
{
    HostParams(host);  // not allowed before init
    auto* probe = new Probe{{&kDescriptor, nullptr, &Init, &Destroy, &Activate, &Deactivate, &Start, &Stop, &Reset,
                             &Process, &Extension, &OnMain},
                            host};
    probe->plugin.plugin_data = probe;
    return &probe->plugin;
}

clap_plugin_factory_t const kFactory = {&Count, &Descriptor, &Create};

bool EntryInit(char const*) { return true; }
void EntryDeinit() {}
void const* Factory(char const* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; }

}  // namespace

extern "C" __attribute__((visibility("default")))
clap_plugin_entry_t const clap_entry = {CLAP_VERSION_INIT, &EntryInit, &EntryDeinit, &Factory};
