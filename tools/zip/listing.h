// tools/zip/listing.h: the verbose listing that `pkunzip -vn` writes to standard output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/zip/archive.h"

// A header, one line per member in the archive's order (by alias), a totals line last; CR LF
// line ends. A member line ends with a blank and the member's alias, and nothing before the
// alias holds a comma or ".CMF", so the jukebox's listing reader finds each song there; no
// other line holds ".CMF". archive_alias names the archive in the header.
// The listing is handed to write in pieces of some kilobytes, so that a listing of tens of
// thousands of members is never held whole.
void WriteListing(const Archive& archive, std::string_view archive_alias,
                  const std::function<void(std::string_view)>& write);
// The whole listing as one text.
std::string FormatListing(const Archive& archive, std::string_view archive_alias);
