#pragma once

#include <cstdint>

namespace vorn::system {

// Instruction-set extensions the processor lists in the kernel's processor file.
class SProcessorData {
public:
    static constexpr uint32_t FEATURE_MMX = 1u << 0;
    static constexpr uint32_t FEATURE_SSE = 1u << 1;
    static constexpr uint32_t FEATURE_SSE2 = 1u << 2;
    static constexpr uint32_t FEATURE_3DNOW = 1u << 3;

    static constexpr char const* CPUINFO_PATH = "/proc/cpuinfo";
    // Only the start of the file is looked at: the first processor's flags are there.
    static constexpr int32_t CPUINFO_READ_LIMIT = 2048;

    SProcessorData();

    // Load thread. Clears the features, then sets one bit for each feature name found
    // in the first CPUINFO_READ_LIMIT bytes of the file. The path exists for tests.
    void QueryRegistry(char const* cpuinfoPath = CPUINFO_PATH);

    uint32_t GetFeatures() const;
    bool HasFeature(uint32_t feature) const;

private:
    void FindFeatures(char const* text, int32_t length);

    uint32_t features;
};

}  // namespace vorn::system
