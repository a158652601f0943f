// velvetquench.clap hosted as a CLAP host does: what it tells the host
// besides its MIDI. Texts a host's generic editor types become values, and
// the audio output says which of its channels are constant.
#include "ClapSession.h"
#include "XvfbServer.h"

#include <string>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

TEST(ClapValues, TextToValueTakesWhatGenericEditorsSend)
{
    Active a;
    clap_plugin_params_t const* params = a.instance.Params();
    ASSERT_TRUE(params);
    struct Case {
        char const* text;
        bool accepted;
        double value;
    };
    Case const cases[] = {
        {"On", true, 1.0}, {"Off", true, 0.0},   {"on", true, 1.0},   {"OFF", true, 0.0},   {"oN", true, 1.0},
        {"1", true, 1.0},  {"0", true, 0.0},     {" on ", true, 1.0}, {"\t0\n", true, 0.0}, {"", false, 0},
        {"  ", false, 0},  {"onn", false, 0},    {"o n", false, 0},   {"2", false, 0},      {"yes", false, 0},
        {"10", false, 0},  {"Offset", false, 0},
    };
    for (Case const& c : cases) {
        double value = -1.0;
        bool const accepted = params->text_to_value(a.instance.Plugin(), 1, c.text, &value);
        EXPECT_EQ(accepted, c.accepted) << "'" << c.text << "'";
        EXPECT_EQ(value, c.accepted ? c.value : -1.0) << "'" << c.text << "'";
    }
    double value = -1.0;
    EXPECT_FALSE(params->text_to_value(a.instance.Plugin(), 8, "on", &value)) << "no such parameter";
}

// The output's constant_mask follows the input's for the channels passed
// through, whatever the host left in it.
TEST(ClapValues, TheOutputIsConstantWhereTheInputIs)
{
    Active a;
    for (bool inPlace : {false, true})
        for (uint64_t inputMask : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{3}})
            for (uint64_t left : {uint64_t{0}, ~uint64_t{0}}) {
                OnAudioThread(a.instance, [&] {
                    Block block(64, inPlace);
                    uint64_t outputMask = left;
                    EXPECT_EQ(a.instance.Process(block.inputs, block.outputs, block.frames, InputList(), block.output,
                                                 inputMask, &outputMask),
                              CLAP_PROCESS_CONTINUE);
                    EXPECT_EQ(outputMask, inputMask) << "in place " << inPlace << ", left " << left;
                    EXPECT_TRUE(block.AudioPassed());
                });
            }
}

}  // namespace
}  // namespace vqtest
