// system/file_system.cpp: name lookups shared by every user of the file-system seam.
#include "system/file_system.h"

#include <algorithm>
#include <cerrno>

#include "common/dos_pattern.h"
#include "common/text.h"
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

namespace {

// Where a name that is its own alias is not there as itself, the only entries that can answer to
// it are its case twins: a name whose upper case is a short name takes that as its alias, and
// every other alias is either another short name or has a '~' in it. Of several twins the first
// in byte order holds the alias. In a full directory it is quicker to ask for each spelling
// (upper case sorts before lower, so the spellings are asked in byte order) than to read every
// entry; a spelling asked costs about as much as reading eight entries. False when the lookup
// is better made from the listing (or a spelling cannot be asked), with lookup untouched.
bool AskedOfCaseTwins(FileSystem& files, const NameParts& parts, Lookup& lookup)
{
    constexpr std::size_t SpellingCostInEntries = 8;
    if (parts.last.find('~') != std::string::npos) return false;
    std::vector<std::size_t> letters;
    for (std::size_t at = 0; at < parts.last.size(); ++at)
        if (parts.last[at] >= 'A' && parts.last[at] <= 'Z') letters.push_back(at);
    const std::size_t spellings = std::size_t{1} << letters.size();
    if (spellings * SpellingCostInEntries > files.EntriesEstimate(parts.directory)) return false;
    std::string spelling = parts.last;
    for (std::size_t lower = 1; lower < spellings; ++lower) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const bool lower_here = (lower >> (letters.size() - 1 - i)) & 1;
            spelling[letters[i]] =
                static_cast<char>(parts.last[letters[i]] + (lower_here ? 'a' - 'A' : 0));
        }
        const std::string path = JoinPath(parts.directory, spelling);
        const StatusResult status = files.EntryStatus(path);
        if (status.error == ENOENT) continue;
        if (status.error != 0) return false; // the listing tells the refusal
        lookup.path = path;
        lookup.entry = DirectoryEntry{spelling, status.kind, status.symbolic_link};
        lookup.alias = parts.last;
        return true;
    }
    return true; // no entry answers to the name
}

} // namespace

Lookup LookUp(FileSystem& files, std::string_view name)
{
    NameParts parts = SplitName(name);
    Lookup lookup;
    lookup.path = JoinPath(parts.directory, parts.last);

    // A name that is its own alias and is there under it answers to itself, whatever else is
    // there: no other entry can have it as its alias.
    if (IsShortName(parts.last)) {
        const StatusResult status = files.EntryStatus(lookup.path);
        if (status.error == 0) {
            lookup.entry = DirectoryEntry{parts.last, status.kind, status.symbolic_link};
            lookup.alias = parts.last;
            return lookup;
        }
        if (status.error == ENOENT && AskedOfCaseTwins(files, parts, lookup)) return lookup;
    }

    // Only names of the wanted one's extension can answer to it.
    const std::string extension = AliasExtension(parts.last);
    std::vector<std::string> kin;
    const int error = files.ReadNames(parts.directory, [&](std::string_view entry_name) {
        if (HasAliasExtension(entry_name, extension)) kin.emplace_back(entry_name);
    });
    if (error != 0) {
        lookup.error = ListingRefusal(error);
        return lookup;
    }
    auto found = FindAmongNames(kin, parts.last);
    if (!found) return lookup;
    std::string& real_name = kin[found->index];
    lookup.path = JoinPath(parts.directory, real_name);
    const StatusResult status = files.EntryStatus(lookup.path);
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
        result.error = ListingRefusal(error);
        return result;
    }
    // A pattern without wildcards that reads as a short name matches only the alias it spells
    // and real names spelt like it, all of its kind.
    const bool only_plain_names = std::all_of(patterns.begin(), patterns.end(), [](auto pattern) {
        return pattern.find_first_of("*?") == std::string_view::npos &&
               IsShortName(UpperAscii(pattern));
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

PatternSelection SelectFiles(FileSystem& files, std::string_view directory,
                             std::string_view pattern)
{
    // The candidates, each asked what it is, go through the one rule of SelectedByPattern.
    PatternSelection selection;
    std::vector<DirectoryEntry> entries;
    std::vector<ShortName> aliases;
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        const Lookup lookup = LookUp(files, JoinPath(directory, pattern));
        if (lookup.error != 0) {
            selection.error = lookup.error;
            return selection;
        }
        if (lookup.entry) {
            entries.push_back(*lookup.entry);
            aliases.push_back({lookup.entry->name, lookup.alias});
        }
    } else {
        const std::string_view patterns[] = {pattern};
        PatternNames listed = NamesForPatterns(files, directory, patterns);
        if (listed.error != 0) {
            selection.error = listed.error;
            return selection;
        }
        for (ShortName& name : listed.names) {
            if (!MatchesPattern(pattern, name.alias)) continue;
            const StatusResult status = files.EntryStatus(JoinPath(directory, name.real_name));
            if (status.error != 0) continue; // gone meanwhile
            entries.push_back({name.real_name, status.kind, status.symbolic_link});
            aliases.push_back(std::move(name));
        }
    }
    for (const std::size_t at : SelectedByPattern(pattern, entries, aliases))
        selection.names.push_back(std::move(aliases[at]));
    return selection;
}
