// common/short_names.cpp: 8.3 aliases made the way long-name file systems make them, so that
// the same set of names always gives the same aliases.
#include "common/short_names.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::size_t BaseWidth = 8;
constexpr std::size_t ExtensionWidth = 3;

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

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
    const auto separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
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

Candidate ShapeName(std::string_view last)
{
    std::string_view rest = last;
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    const auto dot = rest.find_last_of('.');
    const std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);

    Candidate candidate{ShapedPart(base, BaseWidth), ShapedPart(extension, ExtensionWidth)};
    if (candidate.base.empty() || candidate.base.front() == '-') {
        if (!candidate.base.empty()) candidate.base.erase(0, 1);
        candidate.base.insert(candidate.base.begin(), '_');
    }

    // Lower-case letters are not counted as lost, but only in a name that is otherwise 8.3.
    std::string upper(last);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    candidate.needs_tail = !IsShortName(upper);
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

std::vector<ShortName> Aliases(const std::vector<std::string>& names, bool member_path)
{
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
    return Aliases(names, false);
}

std::vector<ShortName> AssignMemberAliases(const std::vector<std::string>& paths)
{
    return Aliases(paths, true);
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
