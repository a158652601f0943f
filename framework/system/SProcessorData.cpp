#include "framework/system/SProcessorData.h"

#include <cstdio>
#include <string_view>

namespace vorn::system {

namespace {

struct FeatureName {
    char const* name;
    uint32_t bit;
};

// Plain substrings: "sse" also matches "sse2", "ssse3" and "sse4_1".
constexpr FeatureName FEATURE_NAMES[] = {
    {"mmx", SProcessorData::FEATURE_MMX},
    {"3dnow", SProcessorData::FEATURE_3DNOW},
    {"sse", SProcessorData::FEATURE_SSE},
    {"sse2", SProcessorData::FEATURE_SSE2},
};

}  // namespace

SProcessorData::SProcessorData() : features(0) {}

void SProcessorData::QueryRegistry(char const* cpuinfoPath)
{
    features = 0;
    // The messages always name the real file: they are what the user sees, whatever path a test passes.
    FILE* file = std::fopen(cpuinfoPath, "r");
    if (file == nullptr) {
        std::fputs("Error: Reading /proc/cpuinfo failed (not found).", stderr);
        return;
    }
    char buffer[CPUINFO_READ_LIMIT];
    size_t const length = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    if (length == 0) {
        std::fputs("Error: Reading /proc/cpuinfo failed (no data).", stderr);
        return;
    }
    FindFeatures(buffer, static_cast<int32_t>(length));
}

void SProcessorData::FindFeatures(char const* text, int32_t length)
{
    // Searched by length, not as a C string, so a stray NUL byte cannot hide the rest.
    std::string_view const view(text, static_cast<size_t>(length));
    for (FeatureName const& feature : FEATURE_NAMES) {
        if (view.find(feature.name) != std::string_view::npos) {
            features |= feature.bit;
        }
    }
}

uint32_t SProcessorData::GetFeatures() const { return features; }

bool SProcessorData::HasFeature(uint32_t feature) const { return (features & feature) == feature; }

}  // namespace vorn::system
