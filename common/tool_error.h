// common/tool_error.h: the one failure a companion tool reports: a sentence for its line on
// stderr. Only the tool's main catches it, prints "tool: " and the sentence, and returns 1.
#pragma once

#include <stdexcept>

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
