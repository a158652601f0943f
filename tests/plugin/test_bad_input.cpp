// Whatever a host sends, the plug-in does not crash and changes nothing.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A VstEvents list with room for any number of entries.
struct EventList {
    // The fields have to line up with VstEvents, because effProcessEvents hands the list over as a
    // bare pointer.
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Four slots are enough: the cases claim either a negative count or exactly 4, so honouring
    // the count stays inside the array.
    VstEvent* events[4];
};

// Each call's answers, one per request made; every one must be 0.
using Answers = std::vector<intptr_t>;

struct BadInput {
    // Becomes the last part of the GoogleTest name, so it must be unique and made of letters and
    // digits, without spaces.
    std::string name;
    // Gets a fresh, resumed instance. Calls that return nothing leave the list empty and are
    // judged by the state comparison and the block that follow.
    std::function<Answers(vqhost::Instance&)> call;
};

class BadInputTable : public ::testing::TestWithParam<BadInput> {};

std::vector<BadInput> BadInputs()
{
    // Static because the cases run after this function has returned, and the lambdas still point
    // at the note.
    static VstMidiEvent note = vqtest::Midi(0x90, 60, 100);
    // The caller owns the new list; the cases wrap it in a unique_ptr that lives until the
    // dispatcher has answered.
    auto list = [](VstInt32 count, VstEvent* first) {
        auto* events = new EventList{count, 0, {first, nullptr, nullptr, nullptr}};
        return events;
    };
    // Runs both forms of processing, the replacing one first. Neither returns a value, so there is
    // no answer to compare.
    auto block = [](vqhost::Instance& instance, float** in, float** out, VstInt32 frames) {
        instance.ProcessReplacing(in, out, frames);
        instance.Process(in, out, frames);
        return Answers{};
    };
    return {
        {"NullEventList", [](auto& i) { return Answers{i.Dispatch(effProcessEvents, 0, 0, nullptr)}; }},
        {"NegativeEventCount",
         [list](auto& i) {
             std::unique_ptr<EventList> events(list(-5, reinterpret_cast<VstEvent*>(&note)));
             // INT_MIN has no positive counterpart in an int, so a check that negates the count
             // would go wrong here though it copes with -5.
             std::unique_ptr<EventList> lowest(list(INT_MIN, reinterpret_cast<VstEvent*>(&note)));
             return Answers{i.Dispatch(effProcessEvents, 0, 0, events.get()),
                            i.Dispatch(effProcessEvents, 0, 0, lowest.get())};
         }},
        {"NullEventEntries",
         [list](auto& i) {
             // The count is true this time and each of the four entries is null, so the entries
             // need a check of their own.
             std::unique_ptr<EventList> events(list(4, nullptr));
             return Answers{i.Dispatch(effProcessEvents, 0, 0, events.get())};
         }},
        {"NullChannelArrays", [block](auto& i) { return block(i, nullptr, nullptr, 64); }},
        {"NullChannelBuffers",
         [block](auto& i) {
             // Here the channel arrays exist and only the buffers in them are null, which a check
             // of the outer pointer alone would let through.
             float* none[2] = {nullptr, nullptr};
             return block(i, none, none, 64);
         }},
        {"NegativeFrames",
         [block](auto& i) {
             // The buffers are real but only 8 frames long; -64 taken as an unsigned count would
             // run far past them.
             vqtest::StereoBuffers buffers(8);
             return block(i, buffers.inputs, buffers.outputs, -64);
         }},
        {"NullNameBuffers",
         [](auto& i) {
             Answers answers;
             // 13 opcodes by 3 indices give 39 answers, in loop order. A failure at request 7 is
             // therefore the third opcode (7 / 3 = 2), effGetParamLabel, with the second index, 3.
             for (int32_t opcode :
                  {effGetParamName, effGetParamDisplay, effGetParamLabel, effGetProgramName, effSetProgramName,
                   effGetProgramNameIndexed, effGetEffectName, effGetVendorString, effGetProductString, effCanDo,
                   effString2Parameter, effGetInputProperties, effGetOutputProperties})
                 for (int32_t index : {0, 3, 4})
                     answers.push_back(i.Dispatch(opcode, index, 0, nullptr));
             return answers;
         }},
        // A record the host copied (or kept after closing): calls through it
        // must not reach the instance behind its object field.
        {"RecordWithoutTheMagic",
         [](auto& i) {
             Answers answers;
             // One magic that differs in a single bit and one that is zero, as in a cleared
             // record.
             for (VstInt32 magic : {kEffectMagic ^ 1, 0}) {
                 // A copy keeps the function pointers and the object field, so only the changed
                 // magic tells it from the live record.
                 AEffect copy = *i.Effect();
                 copy.magic = magic;
                 copy.setParameter(&copy, 1, 1.0f);
                 copy.setParameter(&copy, 3, 1.0f);  // would fire a burst
                 // A name that got through would show up in the table test's chunk comparison.
                 copy.dispatcher(&copy, effSetProgramName, 0, 0, const_cast<char*>("Stale"), 0.0f);
                 void* chunk = nullptr;
                 answers.push_back(copy.dispatcher(&copy, effGetChunk, 0, 0, &chunk, 0.0f));
                 // Parameter 0 starts switched on, so an answer read from the instance would be 1
                 // here.
                 answers.push_back(copy.getParameter(&copy, 0) != 0.0f);
                 vqtest::StereoBuffers replaced(16), added(16);
                 // The accumulating form adds to its output, so doing nothing means leaving these
                 // samples as they were.
                 std::vector<float> const untouched = added.out[0];
                 copy.processReplacing(&copy, replaced.inputs, replaced.outputs, 16);
                 copy.process(&copy, added.inputs, added.outputs, 16);
                 // Both comparisons are phrased so that 0 means nothing was done: the replacing
                 // call must not have copied input to output, the accumulating one must not have
                 // changed its output.
                 answers.push_back(replaced.out[0] == replaced.in[0]);
                 answers.push_back(added.out[0] != untouched);
             }
             return answers;
         }},
        {"NullChunkData", [](auto& i) { return Answers{i.Dispatch(effSetChunk, 0, 128, nullptr)}; }},
        {"NegativeChunkSize",
         [](auto& i) {
             // The data is real and longer than a record, so only the size can be the reason for
             // refusing it, in the bank form (index 0) and the program form (index 1).
             std::vector<uint8_t> data(256, 0x11);
             return Answers{i.Dispatch(effSetChunk, 0, -1, data.data()),
                            i.Dispatch(effSetChunk, 1, INTPTR_MIN, data.data())};
         }},
        {"NullChunkPointer", [](auto& i) { return Answers{i.Dispatch(effGetChunk, 0, 0, nullptr)}; }},
        {"ProgramOutOfRange",
         [](auto& i) {
             i.Dispatch(effSetProgram, 0, 1);
             i.Dispatch(effSetProgram, 0, -1);
             i.Dispatch(effSetProgram, 0, INTPTR_MAX);
             // Program 0 must still be the current one after the three attempts.
             return Answers{i.Dispatch(effGetProgram)};
         }},
        {"ParameterIndicesOutOfRange",
         [](auto& i) {
             // Setting returns nothing; a write that landed on a stored parameter and changed it
             // is caught by the chunk comparison.
             for (int32_t index : {-1, 8, INT_MIN, INT_MAX})
                 i.SetParameter(index, 1.0f);
             return Answers{i.GetParameter(INT_MIN) != 0.0f, i.GetParameter(INT_MAX) != 0.0f};
         }},
    };
}

TEST_P(BadInputTable, NothingIsDone)
{
    // A new instance for each case, so no case inherits what another left behind.
    vqhost::Instance instance(vqtest::Plugin());
    ASSERT_TRUE(instance.Valid());
    instance.Resume();
    // Taken after Resume and before the bad calls, so any difference later comes from the calls.
    std::vector<uint8_t> before = instance.GetChunk(false);

    Answers const answers = GetParam().call(instance);
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], 0) << "request " << i;

    EXPECT_EQ(instance.GetChunk(false), before);
    vqtest::StereoBuffers buffers(16);
    // Events leave with a block, so a burst fired by a bad call would only reach the host once
    // this one has run.
    instance.ProcessReplacing(buffers.inputs, buffers.outputs, 16);
    EXPECT_EQ(instance.GetHost().ReceivedMidi().size(), 0u) << "no event was queued";
    EXPECT_EQ(buffers.out[0], buffers.in[0]) << "the instance still works";
}

INSTANTIATE_TEST_SUITE_P(Host, BadInputTable, ::testing::ValuesIn(BadInputs()),
                         [](auto const& info) { return info.param.name; });

}  // namespace
