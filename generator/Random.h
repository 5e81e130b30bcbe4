#pragma once

#include <QtGlobal>

// The program's random generator: one 32-bit state for the whole program. Its arithmetic is part
// of the behaviour, since the birth-date mode must give the same insult on every machine.
// It stays one global state rather than an object passed around: every draw of an insult, in any
// pool, advances the same sequence, so that the birth-date mode repeats its insult exactly; the
// generator's area reseeds it once at start-up (GeneratorArea::reseed()) and before each draw.
extern quint32 RandomSeed;

// Advances the state by x 134775813 + 1 (mod 2^32) and gives the upper 32 bits of state x n,
// a number from 0 to n - 1 (0 when n is 0).
quint32 RandomBelow(quint32 n);

// Seeds from the milliseconds of the UTC time of day.
void SeedFromClock();

// How the generator is reseeded before each draw: from the birth date when that mode is on,
// from the clock otherwise.
struct SeedRule
{
    bool birthDateMode = false;
    // The date picker's value as a day count since 30 December 1899 with the time as fraction.
    double dateValue = 0.0;

    void reseed() const;
};
