// host/file_system.cpp: name lookups shared by every user of the file-system seam.
#include "host/file_system.h"

#include <algorithm>
#include <cerrno>

#include "common/dos_pattern.h"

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

Lookup LookUp(FileSystem& files, std::string_view name)
{
    NameParts parts = SplitName(name);
    Lookup lookup;
    lookup.path = JoinPath(parts.directory, parts.last);

    // A name that is its own alias and is there under it answers to itself, whatever else is
    // there: no other entry can have it as its alias.
    if (IsShortName(parts.last)) {
        const StatusResult status = files.Status(lookup.path);
        if (status.error == 0) {
            lookup.entry = DirectoryEntry{parts.last, status.kind, status.symbolic_link};
            lookup.alias = parts.last;
            return lookup;
        }
    }

    // Only names of the wanted one's extension can answer to it; the count of all bounds the
    // tails their aliases can have.
    const std::string extension = AliasExtension(parts.last);
    std::vector<std::string> kin;
    std::size_t count = 0;
    const int error = files.ReadNames(parts.directory, [&](std::string_view entry_name) {
        ++count;
        if (AliasExtension(entry_name) == extension) kin.emplace_back(entry_name);
    });
    if (error != 0) {
        lookup.error = error == ENOENT ? ENOTDIR : error;
        return lookup;
    }
    auto found = FindAmongNames(kin, parts.last);
    if (!found) return lookup;
    std::string& real_name = kin[found->index];
    lookup.path = JoinPath(parts.directory, real_name);
    const StatusResult status = files.Status(lookup.path);
    // An entry gone since the listing is reported as one that leads nowhere.
    lookup.entry = status.error == 0
                       ? DirectoryEntry{std::move(real_name), status.kind, status.symbolic_link}
                       : DirectoryEntry{std::move(real_name), EntryKind::Missing, false};
    lookup.alias = std::move(found->alias);
    return lookup;
}

PatternNames NamesForPatterns(FileSystem& files, std::string_view directory,
                              std::span<const std::string_view> patterns)
{
    // Whole extensions are kept, so the aliases given among them are those of the whole
    // directory.
    std::vector<std::string> own_extensions;
    for (const std::string_view pattern : patterns)
        own_extensions.push_back(AliasExtension(pattern));
    const auto wanted = [&](const std::string& extension) {
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (extension == own_extensions[i] || PatternTakesExtension(patterns[i], extension))
                return true;
        }
        return false;
    };
    std::vector<std::string> kept;
    PatternNames result;
    const int error = files.ReadNames(directory, [&](std::string_view name) {
        if (wanted(AliasExtension(name))) kept.emplace_back(name);
    });
    if (error != 0) {
        result.error = error == ENOENT ? ENOTDIR : error;
        return result;
    }
    // A pattern without wildcards that reads as a short name matches only the alias it spells
    // and real names spelt like it, all of its kind.
    const bool only_plain_names = std::all_of(patterns.begin(), patterns.end(), [](auto pattern) {
        std::string upper(pattern);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return pattern.find_first_of("*?") == std::string_view::npos && IsShortName(upper);
    });
    if (!only_plain_names) {
        result.names = AssignAliases(kept);
        return result;
    }
    std::vector<std::optional<ShortName>> chosen(kept.size());
    for (const std::string_view pattern : patterns) {
        Kin kin = KinOf(kept, pattern);
        for (std::size_t i = 0; i < kin.positions.size(); ++i)
            chosen[kin.positions[i]] = std::move(kin.names[i]);
    }
    for (auto& name : chosen)
        if (name) result.names.push_back(std::move(*name));
    return result;
}
