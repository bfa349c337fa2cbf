// common/short_names.cpp: 8.3 aliases made the way long-name file systems make them, so that
// the same set of names always gives the same aliases.
#include "common/short_names.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"

namespace {

constexpr std::size_t BaseWidth = 8;
constexpr std::size_t ExtensionWidth = 3;

// The characters a short name may hold besides letters and digits. Bytes of 128 and above are
// allowed by the old hosts but become '_' here, so that every alias is plain ASCII.
bool IsShortNameCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view Specials = "!#$%&'()-@^_`{}~";
    return Specials.find(c) != std::string_view::npos;
}

std::string_view LastPart(std::string_view name)
{
    for (std::size_t at = name.size(); at > 0; --at)
        if (name[at - 1] == '/' || name[at - 1] == '\\') return name.substr(at);
    return name;
}

// What an alias is made from: a member's last part, a directory entry's whole name.
std::string_view AliasSource(std::string_view name, bool member_path)
{
    return member_path ? LastPart(name) : name;
}

struct Candidate {
    std::string base;
    std::string extension;
    bool needs_tail = false; // something was lost in the shaping
};

std::string Joined(std::string_view base, std::string_view extension)
{
    std::string alias(base);
    if (!extension.empty()) {
        alias += '.';
        alias += extension;
    }
    return alias;
}

std::string ShapedPart(std::string_view part, std::size_t width)
{
    std::string shaped;
    for (const char c : part) {
        if (c == ' ' || c == '.') continue;
        const char upper = UpperAscii(c);
        shaped += IsShortNameCharacter(upper) ? upper : '_';
    }
    if (shaped.size() > width) shaped.resize(width);
    return shaped;
}

struct UnshapedParts {
    std::string_view base;
    std::string_view extension;
};

// What an alias is made from, without its leading dots, split at its last dot.
UnshapedParts SplitForShaping(std::string_view source)
{
    std::string_view rest = source;
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    const auto dot = rest.find_last_of('.');
    if (dot == std::string_view::npos) return {rest, {}};
    return {rest.substr(0, dot), rest.substr(dot + 1)};
}

// The base an alias is made from: an empty one, or one that begins with '-', begins with '_'.
std::string ShapedBase(std::string_view base)
{
    std::string shaped = ShapedPart(base, BaseWidth);
    if (shaped.empty() || shaped.front() == '-') {
        if (!shaped.empty()) shaped.erase(0, 1);
        shaped.insert(shaped.begin(), '_');
    }
    return shaped;
}

Candidate ShapeName(std::string_view last)
{
    const UnshapedParts parts = SplitForShaping(last);
    Candidate candidate{ShapedBase(parts.base), ShapedPart(parts.extension, ExtensionWidth)};

    // Lower-case letters are not counted as lost, but only in a name that is otherwise 8.3.
    candidate.needs_tail = !IsShortName(UpperAscii(last));
    return candidate;
}

std::string WithTail(const Candidate& candidate, unsigned number)
{
    const std::string digits = std::to_string(number);
    std::string base(candidate.base, 0,
                     std::min(candidate.base.size(), BaseWidth - 1 - digits.size()));
    base += '~';
    base += digits;
    return Joined(base, candidate.extension);
}

// Names of one extension compete for an alias only within one kind: the same start of the
// shaped base, cut at its first '~' and to a width. Each string a name tries as its alias (its
// plain alias, and its tails while they keep BaseWidth - 1 - width or fewer digits) starts the
// same way, so tails that stay that short never meet a name of another kind.
std::string_view KindStart(std::string_view base, std::size_t width)
{
    return base.substr(0, std::min(width, base.find('~')));
}

bool FitsInDigits(unsigned number, std::size_t digits)
{
    return std::to_string(number).size() <= digits;
}

} // namespace

bool IsShortName(std::string_view name)
{
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > BaseWidth || base.front() == '-') return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > ExtensionWidth))
        return false;
    const auto valid = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), IsShortNameCharacter);
    };
    return valid(base) && valid(extension);
}

namespace {

// The aliases, and the highest tail number tried for any of them (0 when none got a tail).
std::vector<ShortName> AliasesAndHighestTail(const std::vector<std::string>& names,
                                             bool member_path, unsigned& highest_tail)
{
    highest_tail = 0;
    std::vector<ShortName> result(names.size());
    std::vector<Candidate> candidates(names.size());
    std::unordered_set<std::string> taken;

    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

    // Names that already are upper-case 8.3 names keep themselves, whatever else is there.
    for (const std::size_t i : order) {
        result[i].real_name = names[i];
        result[i].member_path = member_path;
        const std::string_view last = AliasSource(names[i], member_path);
        if (IsShortName(last) && taken.insert(std::string(last)).second)
            result[i].alias = std::string(last);
    }

    // Tails of one shape are numbered on from the last one given, so that a directory of many
    // similar long names is not searched from ~1 for each of them.
    std::unordered_map<std::string, unsigned> next_tail;
    for (const std::size_t i : order) {
        if (!result[i].alias.empty()) continue;
        candidates[i] = ShapeName(AliasSource(names[i], member_path));
        const Candidate& candidate = candidates[i];
        if (!candidate.needs_tail) {
            std::string plain = Joined(candidate.base, candidate.extension);
            if (taken.insert(plain).second) {
                result[i].alias = std::move(plain);
                continue;
            }
        }
        unsigned& number =
            next_tail.try_emplace(Joined(candidate.base, candidate.extension), 1).first->second;
        for (;; ++number) {
            highest_tail = std::max(highest_tail, number);
            std::string tailed = WithTail(candidate, number);
            if (taken.insert(tailed).second) {
                result[i].alias = std::move(tailed);
                ++number;
                break;
            }
        }
    }
    return result;
}

} // namespace

std::vector<ShortName> AssignAliases(const std::vector<std::string>& names)
{
    unsigned highest_tail = 0;
    return AliasesAndHighestTail(names, false, highest_tail);
}

std::vector<ShortName> AssignMemberAliases(const std::vector<std::string>& paths)
{
    unsigned highest_tail = 0;
    return AliasesAndHighestTail(paths, true, highest_tail);
}

bool SameNameIgnoringCase(std::string_view first, std::string_view second)
{
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(),
                      [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

std::optional<std::size_t> FindName(const std::vector<ShortName>& entries, std::string_view wanted)
{
    // From the closest kind of match to the loosest: a name spelt exactly as stored wins over
    // one that matches only without regard to case, so case twins stay reachable by real name.
    using Test = bool (*)(const ShortName&, std::string_view);
    static constexpr Test Tests[] = {
        [](const ShortName& entry, std::string_view name) { return entry.alias == name; },
        [](const ShortName& entry, std::string_view name) { return entry.real_name == name; },
        [](const ShortName& entry, std::string_view name) {
            return SameNameIgnoringCase(entry.alias, name);
        },
        [](const ShortName& entry, std::string_view name) {
            return SameNameIgnoringCase(entry.real_name, name);
        },
        [](const ShortName& entry, std::string_view name) {
            return entry.member_path && LastPart(entry.real_name) == name;
        },
        [](const ShortName& entry, std::string_view name) {
            return entry.member_path && SameNameIgnoringCase(LastPart(entry.real_name), name);
        },
    };
    for (const Test test : Tests) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (test(entries[i], wanted)) return i;
    }
    return std::nullopt;
}

std::string AliasExtension(std::string_view name, bool member_path)
{
    return ShapedPart(SplitForShaping(AliasSource(name, member_path)).extension, ExtensionWidth);
}

Kin KinOf(const std::vector<std::string>& names, std::string_view wanted, bool member_path)
{
    // Every name that answers to wanted, by alias or by real name, has its extension and its
    // kind; aliases given among all names of that kind are the ones the whole set gives them.
    const Candidate sought = ShapeName(AliasSource(wanted, member_path));
    std::vector<std::size_t> positions; // of the names of wanted's extension
    std::vector<std::string> bases;     // and their shaped bases
    for (std::size_t i = 0; i < names.size(); ++i) {
        const UnshapedParts parts = SplitForShaping(AliasSource(names[i], member_path));
        if (ShapedPart(parts.extension, ExtensionWidth) != sought.extension) continue;
        positions.push_back(i);
        bases.push_back(ShapedBase(parts.base));
    }

    // The widest kind that is safe. A kind as long as its width takes no string from another
    // kind, since those of longer tails are shorter. Within the kind, the aliases are those of
    // the whole set as long as no name there tries a tail longer than the width leaves room for:
    // until one does, every string a name of the kind tries is of the kind, and so is whoever
    // holds it.
    // A kind too narrow for the tails tried in it is given up for one with room for them.
    std::size_t width = BaseWidth - 2;
    std::vector<std::size_t> kin;
    std::vector<ShortName> aliases;
    for (;;) {
        const std::string_view start = KindStart(sought.base, width);
        if (start.size() < width) {
            width = start.size();
            continue;
        }
        kin.clear();
        std::vector<std::string> kin_names;
        for (std::size_t i = 0; i < bases.size(); ++i) {
            if (KindStart(bases[i], width) != start) continue;
            kin.push_back(i);
            kin_names.push_back(names[positions[i]]);
        }
        unsigned highest_tail = 0;
        aliases = AliasesAndHighestTail(kin_names, member_path, highest_tail);
        if (width == 0 || FitsInDigits(highest_tail, BaseWidth - 1 - width)) break;
        const std::size_t digits = std::to_string(highest_tail).size();
        width = std::min(width - 1, digits >= BaseWidth - 1 ? 0 : BaseWidth - 1 - digits);
    }

    Kin result;
    result.positions.reserve(kin.size());
    for (const std::size_t i : kin)
        result.positions.push_back(positions[i]);
    result.names = std::move(aliases);
    return result;
}

bool HasAliasExtension(std::string_view name, std::string_view extension)
{
    std::size_t at = 0;
    for (const char c : SplitForShaping(name).extension) { // a directory entry's whole name
        if (c == ' ' || c == '.') continue;
        if (at == ExtensionWidth) break;
        const char upper = UpperAscii(c);
        if (at == extension.size() || extension[at] != (IsShortNameCharacter(upper) ? upper : '_'))
            return false;
        ++at;
    }
    return at == extension.size();
}

std::optional<FoundName> FindAmongNames(const std::vector<std::string>& names,
                                        std::string_view wanted, bool member_path)
{
    const Kin kin = KinOf(names, wanted, member_path);
    const auto found = FindName(kin.names, wanted);
    if (!found) return std::nullopt;
    return FoundName{kin.positions[*found], kin.names[*found].alias};
}

std::optional<std::size_t> FindOwnAlias(const std::vector<std::string>& names,
                                        std::string_view wanted)
{
    if (!IsShortName(wanted)) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (LastPart(names[i]) == wanted && (!found || names[i] < names[*found])) found = i;
    }
    return found;
}
