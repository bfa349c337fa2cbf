// tools/compose/compose.h: the composer as a library: the text of a score in, a CMF file out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/compose/cmf_encoder.h"
#include "tools/compose/score_parser.h"

// Throws ScoreError, whose what() is "source:line:column: message".
std::vector<std::uint8_t> ComposeCmf(std::string_view score_text,
                                     std::string_view source = "score");
