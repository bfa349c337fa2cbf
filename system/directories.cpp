// system/directories.cpp: mkdir, the ownership checks and the removal of a private directory.
#include "system/directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/host_files.h"

namespace {

// Makes and checks private directories, removes them again, and probes whether a directory takes
// new files. Where a directory is held open, checks and emptying go through its descriptor, which
// stays on that directory even if the path is renamed or replaced. RemoveMadeDirectories and
// RemoveTreeAt compare identities before rmdir, which can only go by path. Failures come back as
// errno values, false or a descriptor that is not open; the removals report nothing.
bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

UniqueFd OpenStateDirectory(const std::string& path, std::vector<MadeDirectory>& made)
{
    std::string partial;
    std::size_t at = 0;
    while (at != std::string::npos) {
        // The search starts past a leading slash: "/a/b" gives "/a", then the whole path once no
        // slash is left.
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            if (const auto identity = IdentityAt(HereFd, partial))
                made.push_back({partial, *identity});
        } else if (errno != EEXIST) {
            // What was made so far stays listed in made, so the caller can still remove it.
            return {};
        }
    }
    UniqueFd fd = OpenDirectory(path);
    // Asking the descriptor, not the path, ties the answer to the directory returned; mode 0750
    // fails on its group bits.
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        return {};
    }
    return fd;
}

void RemoveMadeDirectories(const std::vector<MadeDirectory>& made)
{
    // A parent cannot be empty while its child remains, so the first directory that stays ends the
    // loop.
    for (auto directory = made.rbegin(); directory != made.rend(); ++directory) {
        if (IdentityAt(HereFd, directory->path) != directory->identity) return;
        if (::rmdir(directory->path.c_str()) != 0) return;
    }
}

int MakePrivateDirectory(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

bool IsPrivateDirectory(const std::string& path)
{
    struct stat status {};
    // The mask 07777 takes in the set-id and sticky bits, so mode 01700 is refused too.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

UniqueFd OpenDirectory(const std::string& path)
{
    return UniqueFd(RetryInterrupted(
        [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

void RemoveTree(const std::string& path)
{
    const UniqueFd fd = OpenDirectory(path);
    if (fd.IsOpen()) {
        // Names are gathered first, so that the directory does not change while it is being
        // listed.
        std::vector<std::string> names;
        if (ReadNamesAt(fd.Get(), ".", [&](std::string_view name) { names.emplace_back(name); }) ==
            0) {
            for (const std::string& name : names) {
                [[maybe_unused]] const int removed = RemoveAt(fd.Get(), name);
            }
        }
    }
    ::rmdir(path.c_str());
}

int ChangeDirectory(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

int ChangeDirectoryTo(int fd)
{
    return ::fchdir(fd) == 0 ? 0 : errno;
}

bool IsFreshPrivateDirectory(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != 0700) {
        return false;
    }
    bool empty = true;
    return ReadNamesAt(fd, ".", [&](std::string_view) { empty = false; }) == 0 && empty;
}

bool IsSafeBaseDirectory(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return false;
    // Mode 01777 passes by its sticky bit; 0775 does not pass.
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0;
}

void RemoveTreeAt(int fd, const std::string& path)
{
    std::vector<std::string> names;
    if (ReadNamesAt(fd, ".", [&](std::string_view name) { names.emplace_back(name); }) == 0) {
        for (const std::string& name : names) {
            [[maybe_unused]] const int removed = RemoveAt(fd, name);
        }
    }
    // The emptying went through fd, but path may lead elsewhere by now.
    const auto held = StatusOfOpen(fd);
    if (held && IdentityAt(HereFd, path) == held->identity) ::rmdir(path.c_str());
}

int CreationRefusal(const std::string& directory)
{
    // An unnamed file leaves nothing behind, whatever happens next.
    if (UniqueFd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)).IsOpen())
        return 0;
    const int error = errno;
    if (IsRefusal(error)) return error;
    // A file system without unnamed files: the permission check alone.
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && IsRefusal(errno))
        return errno;
    // Other errors end here too: a missing directory fails both tests with ENOENT and gives 0, so
    // 0 does not prove that a file can be created.
    return 0;
}
