/*
 * Pins down the random numbers exactly, since insults made from a birth date depend on each bit of
 * them. The state is the global RandomSeed: a test sets it, directly or through a seed rule or the
 * clock, and RandomBelow moves it one step and scales it to the range asked for.
 */
#include "generator/Random.h"
#include "generator/DayCount.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, VectorsFromTheBirthDateSeed)
{
    RandomSeed = 37517;
    // The state becomes 1207668930, and that times 61, divided by 2^32, is 17.15. These two
    // numbers are also the template draws in the insult builder's birth date test.
    EXPECT_EQ(RandomBelow(61), 17u);
    EXPECT_EQ(RandomBelow(61), 43u);
}

TEST(Random, StateAdvancesByTheLinearCongruence)
{
    RandomSeed = 0;
    // A range of 0 gives 0 but still moves the state on, from 0 to 1.
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(RandomSeed, 1u);
    RandomBelow(1000);
    EXPECT_EQ(RandomSeed, 134775814u);
    RandomSeed = 0xFFFFFFFFu;
    RandomBelow(7);
    // The product is cut to its lower 32 bits, which leaves 4160191484.
    EXPECT_EQ(RandomSeed, static_cast<quint32>(0xFFFFFFFFull * 134775813ull + 1ull));
}

TEST(Random, ResultIsTheUpperHalfOfTheProduct)
{
    for (const quint32 seed : { 0u, 1u, 37517u, 86399999u, 0x80000000u, 0xFFFFFFFEu }) {
        for (const quint32 n : { 1u, 2u, 5u, 61u, 1000000u, 0xFFFFFFFFu }) {
            RandomSeed = seed;
            const quint32 next = seed * 134775813u + 1u;
            EXPECT_EQ(RandomBelow(n), static_cast<quint32>((static_cast<quint64>(next) * n) >> 32));
            // A second draw, from the state the first one left. The ranges exclude 0, for which no
            // result could be smaller.
            EXPECT_LT(RandomBelow(n), n);
        }
    }
    RandomSeed = 123;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(RandomBelow(1), 0u);
}

TEST(Random, ClockSeedIsTheMillisecondOfTheDay)
{
    SeedFromClock();
    // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, counted from 0.
    EXPECT_LT(RandomSeed, 86400000u);
}

TEST(Random, BirthDateSeedIsTheRoundedPickerValue)
{
    const double firstDate = DayCount::fromDateTime(QDateTime(QDate(2002, 9, 17), QTime(14, 6, 57, 780)));
    // 37516 days after 30 December 1899; 14:06:57.780 is 50817.78 seconds, or 0.58816875 of a day.
    EXPECT_NEAR(firstDate, 37516.58816875, 1e-9);

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A negative value wraps into 32
    // bits, so -1.588 rounds to -2 and becomes 0xFFFFFFFE.
    const struct
    {
        double value;
        quint32 seed;
    } cases[] = {
        { firstDate, 37517u },
        { 2.5, 2u },
        { 3.5, 4u },
        { 0.4, 0u },
        { -1.58816875, 0xFFFFFFFEu },
    };
    for (const auto &c : cases) {
        SeedRule { true, c.value }.reseed();
        EXPECT_EQ(RandomSeed, c.seed) << c.value;
    }
    // Before 30 December 1899 the fraction still counts forward from midnight.
    EXPECT_NEAR(DayCount::fromDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25, 1e-12);
}

} // namespace
