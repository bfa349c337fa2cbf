// system/directories.h: directories of the program's own, outside the working area: the state
// directory that only its user may enter, a fresh private directory, and their removal.
#pragma once

#include <string>
#include <vector>

#include "system/file_identity.h"
#include "system/unique_fd.h"

// A directory this process made, by path and identity.
struct MadeDirectory {
    std::string path;
    FileIdentity identity;
};

// Makes each missing directory of path (absolute), mode 0700, then opens the last one, never
// through a symbolic link; not open unless it is the effective user's own and nobody else may
// enter it. Each directory it made is added to made, outermost first.
[[nodiscard]] UniqueFd OpenStateDirectory(const std::string& path,
                                          std::vector<MadeDirectory>& made);
// Removes the directories, innermost first, each only while it is empty and still the very one
// that was made; a directory that has anything in it stops the removal there.
void RemoveMadeDirectories(const std::vector<MadeDirectory>& made);
// Makes a new directory of mode 0700 (less the umask); the errno value, 0 on success.
[[nodiscard]] int MakePrivateDirectory(const std::string& path);
// True when path is a directory itself (not a link to one), the effective user's own, of mode
// 0700 exactly.
[[nodiscard]] bool IsPrivateDirectory(const std::string& path);
// The directory at path opened for reading, never through a symbolic link; not open when
// refused (errno says why).
[[nodiscard]] UniqueFd OpenDirectory(const std::string& path);
// Empties a directory of ours one level deep (its files and links; a directory inside it is
// left, and so is the directory itself then) and removes it.
void RemoveTree(const std::string& path);
// Makes path the working directory; the errno value, 0 on success.
[[nodiscard]] int ChangeDirectory(const std::string& path);
// Makes the directory open on fd the working directory, whatever its path leads to by now; the
// errno value, 0 on success.
[[nodiscard]] int ChangeDirectoryTo(int fd);
// True when the directory open on fd is the effective user's own, of mode 0700 exactly, and
// holds nothing: one this process has just made, and nobody else has been in.
[[nodiscard]] bool IsFreshPrivateDirectory(int fd);
// True when nobody but its owner (the effective user or root) can rename or remove what is in
// the directory at path (followed through links): no write for group and others, or the sticky
// bit. A directory another user could write is no place for a private directory: its entries
// can be swapped for others between being made and being used.
[[nodiscard]] bool IsSafeBaseDirectory(const std::string& path);
// Empties the directory open on fd one level deep, then removes it at path only while path
// still leads to that very directory.
void RemoveTreeAt(int fd, const std::string& path);

// The reason creating a file in directory is refused, when it is one that says the directory
// cannot be written (EACCES, EPERM, EROFS); 0 otherwise. Nothing is left in the directory.
[[nodiscard]] int CreationRefusal(const std::string& directory);
