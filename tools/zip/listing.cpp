// tools/zip/listing.cpp: the verbose listing of an archive's members.
#include "tools/zip/listing.h"

#include <algorithm>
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

void AppendMemberLine(std::string& listing, const Member& member)
{
    char line[160];
    std::tm when{};
    localtime_r(&member.modified, &when);
    std::snprintf(line, sizeof line,
                  "%8" PRIu64 " %-8s %8" PRIu64 " %4d%% %04d-%02d-%02d %02d:%02d %08" PRIx32 " ",
                  member.size, MethodName(member.method).c_str(), member.compressed_size,
                  Ratio(member.size, member.compressed_size), when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, member.crc32);
    listing += line;
    listing += member.alias;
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

std::string FormatListing(const Archive& archive, std::string_view archive_alias)
{
    std::string listing;
    listing.reserve(256 + archive.Members().size() * 80);
    listing += "Archive:  ";
    listing += HeaderName(archive_alias);
    listing += LineEnd;
    listing += ColumnTitles;
    listing += LineEnd;
    listing += Rule;
    listing += LineEnd;

    std::uint64_t total_size = 0;
    std::uint64_t total_compressed = 0;
    for (const auto& member : archive.Members()) {
        AppendMemberLine(listing, member);
        total_size = SaturatingAdd(total_size, member.size);
        total_compressed = SaturatingAdd(total_compressed, member.compressed_size);
    }

    listing += TotalsRule;
    listing += LineEnd;
    const std::size_t count = archive.Members().size();
    char totals[160];
    std::snprintf(totals, sizeof totals, "%8" PRIu64 "          %8" PRIu64 " %4d%%%27s%zu %s",
                  total_size, total_compressed, Ratio(total_size, total_compressed), "", count,
                  count == 1 ? "file" : "files");
    listing += totals;
    listing += LineEnd;
    return listing;
}
