// common/short_names.h: 8.3 aliases for long names, shared by the console's host layer, the shell
// and the ZIP tool, so that every program shows and finds a file under the same alias.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ShortName {
    std::string real_name;    // as stored (a directory entry's name, or an archive member's path)
    std::string alias;        // upper-case 8.3, unique among the names it was assigned with
    bool member_path = false; // an archive member's path, whose last part makes the alias
};

// The last part of a member path, after its last '/' or '\', which its alias is made from.
std::string_view LastPathPart(std::string_view path);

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

// An alias in thirteen bytes (it has at most 8 + 1 + 3 characters), for the listing of an
// archive of many thousands of members.
class PackedAlias {
public:
    PackedAlias() = default;
    explicit PackedAlias(std::string_view text); // throws std::length_error past 12 characters
    std::string_view View() const { return {text_.data(), size_}; }
    bool Empty() const { return size_ == 0; }

private:
    std::array<char, 12> text_{};
    std::uint8_t size_ = 0;
};

// The aliases AssignMemberAliases gives, and only the aliases, for the member paths one after
// another in one text, each ending where ends says (none longer than 4 GB in all).
std::vector<PackedAlias> PackedMemberAliases(std::string_view paths,
                                             std::span<const std::uint32_t> ends);

// Letters compared without regard to case (ASCII).
bool SameNameIgnoringCase(std::string_view first, std::string_view second);

// The entry that wanted names: its alias or its real name (or, for a member, the last part of its
// path), any case.
// An exact alias match wins over a real-name match.
std::optional<std::size_t> FindName(const std::vector<ShortName>& entries, std::string_view wanted);

// The extension every alias of name has ("" for none), whatever names are beside it; a member
// path's alias is made from its last part. Names of different extensions never compete for an
// alias, and every name that can answer to wanted (by alias or real name) has wanted's extension,
// so a lookup may keep just those names.
std::string AliasExtension(std::string_view name, bool member_path = false);
// AliasExtension(name) == extension for a directory entry's name, told without making it.
bool HasAliasExtension(std::string_view name, std::string_view extension);

struct FoundName {
    std::size_t index = 0; // into the names searched
    std::string alias;
};

// The names that compete with wanted for its alias, with the aliases the whole set gives them
// (AssignAliases, or AssignMemberAliases for member paths): every name that answers to wanted,
// by alias or by real name, is among them. names may be only the names of one set that have
// wanted's AliasExtension, in the set's order.
struct Kin {
    std::vector<std::size_t> positions; // into the names searched, in their order
    std::vector<ShortName> names;       // the same names, with their aliases
};
Kin KinOf(const std::vector<std::string>& names, std::string_view wanted, bool member_path = false);

// Hands every name of a set, in the set's order, to take.
using NameScan = std::function<void(const std::function<void(std::string_view name)>& take)>;
// KinOf for a set too big to hold: scan is called once for each kind tried (the narrower kinds
// only when the wider gives tails too long for it), and only the names of the kind are kept.
// The positions count the names scan hands over.
Kin KinOfScanned(const NameScan& scan, std::string_view wanted, bool member_path = false);

// What FindName over the whole set's aliases finds, with aliases made only for the names that
// could compete with wanted for its alias. names may be only the names of one set that have
// wanted's AliasExtension, in the set's order.
std::optional<FoundName> FindAmongNames(const std::vector<std::string>& names,
                                        std::string_view wanted, bool member_path = false);

// The member path that has wanted as its own alias, found without making any alias: when wanted
// is a short name, the first (in the sorted order of the paths) whose last part is wanted.
std::optional<std::size_t> FindOwnAlias(const std::vector<std::string>& paths,
                                        std::string_view wanted);
