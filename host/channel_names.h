// host/channel_names.h: the checks of a name given to the channels, as the host makes them.
#pragma once

#include <string>
#include <string_view>

bool HasWildcards(std::string_view text);

enum class Wildcards { Refused, InLastPart };

// The name without its drive letter, or a failure with 64 (malformed) or 68 (no such drive).
// Linux has no drives: the working area is drive C, the only one there is.
std::string CheckedName(std::string_view name, Wildcards wildcards);
