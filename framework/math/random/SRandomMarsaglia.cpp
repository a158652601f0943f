/*
 * Produces repeatable pseudo-random numbers: Integer advances both sequences and adds them, Float
 * rescales one Integer result, and Seed restarts the state.
 */
#include "framework/math/random/SRandomMarsaglia.h"

namespace vorn {
namespace math {
namespace random {
namespace generator {

// The state Seed(314159265) would give.
SRandomMarsaglia::SRandomMarsaglia()
    : SRandom(314159265u), x(229346068u), y(119792964u), z(307172216u), n(1372916296u), c(0)
{
}

SRandomMarsaglia::~SRandomMarsaglia() = default;

unsigned int SRandomMarsaglia::Integer()
{
    std::uint32_t s;
    if (y > x + c) {
        s = y - (x + c);
        c = 0;
    } else {
        // The subtraction wraps modulo 2^32, so 18 more comes off: y 5, x 7, c 0 gives 2^32 - 20,
        // which is -2 modulo 2^32 - 18.
        s = y - (x + c) - 18u;
        c = 1;
    }
    x = y;
    y = z;
    z = s;
    n = 69069u * n + 1013904243u;
    last = z + n;
    return last;
}

float SRandomMarsaglia::Float()
{
    double const scale = 1.0 / 4294967295.0;
    // Reading the bits as signed centres the range on zero.
    float const value = static_cast<float>(static_cast<std::int32_t>(Integer()));
    return static_cast<float>(value * scale);
}

void SRandomMarsaglia::Seed(unsigned int s)
{
    last = s;
    x = s ^ 521288629u;
    y = s ^ 362436069u;
    z = s ^ 16163801u;
    n = s ^ 1131199209u;
    c = y > z ? 1 : 0;
}

}  // namespace generator
}  // namespace random
}  // namespace math
}  // namespace vorn
