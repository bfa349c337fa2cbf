// tools/player/tool_error.h: the one failure playcmf reports: a sentence for its line on stderr.
#pragma once

#include <stdexcept>

// main prints "playcmf: " followed by what() and gives exit status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
