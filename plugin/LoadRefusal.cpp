/*
 * Builds the message for a failed load; any status without its own branch reads as an internal
 * error, and a null host name as empty brackets.
 */
#include "plugin/LoadRefusal.h"

#include "plugin/SPlugin.h"

std::string LoadRefusalText(int status, char const* hostName)
{
    std::string text = "Failed to load plugin\n(Reason: ";
    if (status == LOAD_SYSTEM_NOT_SUPPORTED) return text + "System not supported\nPlease check the requirements)";
    if (status == LOAD_HOST_REFUSED) return text + "Host not supported (" + (hostName ? hostName : "") + "))";
    return text + "Internal Error\nPlease report to \n" + SPlugin::kSupportAddress + ")";
}
