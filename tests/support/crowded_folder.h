// tests/support/crowded_folder.h: the names of a big music folder whose names compete for their
// aliases: long names whose tails run to four digits, names that are their own alias, case
// twins, names that look like other names' tails, and files of every kind of extension.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// count names, all different, in no sorted order; the same count always gives the same names.
// With backslashes, some names hold a '\', which a real folder's names may (the fake file system
// takes it for a separator).
std::vector<std::string> CrowdedFolderNames(std::size_t count, bool with_backslashes = true);

// What a lookup may be asked of a folder of these names, given the aliases the whole folder gives
// them: real names and aliases of every step-th name, in the case given and in lower case, and
// names nobody has. A real name holding a '\' is left out: asked for, it reads as a path.
std::vector<std::string> LookupQuestions(const std::vector<std::string>& names,
                                         const std::vector<std::string>& aliases, std::size_t step);
