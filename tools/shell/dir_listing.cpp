// tools/shell/dir_listing.cpp: DIR's header, entry lines and summary.
#include "tools/shell/dir_listing.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t BaseWidth = 8;
constexpr std::size_t ExtensionWidth = 3;
constexpr int SizeWidth = 15;
constexpr int CountWidth = 9;

bool IsPlainCharacter(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code < 127 && c != ',';
}

std::string PlainText(std::string_view text)
{
    std::string plain(text);
    std::replace_if(
        plain.begin(), plain.end(), [](char c) { return !IsPlainCharacter(c); }, '_');
    return plain;
}

std::string Padded(std::string_view text, std::size_t width)
{
    std::string padded(text);
    if (padded.size() < width) padded.resize(width, ' ');
    return padded;
}

std::string RightAligned(std::string_view text, int width)
{
    const auto wanted = static_cast<std::size_t>(width);
    return text.size() >= wanted ? std::string(text)
                                 : std::string(wanted - text.size(), ' ') + std::string(text);
}

std::string DateAndTime(const LocalTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute);
    return text;
}

} // namespace

std::string WithThousands(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string ShownRealName(std::string_view real_name)
{
    std::string shown = PlainText(real_name);
    for (auto at = shown.find("ZIP"); at != std::string::npos; at = shown.find("ZIP", at))
        shown.replace(at, 3, "zip");
    return shown;
}

std::string ListingLine(const ListingEntry& entry)
{
    const std::string& alias = entry.name.alias;
    const auto dot = alias.find('.');
    const std::string_view base = std::string_view(alias).substr(0, dot);
    const std::string_view extension =
        dot == std::string::npos ? std::string_view{} : std::string_view(alias).substr(dot + 1);

    std::string line = Padded(base, BaseWidth) + ' ' + Padded(extension, ExtensionWidth);
    line += entry.directory ? Padded("     <DIR>", SizeWidth)
                            : RightAligned(WithThousands(entry.size), SizeWidth);
    line += "  " + DateAndTime(entry.modified);
    if (entry.name.real_name != alias) line += "  " + ShownRealName(entry.name.real_name);
    return line;
}

std::string DirectoryListing(std::string_view directory_path, std::vector<ListingEntry> entries,
                             std::uint64_t free_bytes)
{
    std::sort(entries.begin(), entries.end(), [](const ListingEntry& a, const ListingEntry& b) {
        return a.name.alias < b.name.alias;
    });
    std::string listing;
    listing += " Directory of " + PlainText(directory_path);
    listing += LineEnd;
    listing += LineEnd;

    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t file_bytes = 0;
    for (const ListingEntry& entry : entries) {
        listing += ListingLine(entry);
        listing += LineEnd;
        if (entry.directory) {
            ++directories;
        } else {
            ++files;
            file_bytes += entry.size;
        }
    }
    listing += RightAligned(std::to_string(files), CountWidth) + " file(s) " +
               RightAligned(WithThousands(file_bytes), SizeWidth) + " bytes";
    listing += LineEnd;
    listing += RightAligned(std::to_string(directories), CountWidth) + " dir(s)  " +
               RightAligned(WithThousands(free_bytes), SizeWidth) + " bytes free";
    listing += LineEnd;
    return listing;
}
