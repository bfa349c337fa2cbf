// common/dos_pattern.cpp: DOS wildcard matching of 8.3 aliases.
//
// The pattern is split at its first dot into a base part and an extension part; a pattern
// without a dot has an empty extension part, so it matches only aliases without an extension.
// Each part is laid over the alias's part as DOS lays names into fixed fields: both are padded
// with blanks to 8 (base) or 3 (extension) characters, a '*' fills the rest of its field with
// '?', characters after it in that part are ignored, and a '?' matches any character, a blank
// included, which is how "SONG?.CMF" matches both SONG1.CMF and SONG.CMF. Letters compare
// without regard to case. So "*.*" matches every alias, "*.ZIP" every alias with the extension
// ZIP, "*" every alias without an extension.
#include "common/dos_pattern.h"

#include <string>

#include "common/text.h"

namespace {

std::string PatternField(std::string_view part, std::size_t width)
{
    std::string field;
    for (const char c : part) {
        if (field.size() == width) break;
        if (c == '*') {
            field.resize(width, '?');
            break;
        }
        field += UpperAscii(c);
    }
    field.resize(width, ' ');
    return field;
}

bool FieldMatches(std::string_view pattern_part, std::string_view alias_part, std::size_t width)
{
    if (alias_part.size() > width) return false;
    const std::string pattern = PatternField(pattern_part, width);
    for (std::size_t i = 0; i < width; ++i) {
        const char wanted = pattern[i];
        const char actual = i < alias_part.size() ? UpperAscii(alias_part[i]) : ' ';
        if (wanted != '?' && wanted != actual) return false;
    }
    return true;
}

std::pair<std::string_view, std::string_view> SplitAtFirstDot(std::string_view name)
{
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

} // namespace

bool MatchesPattern(std::string_view pattern, std::string_view alias)
{
    const auto [pattern_base, pattern_extension] = SplitAtFirstDot(pattern);
    const auto [alias_base, alias_extension] = SplitAtFirstDot(alias);
    if (alias_base.empty()) return false;
    return FieldMatches(pattern_base, alias_base, 8) &&
           FieldMatches(pattern_extension, alias_extension, 3);
}

bool PatternTakesExtension(std::string_view pattern, std::string_view extension)
{
    return FieldMatches(SplitAtFirstDot(pattern).second, extension, 3);
}
