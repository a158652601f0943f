#include "editor/SGlobals.h"

#include "framework/threading/SThread.h"

#include <x86intrin.h>

SGlobals::SGlobals()
{
    // Two counter readings around a short sleep, so that instances made at
    // different moments name their windows differently.
    (void)__rdtsc();
    vorn::threading::SThread::Sleep(3);
    random.Seed(static_cast<unsigned int>(__rdtsc() & 0xffffffffu));
}
