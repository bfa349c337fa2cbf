// tools/compose/score.cpp: lengths of a parsed score.
#include "tools/compose/score.h"

#include <algorithm>

std::int64_t Score::Length() const
{
    std::int64_t length = 0;
    for (const Voice& voice : voices)
        length = std::max(length, voice.end);
    return length;
}

double Score::Seconds() const
{
    return static_cast<double>(Length()) * 60.0 /
           (static_cast<double>(UnitsPerQuarter) * tempo_bpm);
}

bool IsDrumVoice(const Score& score, const Voice& voice)
{
    return score.rhythm_mode && voice.channel >= FirstDrumChannel;
}
