#include "generator/Random.h"

#include <QDateTime>

#include <cmath>

quint32 RandomSeed = 0;

quint32 RandomBelow(quint32 n)
{
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<quint32>((static_cast<quint64>(RandomSeed) * n) >> 32);
}

void SeedFromClock()
{
    RandomSeed = static_cast<quint32>(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay());
}

void SeedRule::reseed() const
{
    if (!birthDateMode) {
        SeedFromClock();
        return;
    }
    // Rounded to the nearest whole number, halves to the even neighbour (the default rounding
    // mode), and taken modulo 2^32 as the 32-bit state.
    const double rounded = std::nearbyint(dateValue);
    const qint64 whole = std::isfinite(rounded) && std::fabs(rounded) < 9.0e18 ? static_cast<qint64>(rounded) : 0;
    RandomSeed = static_cast<quint32>(whole);
}
