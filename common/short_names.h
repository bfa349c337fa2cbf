// common/short_names.h: 8.3 aliases for long names, shared by the console's host layer, the shell
// and the ZIP tool, so that every program shows and finds a file under the same alias.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ShortName {
    std::string real_name;    // as stored (a directory entry's name, or an archive member's path)
    std::string alias;        // upper-case 8.3, unique among the names it was assigned with
    bool member_path = false; // an archive member's path, whose last part makes the alias
};

// True when name already is a valid upper-case 8.3 name, and so its own alias.
bool IsShortName(std::string_view name);

// Aliases for every entry name of one directory, returned in the input's order. A directory entry's
// name is read as it is: a '\' in it is a character that a short name cannot hold, like any
// other. Numeric tails (~1, ~2, ...) are given in the order of the sorted long names, so the same
// set of names always gives the same aliases.
std::vector<ShortName> AssignAliases(const std::vector<std::string>& names);
// The same for the member paths of one archive: each alias is made from the last part of its path
// (after the last '/' or '\'), the only place where those two are separators.
std::vector<ShortName> AssignMemberAliases(const std::vector<std::string>& paths);

// Letters compared without regard to case (ASCII).
bool SameNameIgnoringCase(std::string_view first, std::string_view second);

// The entry that wanted names: its alias or its real name (or, for a member, the last part of its
// path), any case.
// An exact alias match wins over a real-name match.
std::optional<std::size_t> FindName(const std::vector<ShortName>& entries, std::string_view wanted);
