// tools/shell/work_area.h: the shell's reach into the host: the current directory's entries,
// deleting files, the output file of a "> FILE", and handing the process to a program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"
#include "system/file_system.h"
#include "tools/shell/dir_listing.h"

struct WorkAreaEntry {
    DirectoryEntry entry;
    ShortName name; // aliases are given over the whole directory, as every program gives them
};

// Every entry of the current directory (ShellError when it cannot be read).
std::vector<WorkAreaEntry> WorkAreaEntries();

// Size and time of an entry, through a symbolic link; none when it is gone meanwhile.
std::optional<ListingEntry> ListingDetails(const WorkAreaEntry& entry);

std::string WorkAreaPath();
std::uint64_t FreeBytes();

// Deletes the entry itself (a link as a link, never a directory); the errno value, 0 on success.
int RemoveEntry(const WorkAreaEntry& entry);

// Standard output into FILE of the current directory from now on: an existing regular file of
// that alias or name among entries is emptied and written in place; a new one is created under
// the name given. A symbolic link, a directory or any other kind of entry is never written
// (ShellError).
void SendOutputTo(std::string_view file, const std::vector<WorkAreaEntry>& entries);

// The program file a command word names, searched as ProgramDirectories says.
std::optional<std::string> FindProgram(std::string_view word);

// Replaces the shell by the program; returns only with the message of a failed start.
std::string RunProgram(const std::string& program, const std::vector<std::string>& words);
