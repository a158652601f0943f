// What a host learns about the plug-in through its record and dispatcher.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own instance
// and nothing set in one test reaches the next.
class PluginIdentity : public ::testing::Test {
protected:
    vqhost::Instance instance{vqtest::Plugin()};
};

TEST_F(PluginIdentity, RecordDescribesTheProduct)
{
    ASSERT_TRUE(instance.Valid());
    AEffect const* effect = instance.Effect();
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->uniqueID, 0x56716368);  // 'Vqch'
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 8);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    // The whole word is compared, so a flag bit gained fails the test just as a lost one does.
    EXPECT_EQ(effect->flags, 0x139);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->process, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    // The array takes its size from the member itself, so the comparison covers the whole reserved
    // area.
    char const zeros[sizeof effect->future] = {};
    EXPECT_EQ(std::memcmp(effect->future, zeros, sizeof zeros), 0);
}

TEST_F(PluginIdentity, IdentityTexts)
{
    EXPECT_EQ(instance.GetString(effGetEffectName), "Velvetquench");
    EXPECT_EQ(instance.GetString(effGetProductString), "Velvetquench");
    std::string vendor = instance.GetString(effGetVendorString);
    EXPECT_EQ(vendor, "velvetquench.io");
    EXPECT_EQ(vendor.size(), 15u);
    EXPECT_EQ(instance.Dispatch(effGetVendorVersion), 101);
    EXPECT_EQ(instance.Dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(instance.Dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(PluginIdentity, CanDoAnswersOnlyExactTexts)
{
    struct Case {
        char const* text;
        intptr_t answer;
    };
    // The refused texts include near misses of accepted ones: a missing final s, a trailing space,
    // capitals. A prefix match or a comparison that ignores case would fail here.
    Case const cases[] = {
        {"sendVstEvents", 1},
        {"sendVstMidiEvent", 1},
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", 1},
        {"sendVstEvent", -1},
        {"receiveVstEvents ", -1},
        {"", -1},
        {"SENDVSTEVENTS", -1},
        {"offline", -1},
        {"bypass", -1},
        {"midiProgramNames", -1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(instance.CanDo(c.text), c.answer) << '"' << c.text << '"';
    // A null text answers 0, which differs from the -1 an unknown text gets.
    EXPECT_EQ(instance.Dispatch(effCanDo, 0, 0, nullptr), 0) << "a null text is not asked";
}

TEST_F(PluginIdentity, EveryIndexIsAutomatable)
{
    // The record names 8 parameters, so 255 and -1 lie outside the range and still answer 1: the
    // reply does not depend on the index.
    for (int32_t index : {0, 1, 2, 3, 4, 255, -1})
        EXPECT_EQ(instance.Dispatch(effCanBeAutomated, index), 1) << index;
}

TEST_F(PluginIdentity, NoPinProperties)
{
    char properties[256] = {};
    EXPECT_EQ(instance.Dispatch(effGetInputProperties, 0, 0, properties), 0);
    EXPECT_EQ(instance.Dispatch(effGetOutputProperties, 1, 0, properties), 0);
}

TEST_F(PluginIdentity, EditorRectangleAndIdle)
{
    ERect rect{};
    // The assertion stops the test here, because the zeroed rectangle would otherwise pass the top
    // and left checks by itself.
    ASSERT_TRUE(instance.GetEditorRect(rect));
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 172);
    EXPECT_EQ(rect.right, 156);
    EXPECT_EQ(instance.Dispatch(effEditGetRect, 0, 0, nullptr), 0);
    EXPECT_EQ(instance.Dispatch(effEditIdle), 0);
}

TEST_F(PluginIdentity, UnknownRequestsAnswerZero)
{
    char buffer[512] = {};
    // Index, value, pointer and float are all non-zero, so a handler that acted on one of these
    // opcodes would have something to work with.
    for (int32_t opcode : {9, 16, 20, 30, 62, 78, 100, 4096, -1, 0x7fffffff})
        EXPECT_EQ(instance.Dispatch(opcode, 3, 5, buffer, 1.0f), 0) << opcode;
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(instance.GetString(effGetEffectName), "Velvetquench") << "the instance still works";
}

TEST_F(PluginIdentity, EditorOpenNeedsAWindow)
{
    EXPECT_EQ(instance.Dispatch(effEditOpen, 0, 0, nullptr), 0);
    // The handle is a made-up number, not a real window: the answer of 1 shows only that a
    // non-null pointer is accepted. The close follows so that the editor is not left open when the
    // fixture goes.
    EXPECT_EQ(instance.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
    EXPECT_EQ(instance.Dispatch(effEditClose), 1);
}

TEST(PluginInstances, AreIndependent)
{
    // Both instances are alive together, so a parameter store shared between them would show the
    // first one's 1.0 in the second.
    vqhost::Instance first(vqtest::Plugin());
    vqhost::Instance second(vqtest::Plugin());
    ASSERT_TRUE(first.Valid() && second.Valid());
    EXPECT_NE(first.Effect(), second.Effect());
    first.SetParameter(1, 1.0f);
    EXPECT_EQ(first.GetParameter(1), 1.0f);
    EXPECT_EQ(second.GetParameter(1), 0.0f);
}

}  // namespace
