/*
 * Checks three independent value types against fixed numbers: rectangles made of corner points, a
 * seedable random generator, and permission flags turned into Unix mode bits. The generator tests
 * rely on draw order, since each draw changes the state that the next one uses.
 */
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"
#include "framework/math/random/SRandomMarsaglia.h"
#include "framework/security/SPermissions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vorn::math::geom::Point;
using vorn::math::geom::Rectangle;
using vorn::math::random::generator::SRandom;
using vorn::math::random::generator::SRandomMarsaglia;
using vorn::security::SPermissions;

TEST(Geometry, RightAndBottomAreExclusive)
{
    // The values are left, top, right and bottom. Width is 30 - 10 = 20 and height 25 - 20 = 5,
    // with no 1 added for the far edge.
    Rectangle<int, 2> const r{10, 20, 30, 25};
    EXPECT_EQ(20, r.GetWidth());
    EXPECT_EQ(5, r.GetHeight());

    Rectangle<int, 2> const client{0, 0, 156, 172};
    EXPECT_EQ(156, client.GetWidth());
    EXPECT_EQ(172, client.GetHeight());
}

TEST(Geometry, RectangleIsTwoCornerPoints)
{
    Point<int, 2> const topLeft{-4, 7};
    Point<int, 2> const bottomRight{12, 9};
    Rectangle<int, 2> const r = Rectangle<int, 2>::FromCorners(topLeft, bottomRight);
    EXPECT_EQ((Rectangle<int, 2>{-4, 7, 12, 9}), r);
    EXPECT_EQ(topLeft, r.GetTopLeft());
    EXPECT_EQ(bottomRight, r.GetBottomRight());
    EXPECT_EQ(16, r.GetWidth());
    EXPECT_EQ(2, r.GetHeight());

    static_assert(sizeof(Rectangle<int, 2>) == 2 * sizeof(Point<int, 2>), "two packed corners");
    Rectangle<int, 2> const zero;
    EXPECT_EQ((Rectangle<int, 2>{0, 0, 0, 0}), zero);
}

TEST(RandomMarsaglia, FreshGeneratorAndDefaultSeedAgree)
{
    SRandomMarsaglia fresh;
    EXPECT_EQ(314159265u, fresh.GetSeed());
    EXPECT_EQ(314159265u, fresh.GetLast());
    EXPECT_EQ(2572038457u, fresh.Integer());
    EXPECT_EQ(4175348037u, fresh.Integer());
    EXPECT_EQ(770632067u, fresh.Integer());
    EXPECT_EQ(770632067u, fresh.GetLast());

    SRandomMarsaglia a;
    SRandomMarsaglia b;
    b.Seed(314159265u);
    // Stops at the first difference, because two sequences that have parted would fail on nearly
    // every later draw too.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.Integer(), b.Integer()) << "draw " << i;
}

TEST(RandomMarsaglia, SeedResetsTheSequences)
{
    // Expected values worked out by hand from the seeded state
    // (for 0: x 521288629, y 362436069, z 16163801, n 1131199209, borrow 1).
    struct Case {
        unsigned seed;
        std::vector<unsigned> first;
    };
    Case const cases[] = {
        {0u, {1903136549u, 3374145724u, 2792137237u}},
        {123456789u, {543520380u, 2027156143u, 3061184785u}},
    };
    for (Case const& c : cases) {
        SRandomMarsaglia g;
        // Moves the state off its start, so the expected values come out only if Seed resets all
        // of it.
        g.Integer();
        g.Seed(c.seed);
        EXPECT_EQ(c.seed, g.GetLast());
        EXPECT_EQ(314159265u, g.GetSeed()) << "the stored seed is left alone";
        for (unsigned expected : c.first)
            EXPECT_EQ(expected, g.Integer()) << "seed " << c.seed;
    }
}

TEST(RandomMarsaglia, FloatScalesTheSignedInteger)
{
    SRandomMarsaglia g;
    // Read as a signed 32-bit number, 2572038457 is -1722928839; divided by 2^32 that gives about
    // -0.40115.
    float const first = g.Float();  // from 2572038457, top bit set
    EXPECT_LT(first, 0.0f);
    EXPECT_FLOAT_EQ(-0.401150643825531f, first);
    EXPECT_EQ(2572038457u, g.GetLast());

    SRandom& base = g;
    for (int i = 0; i < 10000; ++i) {
        float const f = base.Float();
        ASSERT_GE(f, -0.5f);
        // The upper bound is inclusive because the largest draws, just under 0.5, round up to 0.5
        // as a float.
        ASSERT_LE(f, 0.5f);
        ASSERT_EQ(static_cast<std::int32_t>(g.GetLast()) < 0, f < 0.0f);
    }
}

TEST(Permissions, FlagsBecomeUnixModeBits)
{
    struct Case {
        int flags;
        unsigned mode;
    };
    // Flags run from owner read in the lowest bit to execute for others in 0x100, the reverse of
    // the mode's bit order. The first row is 0400 + 0200 + 040 + 04 = 0644. Bits above 0x1ff are
    // dropped, so 0x200 gives 0 and -1 gives 0777.
    Case const cases[] = {
        {0x001 | 0x002 | 0x008 | 0x040, 0644},
        {0x1ff, 0777},
        {0, 0},
        {0x200, 0},
        {0x001, 0400},
        {0x002, 0200},
        {0x004, 0100},
        {0x008, 040},
        {0x010, 020},
        {0x020, 010},
        {0x040, 04},
        {0x080, 02},
        {0x100, 01},
        {-1, 0777},
    };
    for (Case const& c : cases) {
        SPermissions p;
        // Starts with all nine flags set, so a Set that merely added bits would be caught.
        p.Set(0x1ff);
        EXPECT_EQ(1, p.Set(c.flags));
        EXPECT_EQ(c.mode, p.GetMode()) << std::hex << "flags 0x" << c.flags;
        p.Clean();
        EXPECT_EQ(c.mode, p.GetMode());
    }
}
