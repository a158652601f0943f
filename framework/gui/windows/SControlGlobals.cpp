#include "framework/gui/windows/SControlGlobals.h"

#include "framework/threading/SThread.h"

#include <x86intrin.h>

namespace vorn::gui {

SControlGlobals::SControlGlobals()
{
    // Two counter readings around a short sleep, so that instances made at
    // different moments name their windows differently.
    (void)__rdtsc();
    vorn::threading::SThread::Sleep(3);
    random.Seed(static_cast<unsigned int>(__rdtsc() & 0xffffffffu));
}

}  // namespace vorn::gui
