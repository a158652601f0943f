// A CLAP plug-in whose one fault is a timer: it registers one at init and,
// when VQ_TIMER_PROBE is "leave", does not unregister it at destroy. Run in
// place, it leaves the audio as it was; nothing else it does breaks a rule.
#include "clap/entry.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Exports a CLAP entry whose factory offers one descriptor and builds a Probe for each Create
// call. The Probe carries the clap_plugin_t given to the host, and plugin_data points back to the
// Probe, which is how Init and Destroy find their state. Init may obtain a timer from the host;
// Destroy decides from the environment whether to give it back, then frees the Probe.
char const* const kFeatures[] = {CLAP_PLUGIN_FEATURE_UTILITY, nullptr};

clap_plugin_descriptor_t const kDescriptor = {
    CLAP_VERSION_INIT, "test.timer-probe", "Timer probe", "", "", "", "", "0", "", const_cast<char const**>(kFeatures),
};

struct Probe {
    clap_plugin_t plugin;
    clap_host_t const* host;
    clap_host_timer_support_t const* timers = nullptr;
    clap_id timer = CLAP_INVALID_ID;
};

Probe* Self(clap_plugin_t const* plugin) { return static_cast<Probe*>(plugin->plugin_data); }

bool Init(clap_plugin_t const* plugin)
{
    Probe* probe = Self(plugin);
    probe->timers =
        static_cast<clap_host_timer_support_t const*>(probe->host->get_extension(probe->host, CLAP_EXT_TIMER_SUPPORT));
    // The id is reset after a refusal in case the host wrote to it, so a valid id means that a
    // timer is held. Init succeeds even without timer support.
    if (probe->timers && !probe->timers->register_timer(probe->host, 50, &probe->timer)) probe->timer = CLAP_INVALID_ID;
    return true;
}

void Destroy(clap_plugin_t const* plugin)
{
    Probe* probe = Self(plugin);
    char const* fault = std::getenv("VQ_TIMER_PROBE");
    bool const leave = fault && std::strcmp(fault, "leave") == 0;
    // A valid id implies that timers is not null, so one test covers both.
    if (!leave && probe->timer != CLAP_INVALID_ID) probe->timers->unregister_timer(probe->host, probe->timer);
    delete probe;
}

bool Activate(clap_plugin_t const*, double, uint32_t, uint32_t) { return true; }
void Deactivate(clap_plugin_t const*) {}
bool Start(clap_plugin_t const*) { return true; }
void Stop(clap_plugin_t const*) {}
void Reset(clap_plugin_t const*) {}
clap_process_status Process(clap_plugin_t const*, clap_process_t const*) { return CLAP_PROCESS_CONTINUE; }
void OnTimer(clap_plugin_t const*, clap_id) {}
clap_plugin_timer_support_t const kTimerSupport = {&OnTimer};

void const* Extension(clap_plugin_t const*, char const* id)
{
    return std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &kTimerSupport : nullptr;
}

void OnMain(clap_plugin_t const*) {}

uint32_t Count(clap_plugin_factory_t const*) { return 1; }
clap_plugin_descriptor_t const* Descriptor(clap_plugin_factory_t const*, uint32_t i)
{
    return i == 0 ? &kDescriptor : nullptr;
}

clap_plugin_t const* Create(clap_plugin_factory_t const*, clap_host_t const* host, char const*)
{
    // The callbacks stand in the field order of clap_plugin_t. plugin_data starts as null and is
    // set once the address is known; the host holds the object until Destroy deletes it.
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

// A host looks this symbol up by name, so it needs an unmangled name and has to stay visible when
// the build hides symbols by default.
extern "C" __attribute__((visibility("default")))
clap_plugin_entry_t const clap_entry = {CLAP_VERSION_INIT, &EntryInit, &EntryDeinit, &Factory};
