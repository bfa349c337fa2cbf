// tools/zip/working_directory.h: the directory pkunzip works in, read through the file-system
// seam as the shell and the jukebox read theirs: its names, so that every program knows each
// file under the same alias, and the archive that a NAME on the command line means.
#pragma once

#include <string>
#include <string_view>

#include "system/posix_file_system.h"
#include "system/unique_fd.h"

struct ArchiveFile {
    UniqueFd file;
    std::string shown_name; // its alias, for messages and the listing's header
};

// Opens the archive NAME means: NAME with ".ZIP" added, else NAME as it is (only the latter when
// it already ends in ".ZIP"), matched by alias or real name in any case; a NAME holding a '/'
// is a path, taken as it is. Each candidate is looked up as LookUp looks names up: one that is its
// own alias and is there as itself without reading the directory. Throws ToolError when there is
// no such regular file.
ArchiveFile OpenArchiveFile(PosixFileSystem& files, std::string_view name);

// Whether an entry of the directory, of whatever kind, has name as its alias or real name (in
// any case), looked up as LookUp looks names up. Throws ToolError when the directory cannot be
// read.
bool NameTaken(FileSystem& files, std::string_view name);

// Whether a name can be created in a directory as it is: no path, no "." or "..", nothing
// outside printable ASCII.
bool IsPlainFileName(std::string_view name);
