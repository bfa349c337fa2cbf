// tools/compose/variations.h: many short songs from one seed score, for a big song collection.
#pragma once

#include <vector>

#include "tools/compose/score.h"

constexpr int MaxVariations = 999;

// Variation n (1-based) of the seed: moved to another key, at another tempo, played by other
// patches of the bank and, in some, without the drums or with the tune an octave higher. The
// same seed and count always give the same songs. Titles are the seed's title and the number.
std::vector<Score> MakeVariations(const Score& seed, int count);
