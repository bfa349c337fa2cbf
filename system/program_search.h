// system/program_search.h: where the shell looks for a program, and which file a command word
// names there; the jukebox asks the same before it starts, to say what is missing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_names.h"

// The shell's own directory (where pkunzip lies, and playcmf in the build), then the installed
// programs' directory two levels up (PREFIX/bin beside PREFIX/libexec/jukebox, where playcmf is
// installed), then every absolute directory of PATH in order, so our own player is found before
// any other of its name. Empty and relative entries are skipped: a program is never taken from the
// current directory, so a file there named like a tool is never run.
std::vector<std::string> ProgramDirectories(std::string_view shell_directory,
                                            std::optional<std::string_view> path);

// SHELL_DIRECTORY/../../bin, written plainly: /usr/libexec/jukebox gives /usr/bin.
std::string InstalledProgramDirectory(std::string_view shell_directory);

// A command word holding a '/' or '\' names no program: only a plain name is looked up.
bool IsProgramWord(std::string_view word);

// The entry of one directory's names (with their aliases) that the word names, without regard
// to case, among those that runnable accepts; runnable is asked only about names that match.
std::optional<std::size_t> ChooseProgram(const std::vector<ShortName>& names, std::string_view word,
                                         const std::function<bool(std::size_t)>& runnable);

// The program file a command word names, searched as ProgramDirectories says for a shell in
// shell_directory with that PATH, and every directory that was looked in, in order. A directory
// of PATH that is the working directory is passed over (the shell's own two are not).
struct ProgramSearch {
    std::optional<std::string> found;
    std::vector<std::string> looked_in;
};
ProgramSearch SearchProgram(std::string_view word, std::string_view shell_directory,
                            std::optional<std::string_view> path);

// A regular file (through a symbolic link) that this process may run.
bool IsRunnableFile(const std::string& path);
