#pragma once

#include "framework/math/random/SRandom.h"

#include <cstdint>

namespace vorn {
namespace math {
namespace random {
namespace generator {

// Marsaglia and Zaman's mzran13: a subtract-with-borrow sequence modulo 2^32 - 18
// combined with a 32-bit congruential sequence.
class SRandomMarsaglia : public SRandom {
public:
    SRandomMarsaglia();
    ~SRandomMarsaglia() override;

    unsigned int Integer() override;
    // Between -0.5 and +0.5.
    float Float() override;
    // Resets the sequences from s; the stored seed keeps its value.
    void Seed(unsigned int s) override;

private:
    std::uint32_t x;  // oldest lag
    std::uint32_t y;
    std::uint32_t z;  // newest lag
    std::uint32_t n;  // congruential state
    std::uint32_t c;  // borrow, 0 or 1
};

}  // namespace generator
}  // namespace random
}  // namespace math
}  // namespace vorn
