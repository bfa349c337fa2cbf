// common/short_names.cpp: 8.3 aliases made the way long-name file systems make them, so that
// the same set of names always gives the same aliases.
#include "common/short_names.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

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

std::string_view LastPathPart(std::string_view path)
{
    return LastPart(path);
}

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

// The aliases given so far, as places in the list of aliases: an open-addressed table of
// indices, four bytes a slot where a set of strings would take dozens a name.
class TakenAliases {
public:
    TakenAliases(std::vector<PackedAlias>& aliases) : aliases_(aliases)
    {
        std::size_t slots = 16;
        while (slots < 2 * aliases.size())
            slots *= 2;
        slots_.assign(slots, Free);
    }

    // Gives alias to aliases[at], unless another name has it already.
    bool Give(std::string_view alias, std::size_t at)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = Hash(alias) & mask;
        for (; slots_[slot] != Free; slot = (slot + 1) & mask)
            if (aliases_[slots_[slot]].View() == alias) return false;
        slots_[slot] = static_cast<std::uint32_t>(at);
        aliases_[at] = PackedAlias(alias);
        return true;
    }

private:
    static constexpr std::uint32_t Free = 0xFFFFFFFF;

    static std::size_t Hash(std::string_view text)
    {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const char c : text)
            hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }

    std::vector<PackedAlias>& aliases_;
    std::vector<std::uint32_t> slots_;
};

// Names one after another in one text, each ending where ends says.
class JoinedNames {
public:
    JoinedNames(std::string_view text, std::span<const std::uint32_t> ends)
        : text_(text), ends_(ends)
    {
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t at) const
    {
        const std::uint32_t start = at == 0 ? 0 : ends_[at - 1];
        return text_.substr(start, ends_[at] - start);
    }

private:
    std::string_view text_;
    std::span<const std::uint32_t> ends_;
};

// The aliases, and the highest tail number tried for any of them (0 when none got a tail).
// Names is a list of names: size(), and operator[] giving one as text.
template <typename Names>
std::vector<PackedAlias> PackedAliases(const Names& names, bool member_path, unsigned& highest_tail)
{
    if (names.size() >= 0xFFFFFFFF) throw std::length_error("too many names for aliases");
    highest_tail = 0;
    std::vector<PackedAlias> aliases(names.size());
    TakenAliases taken(aliases);

    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::string_view(names[a]) < std::string_view(names[b]);
    });

    // Names that already are upper-case 8.3 names keep themselves, whatever else is there.
    for (const std::uint32_t i : order) {
        const std::string_view last = AliasSource(names[i], member_path);
        if (IsShortName(last)) taken.Give(last, i);
    }

    // Tails of one shape are numbered on from the last one given, so that a directory of many
    // similar long names is not searched from ~1 for each of them.
    std::unordered_map<std::string, unsigned> next_tail;
    for (const std::uint32_t i : order) {
        if (!aliases[i].Empty()) continue;
        const Candidate candidate = ShapeName(AliasSource(names[i], member_path));
        if (!candidate.needs_tail && taken.Give(Joined(candidate.base, candidate.extension), i))
            continue;
        unsigned& number =
            next_tail.try_emplace(Joined(candidate.base, candidate.extension), 1).first->second;
        for (;; ++number) {
            highest_tail = std::max(highest_tail, number);
            if (taken.Give(WithTail(candidate, number), i)) {
                ++number;
                break;
            }
        }
    }
    return aliases;
}

std::vector<ShortName> AliasesAndHighestTail(const std::vector<std::string>& names,
                                             bool member_path, unsigned& highest_tail)
{
    const std::vector<PackedAlias> aliases = PackedAliases(names, member_path, highest_tail);
    std::vector<ShortName> result(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        result[i] = {names[i], std::string(aliases[i].View()), member_path};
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

PackedAlias::PackedAlias(std::string_view text)
{
    if (text.size() > text_.size()) throw std::length_error("an alias is 12 characters at most");
    std::copy(text.begin(), text.end(), text_.begin());
    size_ = static_cast<std::uint8_t>(text.size());
}

std::vector<PackedAlias> PackedMemberAliases(std::string_view paths,
                                             std::span<const std::uint32_t> ends)
{
    unsigned highest_tail = 0;
    return PackedAliases(JoinedNames(paths, ends), true, highest_tail);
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

namespace {

// The names of one kind, with their positions in the set.
struct KindMembers {
    std::vector<std::size_t> positions;
    std::vector<std::string> names;
};
// The names of wanted's extension whose shaped base starts with start, cut to width.
using KindCollector = std::function<KindMembers(std::string_view start, std::size_t width)>;

// The widest kind that is safe. A kind as long as its width takes no string from another kind,
// since those of longer tails are shorter. Within the kind, the aliases are those of the whole
// set as long as no name there tries a tail longer than the width leaves room for: until one
// does, every string a name of the kind tries is of the kind, and so is whoever holds it.
// A kind too narrow for the tails tried in it is given up for one with room for them.
Kin SafeKin(const Candidate& sought, bool member_path, const KindCollector& collect)
{
    std::size_t width = BaseWidth - 2;
    KindMembers kind;
    std::vector<ShortName> aliases;
    for (;;) {
        const std::string_view start = KindStart(sought.base, width);
        if (start.size() < width) {
            width = start.size();
            continue;
        }
        kind = collect(start, width);
        unsigned highest_tail = 0;
        aliases = AliasesAndHighestTail(kind.names, member_path, highest_tail);
        if (width == 0 || FitsInDigits(highest_tail, BaseWidth - 1 - width)) break;
        const std::size_t digits = std::to_string(highest_tail).size();
        width = std::min(width - 1, digits >= BaseWidth - 1 ? 0 : BaseWidth - 1 - digits);
    }
    return Kin{std::move(kind.positions), std::move(aliases)};
}

} // namespace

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
    return SafeKin(sought, member_path, [&](std::string_view start, std::size_t width) {
        KindMembers kind;
        for (std::size_t i = 0; i < bases.size(); ++i) {
            if (KindStart(bases[i], width) != start) continue;
            kind.positions.push_back(positions[i]);
            kind.names.push_back(names[positions[i]]);
        }
        return kind;
    });
}

Kin KinOfScanned(const NameScan& scan, std::string_view wanted, bool member_path)
{
    const Candidate sought = ShapeName(AliasSource(wanted, member_path));
    return SafeKin(sought, member_path, [&](std::string_view start, std::size_t width) {
        KindMembers kind;
        std::size_t position = 0;
        scan([&](std::string_view name) {
            const UnshapedParts parts = SplitForShaping(AliasSource(name, member_path));
            if (ShapedPart(parts.extension, ExtensionWidth) == sought.extension &&
                KindStart(ShapedBase(parts.base), width) == start) {
                kind.positions.push_back(position);
                kind.names.emplace_back(name);
            }
            ++position;
        });
        return kind;
    });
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
