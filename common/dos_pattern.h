// common/dos_pattern.h: DOS wildcard matching ('*' and '?') of an 8.3 alias, without regard to
// case.
#pragma once

#include <string_view>

// The pattern's base and extension are matched separately, as DOS does: "*.ZIP" matches every
// alias with the extension ZIP, "*" matches aliases without an extension, "*.*" matches all.
bool MatchesPattern(std::string_view pattern, std::string_view alias);

// Whether some alias with this extension ("" for none) can match the pattern: its extension field
// takes the extension.
bool PatternTakesExtension(std::string_view pattern, std::string_view extension);
