// Every form of the channel copy, held to memmove's result byte for byte:
// the picked one through the calls the adapters make, and each other form
// the processor can run by itself. Two tables: lengths around each vector
// width and each size at which a form changes its way, over placements of
// the output against the input (a few bytes away, around 4 KiB multiples,
// just clear of it); and every alignment of input and output, 0 to 15
// samples off a 64-byte line, in heap blocks of just the size the case
// needs, so that a sanitizer sees any byte touched past them. Host buffers
// promise no alignment: a vector move that needs it faults on most of these
// placements. The accumulating add is held to a plain loop the same way.
#include "core/SAudioCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every form this code has, by the names Forms gives them.
char const* const kFormNames[] = {"picked", "library", "32-byte vectors", "64-byte vectors"};

// The form by that name, or a skip saying why this processor runs no such form.
bool FindForm(char const* name, SAudioCopy::Form* found)
{
    SAudioCopy::Form forms[8];
    int const count = SAudioCopy::Forms(forms, 8);
    for (int i = 0; i < count && i < 8; ++i)
        if (std::strcmp(forms[i].name, name) == 0) {
            *found = forms[i];
            return true;
        }
    return false;
}

class EveryForm : public ::testing::TestWithParam<char const*> {
protected:
    void SetUp() override
    {
        if (!FindForm(GetParam(), &form)) {
#if defined(__x86_64__)
            GTEST_SKIP() << "the " << GetParam() << " form does not run on this processor (it needs "
                         << (std::strcmp(GetParam(), "64-byte vectors") == 0 ? "avx512f" : "avx2") << ")";
#else
            GTEST_SKIP() << "the " << GetParam() << " form is built for x86_64 only";
#endif
        }
        picked = std::strcmp(form.name, "picked") == 0;
    }

    // The picked form through the calls the adapters make, the others as they are.
    void Move(float const* in, float* out, size_t frames) const
    {
        if (picked)
            SAudioCopy::Replace(in, out, frames);
        else
            form.move(reinterpret_cast<unsigned char const*>(in), reinterpret_cast<unsigned char*>(out),
                      frames * sizeof(float));
    }

    void MovePair(float const* in0, float* out0, float const* in1, float* out1, size_t frames) const
    {
        if (picked)
            SAudioCopy::ReplaceTwo(in0, out0, in1, out1, frames);
        else
            form.movePair(in0, out0, in1, out1, frames);
    }

    SAudioCopy::Form form{};
    bool picked = false;
};

INSTANTIATE_TEST_SUITE_P(Forms, EveryForm, ::testing::ValuesIn(kFormNames),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name;
                             for (char const* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Bytes that differ from their neighbours, from a different start each time.
unsigned char const* Pattern(uint32_t seed, size_t bytes)
{
    static std::vector<unsigned char> const pattern = [] {
        std::vector<unsigned char> made(256 * 1024);
        uint32_t x = 1;
        for (unsigned char& byte : made) {
            x = x * 1664525u + 1013904223u;
            byte = static_cast<unsigned char>(x >> 24);
        }
        return made;
    }();
    size_t const room = pattern.size() - bytes;
    return pattern.data() + (seed * 4099u) % room;
}

// memcmp's answer, for empty ranges too (whose pointers may be null).
bool SameBytes(void const* a, void const* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

// ---- Lengths around every width, placements near and far ----

size_t const kLengths[] = {0,    4,    12,   28,   32,   60,    64,    68,    124,   128,   132,   252,   256,  260,
                           380,  508,  512,  516,  764,  1020,  1024,  1028,  1532,  2044,  2048,  2052,  4092, 4096,
                           4100, 8188, 8192, 8196, 9000, 12284, 12288, 12292, 16380, 16384, 16388, 20000, 7};

// Output minus input, in bytes.
long const kDistances[] = {0,         4,         -4,    16,    -16,   60,    -60,        64,          -64,   128,
                           -128,      252,       -252,  256,   -256,  1024,  -1024,      2048,        -2048, 4096,
                           -4096,     4100,      -4100, 4112,  -4112, 4160,  -4160,      4352,        -4352, 8192 - 16,
                           16 - 8192, 8192 - 64, 6144,  -6144, 8192,  -8192, 20480 + 16, -20480 - 16, 24576, -24576};

// Where in a 64-byte line the input starts.
size_t const kInputOffsets[] = {0, 4, 16, 36, 60};

struct Arena {
    static constexpr size_t kBytes = 96 * 1024;
    static constexpr size_t kMiddle = 40 * 1024;

    Arena() : bytes(kBytes + 4096)
    {
        auto const start = reinterpret_cast<uintptr_t>(bytes.data());
        base = bytes.data() + ((start + 4095) / 4096 * 4096 - start);
    }

    void Fill(uint32_t seed) { std::memcpy(base, Pattern(seed, kBytes), kBytes); }

    std::vector<unsigned char> bytes;
    unsigned char* base;
};

std::string Case(char const* form, size_t length, long distance, size_t offset)
{
    return std::string(form) + ": " + std::to_string(length) + " bytes, output " + std::to_string(distance) +
        " bytes from the input, input " + std::to_string(offset) + " bytes into a line";
}

// Byte lengths, odd ones too: the form's own move, whatever the picked one is.
TEST_P(EveryForm, GivesMemmovesResultInEveryPlacement)
{
    Arena actual, expected;
    uint32_t seed = 1;
    for (size_t length : kLengths)
        for (long distance : kDistances)
            for (size_t offset : kInputOffsets) {
                actual.Fill(seed);
                expected.Fill(seed);
                ++seed;
                size_t const from = Arena::kMiddle + offset;
                size_t const to = static_cast<size_t>(static_cast<long>(from) + distance);
                ASSERT_LE(to + length, Arena::kBytes);
                std::memmove(expected.base + to, expected.base + from, length);
                form.move(actual.base + from, actual.base + to, length);
                ASSERT_EQ(std::memcmp(actual.base, expected.base, Arena::kBytes), 0)
                    << Case(form.name, length, distance, offset);
            }
}

// Both channels in one call: each as memmove would copy it, in either
// order of placement, and a channel with a null buffer or in place left
// alone.
TEST_P(EveryForm, CopiesBothChannelsInOneCallAsEachAlone)
{
    size_t const frameCounts[] = {0, 1, 15, 16, 31, 32, 64, 100, 128, 256, 257, 1024, 3072, 3073, 4096, 5000};
    long const shifts[] = {0, 1, -1, 16, -16, 1028, 1024 + 4, -1024 - 4};  // in samples, output minus input
    Arena actual, expected;
    uint32_t seed = 7;
    for (size_t frames : frameCounts)
        for (long shift0 : shifts)
            for (long shift1 : shifts)
                for (int nulls = 0; nulls < 3; ++nulls) {
                    actual.Fill(seed);
                    expected.Fill(seed);
                    ++seed;
                    size_t const bytes = frames * sizeof(float);
                    size_t const in0 = 8 * 1024 + 16;
                    size_t const in1 = 48 * 1024 + 4;
                    size_t const out0 = static_cast<size_t>(static_cast<long>(in0) + shift0 * 4);
                    size_t const out1 = static_cast<size_t>(static_cast<long>(in1) + shift1 * 4);
                    auto at = [](Arena& arena, size_t offset) { return reinterpret_cast<float*>(arena.base + offset); };
                    // 1: the first channel's output is null; 2: the second channel's input.
                    if (nulls != 1) std::memmove(expected.base + out0, expected.base + in0, bytes);
                    if (nulls != 2) std::memmove(expected.base + out1, expected.base + in1, bytes);
                    MovePair(at(actual, in0), nulls == 1 ? nullptr : at(actual, out0),
                             nulls == 2 ? nullptr : at(actual, in1), at(actual, out1), frames);
                    ASSERT_EQ(std::memcmp(actual.base, expected.base, Arena::kBytes), 0)
                        << form.name << ": " << frames << " frames, shifts " << shift0 << " and " << shift1
                        << ", null case " << nulls;
                }
}

// ---- Every alignment of input and output ----

constexpr size_t kLine = 64;
constexpr size_t kLineSamples = kLine / sizeof(float);

// Frames: all below the smallest vector pair, then each side of every
// multiple of a vector that the forms' ways change at, of the 4 KiB page
// (1024 frames) and of block sizes hosts use.
size_t const kFrames[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,   12,   13,  14,
                          15,  16,  17,  23,  24,  25,  31,  32,  33,  47,  48,   49,   63,  64,
                          65,  95,  96,  97,  100, 127, 128, 129, 191, 192, 193,  255,  256, 257,
                          383, 384, 385, 511, 512, 513, 767, 768, 769, 783, 1000, 1023, 1024};

// Where the output starts against the input, beyond their offsets into a
// line: in a block of its own, or in the input's block that many whole lines
// after it (before it when negative), over it and clear of it, a vector or
// four or eight away, and around a 4 KiB multiple, where the forms go
// backwards or to the library.
constexpr long kSeparate = 1L << 30;
long const kLineShifts[] = {kSeparate, 0, 1, -1, 2, -2, 4, -4, 8, -8, 63, -63, 64, -64, 65, -65, 68, -68};

// A heap block of just the size asked, from a 64-byte line: the sanitizer
// sees a byte read or written past its end.
class Block {
public:
    explicit Block(size_t size) : size_(size)
    {
        void* made = nullptr;
        if (posix_memalign(&made, kLine, size ? size : 1) != 0) std::abort();
        data_ = static_cast<unsigned char*>(made);
    }
    ~Block() { std::free(data_); }
    Block(Block const&) = delete;
    Block& operator=(Block const&) = delete;

    unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    unsigned char* data_;
    size_t size_;
};

// One channel's buffers at their offsets into lines and the shift between
// them, with what memmove makes of them beside them.
class Placed {
public:
    Placed(size_t frames, size_t inAlign, size_t outAlign, long lines, uint32_t seed)
        : bytes_(frames * sizeof(float)), separate_(lines == kSeparate),
          inAt_(inAlign * sizeof(float) + (separate_ || lines >= 0 ? 0 : static_cast<size_t>(-lines) * kLine)),
          outAt_(outAlign * sizeof(float) + (separate_ || lines <= 0 ? 0 : static_cast<size_t>(lines) * kLine)),
          in_(separate_ ? inAt_ + bytes_ : std::max(inAt_, outAt_) + bytes_), out_(separate_ ? outAt_ + bytes_ : 0)
    {
        std::memcpy(in_.data(), Pattern(seed, in_.size()), in_.size());
        std::memcpy(out_.data(), Pattern(seed + 1, out_.size()), out_.size());
        expectedIn_.assign(in_.data(), in_.data() + in_.size());
        expectedOut_.assign(out_.data(), out_.data() + out_.size());
        unsigned char* to = separate_ ? expectedOut_.data() + outAt_ : expectedIn_.data() + outAt_;
        std::memmove(to, expectedIn_.data() + inAt_, bytes_);
    }

    float* In() const { return reinterpret_cast<float*>(in_.data() + inAt_); }
    float* Out() const { return reinterpret_cast<float*>((separate_ ? out_.data() : in_.data()) + outAt_); }

    // Every byte of both blocks as memmove left its copy of them.
    bool AsMemmove() const
    {
        return SameBytes(in_.data(), expectedIn_.data(), in_.size()) &&
            SameBytes(out_.data(), expectedOut_.data(), out_.size());
    }

private:
    size_t bytes_;
    bool separate_;
    size_t inAt_, outAt_;
    Block in_, out_;
    std::vector<unsigned char> expectedIn_, expectedOut_;
};

std::string Where(size_t frames, size_t inAlign, size_t outAlign, long lines)
{
    std::string where = std::to_string(frames) + " frames, input " + std::to_string(inAlign) + " and output " +
        std::to_string(outAlign) + " samples into a line, ";
    if (lines == kSeparate) return where + "separate blocks";
    return where + "output " + std::to_string(lines) + " lines after the input";
}

TEST_P(EveryForm, GivesMemmovesResultAtEveryAlignmentOfInputAndOutput)
{
    uint32_t seed = 1;
    for (size_t frames : kFrames)
        for (long lines : kLineShifts)
            for (size_t inAlign = 0; inAlign < kLineSamples; ++inAlign)
                for (size_t outAlign = 0; outAlign < kLineSamples; ++outAlign) {
                    Placed placed(frames, inAlign, outAlign, lines, seed += 2);
                    Move(placed.In(), placed.Out(), frames);
                    ASSERT_TRUE(placed.AsMemmove()) << form.name << ": " << Where(frames, inAlign, outAlign, lines);
                }
}

// The pair copies its first channel in line and its second through the
// channel's copy: both at every alignment, the second's alignments and
// placement other than the first's.
TEST_P(EveryForm, CopiesBothChannelsAtEveryAlignment)
{
    long const shifts[] = {kSeparate, 0, 1, -1, 64, -64};
    constexpr size_t kShiftCount = sizeof shifts / sizeof shifts[0];
    uint32_t seed = 3;
    size_t turn = 0;
    for (size_t frames : kFrames)
        for (long lines : shifts)
            for (size_t inAlign = 0; inAlign < kLineSamples; ++inAlign)
                for (size_t outAlign = 0; outAlign < kLineSamples; ++outAlign) {
                    size_t const inAlign1 = (inAlign * 7 + 3) % kLineSamples;
                    size_t const outAlign1 = (outAlign * 5 + 1) % kLineSamples;
                    long const lines1 = shifts[++turn % kShiftCount];
                    Placed first(frames, inAlign, outAlign, lines, seed += 2);
                    Placed second(frames, inAlign1, outAlign1, lines1, seed += 2);
                    MovePair(first.In(), first.Out(), second.In(), second.Out(), frames);
                    ASSERT_TRUE(first.AsMemmove())
                        << form.name << ", first channel: " << Where(frames, inAlign, outAlign, lines);
                    ASSERT_TRUE(second.AsMemmove())
                        << form.name << ", second channel: " << Where(frames, inAlign1, outAlign1, lines1);
                }
}

// ---- The accumulating add ----

// out += in as a plain loop over the samples in order.
void AddInOrder(float const* in, float* out, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] += in[i];
}

// Whole numbers, so that every sum is exact and the same in any unit.
void FillSamples(float* samples, size_t count, uint32_t seed)
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(static_cast<int>((i * 37 + seed) % 201) - 100);
}

// One case: the output's samples from inAt or outAt of their blocks (one
// block when they overlap), held to the plain loop on copies of them.
::testing::AssertionResult AccumulatesInOrder(size_t frames, size_t inAt, size_t outAt, bool separate, uint32_t seed)
{
    size_t const inCount = separate ? inAt + frames : std::max(inAt, outAt) + frames;
    size_t const outCount = separate ? outAt + frames : 0;
    Block inBlock(inCount * sizeof(float)), outBlock(outCount * sizeof(float));
    auto* inSamples = reinterpret_cast<float*>(inBlock.data());
    auto* outSamples = reinterpret_cast<float*>(outBlock.data());
    FillSamples(inSamples, inCount, seed);
    FillSamples(outSamples, outCount, seed + 1);
    std::vector<float> expectedIn(inSamples, inSamples + inCount);
    std::vector<float> expectedOut(outSamples, outSamples + outCount);
    AddInOrder(expectedIn.data() + inAt, (separate ? expectedOut.data() : expectedIn.data()) + outAt, frames);
    SAudioCopy::Accumulate(inSamples + inAt, (separate ? outSamples : inSamples) + outAt, frames);
    if (SameBytes(inSamples, expectedIn.data(), inCount * sizeof(float)) &&
        SameBytes(outSamples, expectedOut.data(), outCount * sizeof(float)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << frames << " frames, input " << inAt % kLineSamples << " and output "
                                         << outAt % kLineSamples << " samples into a line, "
                                         << (separate ? std::string("separate blocks")
                                                      : "output " + std::to_string(long(outAt) - long(inAt)) +
                                                     " samples after the input");
}

// The plain loop's result at every alignment of input and output in
// separate blocks, and overlapping either way at every alignment of the
// first: the output a few samples before or after the input (less than
// eight after: one at a time), or just clear of it.
TEST(Accumulate, GivesThePlainLoopsResultAtEveryAlignment)
{
    uint32_t seed = 5;
    for (size_t frames : kFrames) {
        for (size_t inAlign = 0; inAlign < kLineSamples; ++inAlign)
            for (size_t outAlign = 0; outAlign < kLineSamples; ++outAlign)
                ASSERT_TRUE(AccumulatesInOrder(frames, inAlign, outAlign, true, seed += 2));
        size_t const shifts[] = {0, 1, 4, 7, 8, 9, 16, frames - 1, frames, frames + 1};
        for (size_t shift : shifts)
            for (size_t first = 0; first < kLineSamples; ++first) {
                ASSERT_TRUE(AccumulatesInOrder(frames, first, first + shift, false, seed += 2));
                ASSERT_TRUE(AccumulatesInOrder(frames, first + shift, first, false, seed += 2));
            }
    }
}

}  // namespace
