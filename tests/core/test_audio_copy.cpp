// Every form of the channel copy this processor can run, held to memmove's
// result byte for byte: lengths around each vector width and each size at
// which the form changes its way, outputs before, after and over the input
// (a few bytes away, around 4 KiB multiples, just clear of it), at several
// alignments of the input, with nothing written outside the output.
#include "core/SAudioCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SAudioCopy::Form> AllForms()
{
    SAudioCopy::Form forms[8];
    int const count = SAudioCopy::Forms(forms, 8);
    return std::vector<SAudioCopy::Form>(forms, forms + (count < 8 ? count : 8));
}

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

    // Bytes that differ from their neighbours, from a different start each time.
    void Fill(uint32_t seed)
    {
        static std::vector<unsigned char> const pattern = [] {
            std::vector<unsigned char> made(2 * kBytes);
            uint32_t x = 1;
            for (unsigned char& byte : made) {
                x = x * 1664525u + 1013904223u;
                byte = static_cast<unsigned char>(x >> 24);
            }
            return made;
        }();
        std::memcpy(base, pattern.data() + (seed * 4099u) % kBytes, kBytes);
    }

    std::vector<unsigned char> bytes;
    unsigned char* base;
};

std::string Case(char const* form, size_t length, long distance, size_t offset)
{
    return std::string(form) + ": " + std::to_string(length) + " bytes, output " + std::to_string(distance) +
        " bytes from the input, input " + std::to_string(offset) + " bytes into a line";
}

TEST(AudioCopy, EveryFormGivesMemmovesResultInEveryPlacement)
{
    std::vector<SAudioCopy::Form> const forms = AllForms();
    ASSERT_GE(forms.size(), 2u) << "the picked form and the library's at least";
    Arena actual, expected;
    uint32_t seed = 1;
    for (SAudioCopy::Form const& form : forms)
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
TEST(AudioCopy, BothChannelsInOneCallAsEachAlone)
{
    std::vector<SAudioCopy::Form> const forms = AllForms();
    size_t const frameCounts[] = {0, 1, 15, 16, 31, 32, 64, 100, 128, 256, 257, 1024, 3072, 3073, 4096, 5000};
    long const shifts[] = {0, 1, -1, 16, -16, 1028, 1024 + 4, -1024 - 4};  // in samples, output minus input
    Arena actual, expected;
    uint32_t seed = 7;
    for (SAudioCopy::Form const& form : forms)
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
                        auto at = [](Arena& arena, size_t offset) {
                            return reinterpret_cast<float*>(arena.base + offset);
                        };
                        // 1: the first channel's output is null; 2: the second channel's input.
                        if (nulls != 1) std::memmove(expected.base + out0, expected.base + in0, bytes);
                        if (nulls != 2) std::memmove(expected.base + out1, expected.base + in1, bytes);
                        form.movePair(at(actual, in0), nulls == 1 ? nullptr : at(actual, out0),
                                      nulls == 2 ? nullptr : at(actual, in1), at(actual, out1), frames);
                        ASSERT_EQ(std::memcmp(actual.base, expected.base, Arena::kBytes), 0)
                            << form.name << ": " << frames << " frames, shifts " << shift0 << " and " << shift1
                            << ", null case " << nulls;
                    }
}

}  // namespace
