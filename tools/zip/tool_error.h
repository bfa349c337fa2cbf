// tools/zip/tool_error.h: the one failure pkunzip reports: a sentence for its line on stderr.
#pragma once

#include <stdexcept>

// main prints "pkunzip: SONGS.ZIP: " followed by what() and gives exit status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
