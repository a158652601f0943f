// Load statuses and the message a user sees when loading is refused.
#pragma once

#include <string>

enum LoadStatus {
    LOAD_READY = 0,
    LOAD_SYSTEM_NOT_SUPPORTED = 2,
    LOAD_HOST_REFUSED = 3,
    LOAD_SILENT_REFUSAL = 4,
};

// hostName is the host's display name, used for a refused host.
std::string LoadRefusalText(int status, char const* hostName);
