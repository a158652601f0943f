// Unloading a library whose idle thread runs: the library's static clean-up
// stops the thread and waits for it, so none of our threads runs unmapped code.
#include "tests/framework/WaitUntil.h"
#include "tests/gui/ThreadNames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(IdleUnload, NoThreadOfOursOutlivesTheLibrary)
{
    // Between passes, and in the middle of a long idle call.
    for (int callMs : {0, 80}) {
        SCOPED_TRACE(callMs);
        void* library = dlopen(VQ_IDLE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto start = reinterpret_cast<void (*)(int)>(dlsym(library, "vq_start_idle"));
        auto calls = reinterpret_cast<int (*)()>(dlsym(library, "vq_idle_calls"));
        ASSERT_TRUE(start && calls);
        start(callMs);
        ASSERT_TRUE(WaitUntil([&] { return calls() >= 2; }));
        EXPECT_EQ(ThreadsNamed("vq-idle"), 1);
        ASSERT_EQ(dlclose(library), 0);
        // Joined during the unload, not merely asked to end.
        EXPECT_EQ(ThreadsNamed("vq-idle"), 0);
    }
}

}  // namespace
