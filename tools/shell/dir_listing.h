// tools/shell/dir_listing.h: the text of a DIR listing, made from the entries it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"

struct LocalTime {
    int year = 1980;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
};

struct ListingEntry {
    ShortName name;
    bool directory = false;
    std::uint64_t size = 0; // regular files only
    LocalTime modified;
};

// A header naming the directory, one line per entry sorted by alias, then two summary lines,
// the last of which never names a file. Lines end with CR LF, as the jukebox reads them.
//
// The jukebox reads the listing item by item, items ending at commas and line ends, and keeps
// every item holding "ZIP". Only an entry's first item (alias and extension) may hold it, so a
// real name shown at the end of a line has its commas and its upper-case "ZIP" made harmless.
std::string DirectoryListing(std::string_view directory_path, std::vector<ListingEntry> entries,
                             std::uint64_t free_bytes);

// One entry's line, without its line end.
std::string ListingLine(const ListingEntry& entry);

// 1234567 as "1,234,567".
std::string WithThousands(std::uint64_t number);

// A real name as a listing shows it: control characters, bytes above 126 and commas as '_',
// each upper-case "ZIP" in lower case.
std::string ShownRealName(std::string_view real_name);
