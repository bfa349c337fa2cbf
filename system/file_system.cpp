// system/file_system.cpp: name lookups shared by every user of the file-system seam.
#include "system/file_system.h"

#include "common/dos_pattern.h"
#include "system/posix_errors.h"

NameParts SplitName(std::string_view name)
{
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    const auto separator = path.find_last_of('/');
    if (separator == std::string::npos) return {{}, path};
    // "/NAME" lies in the root directory, whose name is "/".
    std::string directory = separator == 0 ? std::string("/") : path.substr(0, separator);
    return {std::move(directory), path.substr(separator + 1)};
}

std::string JoinPath(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::vector<ShortName> DirectoryAliases(const std::vector<DirectoryEntry>& entries)
{
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return AssignAliases(names);
}

namespace {

bool Selectable(const DirectoryEntry& entry)
{
    return !entry.symbolic_link && entry.kind == EntryKind::RegularFile &&
           !entry.name.starts_with('.');
}

} // namespace

std::vector<std::size_t> SelectedByPattern(std::string_view pattern,
                                           const std::vector<DirectoryEntry>& entries,
                                           const std::vector<ShortName>& aliases)
{
    std::vector<std::size_t> selected;
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        const auto found = FindName(aliases, pattern);
        if (found && Selectable(entries[*found])) selected.push_back(*found);
        return selected;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Selectable(entries[i]) && MatchesPattern(pattern, aliases[i].alias))
            selected.push_back(i);
    return selected;
}

Lookup LookUp(FileSystem& files, std::string_view name)
{
    NameParts parts = SplitName(name);
    ListResult listing = files.List(parts.directory);
    Lookup lookup;
    lookup.path = JoinPath(parts.directory, parts.last);
    if (listing.error != 0) {
        lookup.error = ListingRefusal(listing.error);
        return lookup;
    }
    const auto found = FindName(DirectoryAliases(listing.entries), parts.last);
    if (found) {
        lookup.entry = listing.entries[*found];
        lookup.path = JoinPath(parts.directory, lookup.entry->name);
    }
    lookup.entries = std::move(listing.entries);
    return lookup;
}
