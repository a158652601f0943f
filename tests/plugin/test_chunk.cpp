// The 128-byte state chunk: saving, restoring, short and long blocks.
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Chunk = std::vector<uint8_t>;

// The record of an untouched instance: the name from byte 0, the parameter bytes from 48 to 51,
// zeros to the end. Bytes 48 and 49 (parameters 0 and 2) are on; 50 and 51 (parameters 3 and 1)
// are off.
Chunk DefaultRecord()
{
    Chunk record(128, 0);
    // Copies the nine characters only; the zero fill supplies the terminator.
    std::memcpy(record.data(), "(default)", 9);
    record[48] = 1;
    record[49] = 1;
    return record;
}

class ChunkTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running on an instance that did not load.
    void SetUp() override { ASSERT_TRUE(instance.Valid()); }
    vqhost::Instance instance{vqtest::Plugin()};
};

TEST_F(ChunkTest, BankAndProgramFormsAreTheSameRecord)
{
    void* bank = nullptr;
    void* program = nullptr;
    EXPECT_EQ(instance.Dispatch(effGetChunk, 0, 0, &bank), 128);
    EXPECT_EQ(instance.Dispatch(effGetChunk, 1, 0, &program), 128);
    // The pointers themselves are compared, not just the bytes: both forms hand out the same
    // storage.
    EXPECT_EQ(bank, program);
    EXPECT_EQ(instance.GetChunk(false), DefaultRecord());
}

TEST_F(ChunkTest, ParametersAndNameAreStoredAtTheirOffsets)
{
    // The bytes do not follow the parameter order: 0, 2, 3, 1 lie at 48, 49, 50, 51. Each value
    // set here is the opposite of its default, so a write to the wrong byte shows.
    instance.SetParameter(0, 0.0f);  // byte 48
    instance.SetParameter(1, 1.0f);  // byte 51
    instance.SetParameter(2, 0.0f);  // byte 49
    instance.SetParameter(3, 1.0f);  // byte 50
    instance.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Stage"));
    Chunk chunk = instance.GetChunk(true);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(chunk.data())), "Stage");
    EXPECT_EQ(chunk[48], 0);
    EXPECT_EQ(chunk[49], 0);
    EXPECT_EQ(chunk[50], 1);
    EXPECT_EQ(chunk[51], 1);
    // The 76 bytes after the last parameter (128 - 52) stay zero.
    EXPECT_EQ(Chunk(chunk.begin() + 52, chunk.end()), Chunk(76, 0));
}

TEST_F(ChunkTest, SavedStateRestoresIntoAFreshInstance)
{
    instance.SetParameter(1, 1.0f);
    instance.SetParameter(0, 0.0f);
    instance.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Encore"));
    // The fresh instance starts from the defaults, so the name and both values can only have come
    // from the saved chunk.
    for (bool preset : {false, true}) {
        Chunk saved = instance.GetChunk(preset);
        vqhost::Instance fresh(vqtest::Plugin());
        EXPECT_EQ(fresh.SetChunk(saved, preset), 1);
        EXPECT_EQ(fresh.GetChunk(preset), saved);
        EXPECT_EQ(fresh.GetString(effGetProgramName), "Encore");
        EXPECT_EQ(fresh.GetParameter(0), 0.0f);
        EXPECT_EQ(fresh.GetParameter(1), 1.0f);
    }
}

TEST_F(ChunkTest, ShortAndExactBlocksLoadSilently)
{
    // Short blocks are refused without a word; an exact one loads without one.
    for (bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "program" : "bank");
        // GoogleTest allows one stderr capture at a time, so each pass has to fetch its text
        // before the next one starts.
        testing::internal::CaptureStderr();
        // 127 is the longest size that is still short. If any of the 0x55 bytes were taken over,
        // the comparison with the default record would fail.
        EXPECT_EQ(instance.SetChunk(Chunk(127, 0x55), preset), 0);
        EXPECT_EQ(instance.SetChunk(Chunk(1, 0x55), preset), 0);
        EXPECT_EQ(instance.GetChunk(preset), DefaultRecord());
        Chunk exact = DefaultRecord();
        exact[51] = 1;
        EXPECT_EQ(instance.SetChunk(exact, preset), 1);
        EXPECT_EQ(instance.GetChunk(preset), exact);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Back to the defaults, which the second pass expects to find after its own refused
        // blocks.
        instance.SetChunk(DefaultRecord(), preset);
    }
}

TEST_F(ChunkTest, LongBlockLoadsItsFirst128BytesAndWarns)
{
    struct Case {
        bool preset;
        char const* what;
    };
    for (Case c : {Case{true, "program"}, Case{false, "bank"}}) {
        Chunk block = DefaultRecord();
        // Six bytes include the terminator. The old name's "lt)" remains behind it at bytes 6 to
        // 8, and the comparison below wants these back unchanged too.
        std::memcpy(block.data(), "Newer", 6);
        block[51] = 1;
        // Bytes 128 to 199 are 0xEE, a value the record itself does not hold, so reading past the
        // record would be noticed.
        block.resize(200, 0xEE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(instance.SetChunk(block, c.preset), 1);
        std::string warning = testing::internal::GetCapturedStderr();
        // The whole text is compared, line breaks included; only the word for the form differs
        // between the two cases.
        EXPECT_EQ(warning,
                  std::string("Velvetquench: Failed to load ") + c.what +
                      "\n(Reason: Saved with newer version\nThis version = 1.01\n"
                      "Some settings will be lost !)\n");
        EXPECT_EQ(instance.GetChunk(c.preset), Chunk(block.begin(), block.begin() + 128));
        EXPECT_EQ(instance.GetParameter(1), 1.0f);
    }
}

TEST_F(ChunkTest, SizesBeyond32BitsAreCappedNotCut)
{
    // A host passes the size pointer-sized. Cut to 32 bits, 2^32 would read as
    // 0 and 2^32 + 64 as 64, and a long block would be refused as a short one.
    // Sizes above 32 bits exist on 64-bit hosts only; the largest size a host
    // can pass is checked everywhere.
    std::vector<VstIntPtr> sizes = {INTPTR_MAX};
    // Where VstIntPtr has 32 bits these values cannot be expressed, and INTPTR_MAX is the only
    // case.
    if constexpr (sizeof(VstIntPtr) > 4) {
        uint64_t const wrap = uint64_t{1} << 32;
        sizes.push_back(static_cast<VstIntPtr>(wrap));
        sizes.push_back(static_cast<VstIntPtr>(wrap + 64));
    }
    Chunk block = DefaultRecord();
    std::memcpy(block.data(), "Huge", 5);
    block[51] = 1;
    block.resize(200, 0xEE);  // the plug-in reads its 128 bytes and no more
    for (VstIntPtr size : sizes) {
        SCOPED_TRACE(std::to_string(size));
        // Resets the state before each size, so a record loaded in an earlier pass cannot make a
        // refused one look loaded.
        instance.SetChunk(DefaultRecord(), false);
        testing::internal::CaptureStderr();
        // Goes through Dispatch so that the claimed size can differ from the 200 bytes the block
        // really has.
        EXPECT_EQ(instance.Dispatch(effSetChunk, 0, size, block.data()), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Saved with newer version"), std::string::npos);
        EXPECT_EQ(instance.GetChunk(false), Chunk(block.begin(), block.begin() + 128));
    }
}

// Negative sizes are no data, however they look in their low 32 bits
// (-2^32 + 128 reads as an exact record there).
TEST_F(ChunkTest, NegativeSizesAreRefusedWhateverTheirLow32Bits)
{
    std::vector<VstIntPtr> sizes = {-1, -128, INTPTR_MIN};
    if constexpr (sizeof(VstIntPtr) > 4) {
        int64_t const wrap = int64_t{1} << 32;
        sizes.push_back(static_cast<VstIntPtr>(-wrap + 128));
        // Cut to 32 bits this reads as 200, a long block; the next one reads as 0.
        sizes.push_back(static_cast<VstIntPtr>(-wrap + 200));
        sizes.push_back(static_cast<VstIntPtr>(-wrap));
    }
    Chunk block = DefaultRecord();
    std::memcpy(block.data(), "Negative", 9);
    block[51] = 1;
    block.resize(200, 0xEE);
    for (VstIntPtr size : sizes) {
        SCOPED_TRACE(std::to_string(size));
        for (int preset : {0, 1}) {
            EXPECT_EQ(instance.Dispatch(effSetChunk, preset, size, block.data()), 0);
            // Nothing may load for any size, so the defaults hold from pass to pass without a
            // reset.
            EXPECT_EQ(instance.GetChunk(preset != 0), DefaultRecord());
        }
    }
}

TEST_F(ChunkTest, LoadedSendParameterDoesNotFire)
{
    instance.Resume();
    // Runs one 16-frame block and counts what the plug-in sent in it. The count is looked up by
    // block number, so each call needs a new number, hence ++block below.
    auto blockEvents = [&](int block) {
        instance.GetHost().SetBlock(block);
        vqtest::StereoBuffers buffers(16);
        instance.ProcessReplacing(buffers.inputs, buffers.outputs, 16);
        return instance.GetHost().ReceivedMidiInBlock(block).size();
    };
    int block = 0;
    // Any non-zero byte is on: switching on again is no change.
    for (uint8_t stored : {1, 2, 0xFF}) {
        SCOPED_TRACE(int(stored));
        Chunk record = DefaultRecord();
        record[50] = stored;
        // Loading sets the parameter to on without counting as a press; the next block must be
        // empty.
        EXPECT_EQ(instance.SetChunk(record, true), 1);
        EXPECT_EQ(instance.GetParameter(3), 1.0f);
        EXPECT_EQ(blockEvents(++block), 0u);
        instance.SetParameter(3, 1.0f);
        EXPECT_EQ(blockEvents(++block), 0u) << "still on: no change";
        // A press is the step from off to on, so the parameter has to go down first.
        instance.SetParameter(3, 0.0f);
        instance.SetParameter(3, 1.0f);
        // Parameter 1 is off in this record, so the burst has 32 events rather than the 48 sent
        // when all three kinds are on.
        EXPECT_EQ(blockEvents(++block), 32u);
    }
}

TEST_F(ChunkTest, AnyNonZeroByteCountsAsOn)
{
    Chunk record = DefaultRecord();
    record[48] = 0;
    // 0x7F must read back as exactly 1, not as a fraction of the byte's range; the zero at byte 48
    // is the counterpart that reads as off.
    record[51] = 0x7F;
    ASSERT_EQ(instance.SetChunk(record, false), 1);
    EXPECT_EQ(instance.GetParameter(1), 1.0f);
    EXPECT_EQ(instance.GetString(effGetParamDisplay, 1), "On");
    EXPECT_EQ(instance.GetParameter(0), 0.0f);
}

TEST_F(ChunkTest, NameWithoutTerminatorIsEndedInsideTheRecord)
{
    Chunk record = DefaultRecord();
    // Fills the name field to its last byte, so the next byte is already parameter 0. Without a
    // terminator at byte 47 the name would run on into the parameters.
    std::memset(record.data(), 'n', 48);
    ASSERT_EQ(instance.SetChunk(record, true), 1);
    // 47 characters remain because the last byte of the field gives way to the terminator; the
    // lookup by index must agree.
    EXPECT_EQ(instance.GetString(effGetProgramName), std::string(47, 'n'));
    char indexed[256] = {};
    EXPECT_EQ(instance.Dispatch(effGetProgramNameIndexed, 0, 0, indexed), 1);
    EXPECT_EQ(std::string(indexed), std::string(47, 'n'));
    // Had the terminator been put behind the 48 characters instead of over the last one, it would
    // have switched parameter 0 off.
    EXPECT_EQ(instance.GetChunk(true)[48], 1) << "the parameter bytes stay as loaded";
}

}  // namespace
