// tools/zip/working_directory.h: the directory pkunzip works in: its names, as the shell shows
// them, and the archive that a NAME on the command line means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"
#include "system/unique_fd.h"

// Every entry of the directory with its alias, given among all entries of whatever type as the
// shell gives them, so that both programs know each file under the same alias.
std::vector<ShortName> DirectoryNames(int directory_fd);

struct ArchiveFile {
    UniqueFd file;
    std::string shown_name; // its alias, for messages and the listing's header
};

// Opens the archive NAME means: NAME with ".ZIP" added, else NAME as it is (only the latter when
// it already ends in ".ZIP"), matched by alias or real name in any case; a NAME holding a '/'
// is a path, taken as it is. Throws ToolError when there is no such regular file.
ArchiveFile OpenArchiveFile(int directory_fd, std::string_view name);

// Whether a name can be created in a directory as it is: no path, no "." or "..", nothing
// outside printable ASCII.
bool IsPlainFileName(std::string_view name);
