// tools/zip/tool_error.h: pkunzip's failures, and the refusal it words the same everywhere.
#pragma once

#include <string>

#include "common/tool_error.h"

// main prints "pkunzip: SONGS.ZIP: " followed by what() and gives exit status 1.

// The refusal to replace an entry of the directory, in the same words wherever it is found.
inline ToolError ExistingFileError(const std::string& name)
{
    return ToolError(name + " already exists and is left as it is");
}
