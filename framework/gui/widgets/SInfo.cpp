#include "framework/gui/widgets/SInfo.h"

#include "framework/gui/widgets/SInfoBox.h"

#include <cstdio>

namespace vorn::gui {

void SInfo(char const* text, char const* title)
{
    // Hosts and scanners often run where nobody sees the screen.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    // Without any X display the line above is all there is.
    SInfoBox::Instance().Show(text, title);
}

}  // namespace vorn::gui
