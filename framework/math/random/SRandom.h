#pragma once

#include <cstdint>

namespace vorn {
namespace math {
namespace random {
namespace generator {

// Abstract random generator. Not locked: a generator belongs to the thread that uses it.
class SRandom {
public:
    explicit SRandom(unsigned int initialSeed) : last(initialSeed), seed(initialSeed) {}
    virtual ~SRandom() = default;

    virtual unsigned int Integer() = 0;
    virtual float Float() = 0;
    virtual void Seed(unsigned int s)
    {
        last = s;
        seed = s;
    }

    unsigned int GetLast() const { return last; }
    unsigned int GetSeed() const { return seed; }

protected:
    std::uint32_t last;  // the last value produced, or the last seed
    std::uint32_t seed;
};

}  // namespace generator
}  // namespace random
}  // namespace math
}  // namespace vorn
