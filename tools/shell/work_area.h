// tools/shell/work_area.h: the shell's reach into the host: the current directory's entries,
// deleting files, the output file of a "> FILE", and handing the process to a program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"
#include "system/file_system.h"
#include "tools/shell/dir_listing.h"

// The names of the current directory that could answer to any of the patterns, with the aliases
// the whole directory gives them (ShellError when it cannot be read). The directory is read
// once, and nothing is asked of its entries.
std::vector<ShortName> WorkAreaNames(std::span<const std::string_view> patterns);

// Size and time of an entry, through a symbolic link; none when it is neither a regular file nor
// a directory, or is gone meanwhile.
std::optional<ListingEntry> ListingDetails(const ShortName& name);

// The files of the current directory that an ERASE pattern selects, as the jukebox's own
// DeleteFiles selects them (ShellError when the directory cannot be read).
std::vector<ShortName> SelectedFiles(std::string_view pattern);

std::string WorkAreaPath();
std::uint64_t FreeBytes();

// Deletes the entry itself (a link as a link, never a directory); the errno value, 0 on success.
// When the environment names the one file that may be erased, any other is refused (EPERM).
int RemoveEntry(const ShortName& name);

// Standard output into FILE of the current directory from now on: an existing regular file of
// that alias or name is emptied and written in place; a new one is created under the name given.
// A symbolic link, a directory or any other kind of entry is never written (ShellError). names:
// what WorkAreaNames gave for a list of patterns that included file; none: file is looked up on
// its own. Returns the name of the file when this created it (not when it replaced one in place).
std::optional<std::string> SendOutputTo(std::string_view file, const std::vector<ShortName>* names);
// Standard output from now on goes nowhere: for an output file that nobody will read.
void DropOutputFile(const std::string& name);

// The program file a command word names, searched as ProgramDirectories says.
std::optional<std::string> FindProgram(std::string_view word);

// Runs the program as a child and waits for it: its exit status, 128 plus a signal that ended
// it (and that signal); or, when it cannot start, 1 after the message of the failed start on
// standard error.
struct ProgramOutcome {
    int status = 0;
    int signal = 0; // the signal that ended it, 0 when it exited or could not start
};
ProgramOutcome RunProgramAndWait(const std::string& program, const std::vector<std::string>& words);

// Ends the shell by the signal its program ended by, so that whoever started the shell sees the
// same end (the jukebox ends its run when its command ends by SIGINT).
[[noreturn]] void EndLikeProgram(int signal_number);

// Replaces the shell by the program; returns only with the message of a failed start.
std::string RunProgram(const std::string& program, const std::vector<std::string>& words);
