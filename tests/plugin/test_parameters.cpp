// The eight parameters, the burst they fire and the program name.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <climits>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using vqtest::BytesOf;
using vqtest::ExpectedBurst;

// Googletest builds a new fixture object for each test, so every test starts from a fresh instance
// with default options, and no option or press carries over from another test.
class Parameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test drives an instance
        // that failed to load.
        ASSERT_TRUE(instance.Valid());
        instance.Resume();
    }

    // Runs one block of 32 frames and returns the bytes of the MIDI events the host received
    // during it. The number goes up before it is given to the host, so the first block is 1 and a
    // later call never picks up the events of an earlier one.
    std::vector<vqtest::MidiBytes> Block()
    {
        instance.GetHost().SetBlock(++block);
        vqtest::StereoBuffers buffers(32);
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, 32);
        return BytesOf(instance.GetHost().ReceivedMidiInBlock(block));
    }

    vqhost::Instance instance{vqtest::Plugin()};
    int block = 0;
};

TEST_F(Parameters, DefaultsNamesAndDisplays)
{
    char const* names[] = {"OP: All Notes Off", "OP: All Sounds Off", "OP: Pitchbend Reset", "AC: Send Data",
                           "OP: Pedals Off",    "OP: Note-Offs",      "OP: Controllers",     "OP: Expand Panics"};
    char const* displays[] = {"On", "Off", "On", "Off", "Off", "Off", "Off", "Off"};
    // Same order as the names and displays: a value of 1 shows as "On", 0 as "Off".
    float values[] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(instance.GetString(effGetParamName, i), names[i]);
        EXPECT_EQ(instance.GetString(effGetParamDisplay, i), displays[i]);
        EXPECT_EQ(instance.GetString(effGetParamLabel, i), "");
        EXPECT_EQ(instance.GetParameter(i), values[i]);
    }
    // Just past the last parameter, below the first, and far out.
    for (int32_t i : {8, -1, 1000}) {
        EXPECT_EQ(instance.GetString(effGetParamName, i), "empty");
        EXPECT_EQ(instance.GetString(effGetParamDisplay, i), "empty");
        EXPECT_EQ(instance.GetParameter(i), 0.0f);
    }
}

struct BurstCase {
    bool notes, sounds, pitch;
};

// Joins the fixture with the case values, so each combination also runs on its own fresh instance.
class BurstContent : public Parameters, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstContent, OptionsChooseTheMessages)
{
    BurstCase const c = GetParam();
    instance.SetParameter(0, c.notes ? 1.0f : 0.0f);
    instance.SetParameter(1, c.sounds ? 1.0f : 0.0f);
    instance.SetParameter(2, c.pitch ? 1.0f : 0.0f);
    // Pressed after the three options are set, so the burst is fired with the whole combination in
    // place. The 0.7 reads back as 1.0 below.
    instance.SetParameter(3, 0.7f);
    EXPECT_EQ(Block(), ExpectedBurst(c.notes, c.sounds, c.pitch));
    EXPECT_EQ(instance.GetParameter(3), 1.0f) << "the send parameter stays on";
}

INSTANTIATE_TEST_SUITE_P(AllCombinations, BurstContent,
                         ::testing::Values(BurstCase{false, false, false}, BurstCase{true, false, false},
                                           BurstCase{false, true, false}, BurstCase{false, false, true},
                                           BurstCase{true, true, false}, BurstCase{true, false, true},
                                           BurstCase{false, true, true}, BurstCase{true, true, true}));

// Notes and pitch bend are on by default, giving 2 messages on 16 channels, 32 events. Events 0 to
// 15 are All Notes Off on channels B0 to BF, and 16 to 31 are pitch bend on E0 to EF, where data
// bytes 00 40 mean the centre, 0x40 * 128 = 8192.
TEST_F(Parameters, DefaultBurstIs32Events)
{
    instance.SetParameter(3, 0.7f);
    auto sent = Block();
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent.front(), (vqtest::MidiBytes{0xB0, 0x7B, 0x00}));
    EXPECT_EQ(sent[15], (vqtest::MidiBytes{0xBF, 0x7B, 0x00}));
    EXPECT_EQ(sent[16], (vqtest::MidiBytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(sent.back(), (vqtest::MidiBytes{0xEF, 0x00, 0x40}));
}

TEST_F(Parameters, OnlyAnOffToOnChangeFires)
{
    // A value for the send parameter and the number of events the next block must bring.
    struct Step {
        float value;
        size_t events;
    };
    // The steps share one instance, so each starts from the state the previous one left, and their
    // order matters.
    Step const steps[] = {
        {0.7f, 32}, {0.7f, 0},   {0.9f, 0},  // already on
        {0.2f, 0},  {0.9f, 32},  // off, then on again
        {0.5f, 0},  {0.51f, 32},  // 0.5 counts as off
        {1.5f, 0},  {-0.1f, 0},  {NAN, 0},  // out of range: ignored
        {0.0f, 0},  {1.0f, 32},
    };
    for (Step const& step : steps) {
        instance.SetParameter(3, step.value);
        // Running a block after every step keeps the counts apart: a burst is counted for the step
        // that fired it.
        EXPECT_EQ(Block().size(), step.events) << "value " << step.value;
    }
}

TEST_F(Parameters, OutOfRangeValuesChangeNothing)
{
    // The two options start in opposite states, so a wrongly accepted value shows on one of them:
    // 1.5 taken as on would change parameter 1, and -0.1 taken as off would change parameter 0.
    for (float value : {1.5f, -0.1f, NAN, INFINITY, -INFINITY}) {
        instance.SetParameter(0, value);
        instance.SetParameter(1, value);
        EXPECT_EQ(instance.GetParameter(0), 1.0f) << value;
        EXPECT_EQ(instance.GetParameter(1), 0.0f) << value;
    }
    // Index 7 is the last parameter and -1 is none at all; neither write may fire a burst.
    instance.SetParameter(7, 1.0f);
    instance.SetParameter(-1, 1.0f);
    EXPECT_TRUE(Block().empty());
}

TEST_F(Parameters, ProgramNameIsCutTo47Characters)
{
    std::string sixty(60, 'x');
    instance.Dispatch(effSetProgramName, 0, 0, sixty.data());
    EXPECT_EQ(instance.GetString(effGetProgramName), std::string(47, 'x'));
    EXPECT_EQ(sixty, std::string(60, 'x')) << "the host's text is left alone";
    // A shorter name replaces the long one completely, with none of the earlier characters left
    // behind it.
    instance.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Gig"));
    EXPECT_EQ(instance.GetString(effGetProgramName), "Gig");
}

TEST_F(Parameters, ProgramNameFromReadOnlyMemory)
{
    long page = sysconf(_SC_PAGESIZE);
    void* memory = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    // The text has to be written while the page is still writable. It is 80 characters with the
    // terminator at offset 80, longer than the 47 that are kept, so the cut must happen in the
    // plug-in's own copy.
    std::memset(memory, 'r', 80);
    static_cast<char*>(memory)[80] = 0;
    ASSERT_EQ(mprotect(memory, size_t(page), PROT_READ), 0);
    instance.Dispatch(effSetProgramName, 0, 0, memory);  // would crash if the plug-in wrote into it
    EXPECT_EQ(instance.GetString(effGetProgramName), std::string(47, 'r'));
    munmap(memory, size_t(page));
}

TEST_F(Parameters, ProgramsAndIndexedNames)
{
    EXPECT_EQ(instance.GetString(effGetProgramName), "(default)");
    EXPECT_EQ(instance.Dispatch(effGetProgram), 0);
    instance.Dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(instance.Dispatch(effGetProgram), 0) << "only program 0 exists";

    char text[64];
    // The filler makes an untouched buffer recognisable: after a refused index the first character
    // must still be '#'.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(instance.Dispatch(effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "(default)");
    for (int index : {1, -1, 2, INT_MIN, INT_MAX}) {
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(instance.Dispatch(effGetProgramNameIndexed, index, 0, text), 0) << index;
        EXPECT_EQ(text[0], '#') << "nothing written for index " << index;
    }
}

TEST_F(Parameters, AutomationOptionsSurviveSuspendAndRateChanges)
{
    // The stored option is on or off, so 0.9 reads back as 1.0 after the suspend, rate change and
    // resume.
    instance.SetParameter(1, 0.9f);
    instance.Suspend();
    instance.SetSampleRate(96000.0f);
    instance.Resume();
    EXPECT_EQ(instance.GetParameter(1), 1.0f);
    EXPECT_EQ(instance.GetString(effGetParamDisplay, 1), "On");
}

}  // namespace
