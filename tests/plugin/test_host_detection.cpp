// Which host runs the plug-in, decided from the host's product string, and
// the texts of every load refusal.
#include "CorePlugin.h"

#include "editor/SPluginEditor.h"
#include "plugin/LoadRefusal.h"

#include <gtest/gtest.h>

namespace {

struct HostCase {
    char const* product;
    int32_t vendorVersion;
    int code;
    char const* name;
    int status;
};

HostCase const kHostCases[] = {
    {"", 1, 0, "(unknown)", 0},
    {"vqhost", 1, 0, "(unknown)", 0},
    {"energyXT2", 1, 2, "Energy XT", 0},
    {"Cantabile Lite", 1, 5, "Cantabile", 0},
    {"SAVIHost", 1, 6, "SaviHost", 0},
    {"Melodyne studio", 1, 7, "Melodyne", 0},
    {"Cubase SX", 8199, 8, "Cubase/Nuendo", 0},
    {"Cubase SX", 8200, 9, "Cubase4/Nuendo4", 0},
    {"Samplitude", 1, 10, "Samplitude", 0},
    {"Tracktion 3", 1, 11, "Tracktion", 0},
    {"Phrazor", 1, 12, "Phrazor", 0},
    {"Usine Hollyhock", 1, 13, "Usine", 3},
    // First match in the search order wins, and the search is case-sensitive.
    {"Cubase in Usine", 1, 8, "Cubase/Nuendo", 0},
    {"energyXT with Cantabile", 1, 5, "Cantabile", 0},
    {"usine", 1, 0, "(unknown)", 0},
    {"CUBASE", 9000, 0, "(unknown)", 0},
};

class HostDetection : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostDetection, ProductStringNamesTheHost)
{
    HostCase const& c = GetParam();
    vqhost::HostOptions options;
    options.product = c.product;
    options.vendorVersion = c.vendorVersion;
    vqtest::CorePlugin core(options);
    EXPECT_EQ(core.plugin->Editor()->HostCodeValue(), c.code);
    EXPECT_STREQ(core.plugin->PluginHostName(), c.name);
    EXPECT_EQ(core.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Products, HostDetection, ::testing::ValuesIn(kHostCases));

TEST(HostDetection, VendorVersionIsAskedOnlyOfCubase)
{
    vqhost::HostOptions options;
    options.product = "Tracktion";
    vqtest::CorePlugin core(options);
    EXPECT_EQ(core.host.CountCallbacks(audioMasterGetVendorVersion), 0);
    EXPECT_EQ(core.host.CountCallbacks(audioMasterGetVendorString), 1);
    EXPECT_EQ(core.host.CountCallbacks(audioMasterGetProductString), 1);
}

TEST(LoadRefusal, Texts)
{
    EXPECT_EQ(LoadRefusalText(2, "x"),
              "Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)");
    EXPECT_EQ(LoadRefusalText(3, "Usine"), "Failed to load plugin\n(Reason: Host not supported (Usine))");
    EXPECT_EQ(LoadRefusalText(1, "x"),
              "Failed to load plugin\n(Reason: Internal Error\nPlease report to \nsupport@velvetquench.io)");
    EXPECT_EQ(LoadRefusalText(-7, nullptr), LoadRefusalText(1, "y"));
}

}  // namespace
