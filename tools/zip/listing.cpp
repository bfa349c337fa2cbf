// tools/zip/listing.cpp: the verbose listing of an archive's members.
#include "tools/zip/listing.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "tools/zip/compression_methods.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view ColumnTitles =
    "  Length Method       Size Ratio Date       Time  CRC-32   Name";
constexpr std::string_view Rule =
    "-------- -------- -------- ----- ---------- ----- -------- ------------";
constexpr std::string_view TotalsRule =
    "-------- -------- -------- -----                           ------------";

// Integer percent saved, as a listing shows it; negative when the member grew, but never
// below -999 (a hostile archive may declare any sizes).
int Ratio(std::uint64_t size, std::uint64_t compressed_size)
{
    constexpr double LowestShown = -999.0;
    if (size == 0) return 0;
    const double saved = 1.0 - static_cast<double>(compressed_size) / static_cast<double>(size);
    return static_cast<int>(std::max(saved * 100.0, LowestShown));
}

std::uint64_t SaturatingAdd(std::uint64_t sum, std::uint64_t value)
{
    return value > std::numeric_limits<std::uint64_t>::max() - sum
               ? std::numeric_limits<std::uint64_t>::max()
               : sum + value;
}

// A number right-aligned in width (printf's "%*d"), or with leading zeros ("%0*d", the sign
// first), in base 10 or 16.
template <typename Number>
void AppendNumber(std::string& text, Number number, std::size_t width, char fill = ' ',
                  int base = 10)
{
    char digits[32];
    const bool negative = number < 0;
    const auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
    const auto length = static_cast<std::size_t>(end - digits) + (negative ? 1 : 0);
    const std::size_t padding = length < width ? width - length : 0;
    if (fill == ' ') text.append(padding, ' ');
    if (negative) text += '-';
    if (fill != ' ') text.append(padding, fill);
    text.append(digits, end);
}

// One member's line: "%8u %-8s %8u %4d%% %04d-%02d-%02d %02d:%02d %08x " and the alias, made
// without printf, which would cost a listing of thousands of members more than all else.
void AppendMemberLine(std::string& listing, const ListedMember& member)
{
    std::tm when{};
    const std::time_t modified = member.Modified();
    localtime_r(&modified, &when);
    AppendNumber(listing, member.size, 8);
    listing += ' ';
    const std::string method = MethodName(member.method);
    listing += method;
    if (method.size() < 8) listing.append(8 - method.size(), ' ');
    listing += ' ';
    AppendNumber(listing, member.compressed_size, 8);
    listing += ' ';
    AppendNumber(listing, Ratio(member.size, member.compressed_size), 4);
    listing += "% ";
    AppendNumber(listing, when.tm_year + 1900, 4, '0');
    listing += '-';
    AppendNumber(listing, when.tm_mon + 1, 2, '0');
    listing += '-';
    AppendNumber(listing, when.tm_mday, 2, '0');
    listing += ' ';
    AppendNumber(listing, when.tm_hour, 2, '0');
    listing += ':';
    AppendNumber(listing, when.tm_min, 2, '0');
    listing += ' ';
    AppendNumber(listing, member.crc32, 8, '0', 16);
    listing += ' ';
    listing += member.alias.View();
    listing += LineEnd;
}

// The archive's name for the header, cut before an extension of CMF, so that the only lines
// holding ".CMF" are those of songs.
std::string_view HeaderName(std::string_view archive_alias)
{
    const auto dot = archive_alias.find(".CMF");
    return dot == std::string_view::npos ? archive_alias : archive_alias.substr(0, dot);
}

} // namespace

void WriteListing(const Archive& archive, std::string_view archive_alias,
                  const std::function<void(std::string_view)>& write)
{
    constexpr std::size_t PieceSize = 64 * 1024;
    const std::vector<ListedMember> members = archive.List();
    std::string listing;
    listing.reserve(PieceSize + 256);
    listing += "Archive:  ";
    listing += HeaderName(archive_alias);
    listing += LineEnd;
    listing += ColumnTitles;
    listing += LineEnd;
    listing += Rule;
    listing += LineEnd;

    std::uint64_t total_size = 0;
    std::uint64_t total_compressed = 0;
    for (const auto& member : members) {
        AppendMemberLine(listing, member);
        total_size = SaturatingAdd(total_size, member.size);
        total_compressed = SaturatingAdd(total_compressed, member.compressed_size);
        if (listing.size() >= PieceSize) {
            write(listing);
            listing.clear();
        }
    }

    listing += TotalsRule;
    listing += LineEnd;
    const std::size_t count = members.size();
    char totals[160];
    std::snprintf(totals, sizeof totals, "%8" PRIu64 "          %8" PRIu64 " %4d%%%27s%zu %s",
                  total_size, total_compressed, Ratio(total_size, total_compressed), "", count,
                  count == 1 ? "file" : "files");
    listing += totals;
    listing += LineEnd;
    write(listing);
}

std::string FormatListing(const Archive& archive, std::string_view archive_alias)
{
    std::string listing;
    WriteListing(archive, archive_alias, [&](std::string_view piece) { listing += piece; });
    return listing;
}
