// A plug-in object built directly in the test process, for state a host
// cannot see (the host code, the directory, the editor's marks). It talks to
// the same recording host the black-box tests use.
#pragma once

#include "host/Host.h"
#include "plugin/VSTPlugin.h"

#include <memory>

namespace vqtest {

struct CorePlugin {
    explicit CorePlugin(vqhost::HostOptions options = vqhost::HostOptions()) : host(std::move(options))
    {
        vqhost::Host::BeginCreation(&host);
        plugin = std::make_unique<VSTPlugin>(vqhost::Host::AudioMaster, status);
        vqhost::Host::EndCreation();
        plugin->getAeffect()->user = &host;
    }

    vqhost::Host host;
    int status = 0;
    std::unique_ptr<VSTPlugin> plugin;
};

}  // namespace vqtest
