/*
 * Writes a titled message to standard error.
 */
#include "framework/gui/SInfo.h"

#include <cstdio>

namespace vorn::gui {

void SInfo(char const* text, char const* title)
{
    // Passing null to %s would be undefined behaviour.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
}

}  // namespace vorn::gui
