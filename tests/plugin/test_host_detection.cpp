// Which host runs the plug-in, decided from the host's product string, and
// the texts of every load refusal.
#include "CorePlugin.h"

#include "editor/SPluginEditor.h"
#include "plugin/LoadRefusal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

// One row: what the host reports, then the code, name and load status expected from it. Status 0
// means the plug-in loads, 3 is the refusal for an unsupported host.
struct HostCase {
    char const* product;
    int32_t vendorVersion;
    int code;
    char const* name;
    int status;
};

// The vendor version decides only between the two Cubase codes: 8199 still gives 8, 8200 gives 9.
// "CUBASE" with 9000 stays unknown, because the version counts only after the text has matched.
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

// The table's tests run as Products/HostDetection, so the plain tests below can use the suite name
// HostDetection without clashing with this fixture class.
class HostDetection : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostDetection, ProductStringNamesTheHost)
{
    HostCase const& c = GetParam();
    vqhost::HostOptions options;
    options.product = c.product;
    options.vendorVersion = c.vendorVersion;
    vqtest::CorePlugin core(options);
    // Also read for the Usine row: a refusal is reported through the status, while the plug-in
    // object still exists and answers.
    EXPECT_EQ(core.plugin->Editor()->HostCodeValue(), c.code);
    EXPECT_STREQ(core.plugin->PluginHostName(), c.name);
    EXPECT_EQ(core.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Products, HostDetection, ::testing::ValuesIn(kHostCases));

// Every pair the search order decides: the earlier text wins wherever it
// stands, and a losing "Usine" refuses nothing.
TEST(HostDetection, EarlierTextInTheSearchOrderWins)
{
    struct Known {
        char const* text;
        int code;
    };
    // The entries stand in search order, and the loops below take each one with every entry behind
    // it, 36 pairs in all. Cubase expects code 8, so the default vendor version in the options has
    // to stay below 8200.
    Known const order[] = {{"Cubase", 8},    {"Samplitude", 10}, {"SAVIHost", 6}, {"Melodyne", 7}, {"Tracktion", 11},
                           {"Cantabile", 5}, {"Phrazor", 12},    {"Usine", 13},   {"energyXT", 2}};
    for (Known const& earlier : order)
        for (Known const* later = &earlier + 1; later != std::end(order); ++later) {
            vqhost::HostOptions options;
            // The losing text stands first. "Usine hosting Cubase" must give 8; a search for the
            // leftmost match would give 13.
            options.product = std::string(later->text) + " hosting " + earlier.text;
            SCOPED_TRACE(options.product);
            vqtest::CorePlugin core(options);
            EXPECT_EQ(core.plugin->Editor()->HostCodeValue(), earlier.code);
            // Usine wins only against energyXT, the one entry behind it, so just that pair is
            // refused.
            EXPECT_EQ(core.status, earlier.code == 13 ? 3 : 0);
        }
}

TEST(HostDetection, ProductStringThatFillsTheBuffer)
{
    // 127 characters and the terminator: the text at the very end counts.
    vqhost::HostOptions options;
    // 118 fillers and the nine letters of "Tracktion" make 127. A buffer one character shorter
    // would cut the name and lose the match.
    options.product = std::string(118, 'x') + "Tracktion";
    ASSERT_EQ(options.product.size(), 127u);
    vqtest::CorePlugin core(options);
    EXPECT_EQ(core.plugin->Editor()->HostCodeValue(), 11);
}

// A bare host callback that answers just two requests and returns 0 to the rest, including a
// product request without a buffer.
extern "C" VstIntPtr UnterminatedProductHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion) return 2400;
    if (opcode != audioMasterGetProductString || !ptr) return 0;
    // All 128 bytes written, no terminator: the plug-in ends the text itself.
    char* text = static_cast<char*>(ptr);
    std::memset(text, 'x', 128);
    // The name takes bytes 119 to 126. Byte 127 keeps an 'x', the one byte the terminator may
    // replace without damaging the match.
    std::memcpy(text + 119, "energyXT", 8);
    return 1;
}

TEST(HostDetection, ProductStringWithoutTerminatorIsEndedInsideTheBuffer)
{
    int status = 0;
    VSTPlugin plugin(&UnterminatedProductHost, status);
    EXPECT_EQ(plugin.Editor()->HostCodeValue(), 2);
    EXPECT_EQ(status, 0);
}

TEST(HostDetection, VendorVersionIsAskedOnlyOfCubase)

{
    vqhost::HostOptions options;
    options.product = "Tracktion";
    vqtest::CorePlugin core(options);
    // The counts cover the whole load: one request each for vendor and product string, and none
    // for the version, since no other host's code depends on it.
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
    // An unknown code falls back to the internal error text. The host name is used only by code 3,
    // so a null name has to be accepted here.
    EXPECT_EQ(LoadRefusalText(-7, nullptr), LoadRefusalText(1, "y"));
}

}  // namespace
