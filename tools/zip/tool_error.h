// tools/zip/tool_error.h: the one failure pkunzip reports: a sentence for its line on stderr.
#pragma once

#include <stdexcept>
#include <string>

// main prints "pkunzip: SONGS.ZIP: " followed by what() and gives exit status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The refusal to replace an entry of the directory, in the same words wherever it is found.
inline ToolError ExistingFileError(const std::string& name)
{
    return ToolError(name + " already exists and is left as it is");
}
