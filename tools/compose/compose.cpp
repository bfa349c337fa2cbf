// tools/compose/compose.cpp: parse, then encode.
#include "tools/compose/compose.h"

std::vector<std::uint8_t> ComposeCmf(std::string_view score_text, std::string_view source)
{
    return EncodeCmf(ParseScore(score_text, source));
}
