// Loading and unloading the library again and again, in a process that holds
// no other reference to it, so that every unload really runs the clean-up.
#include "host/Instance.h"
#include "host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(LibraryReload, EachRoundLoadsAFreshLibraryAndUnloadsIt)
{
    for (int round = 0; round < 3; ++round) {
        {
            std::string error;
            auto library = vqhost::PluginLibrary::Open(VQ_PLUGIN_PATH, error);
            ASSERT_TRUE(library) << error;
            vqhost::Instance instance(*library);
            EXPECT_TRUE(instance.Valid());
            EXPECT_EQ(instance.GetString(effGetEffectName), "Velvetquench");
        }
        EXPECT_EQ(dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "round " << round << ": still loaded";
    }
}

}  // namespace
