// system/host_files.h: the host's files beyond the file-system seam, for the work that needs a
// descriptor or a directory held open: a small file rewritten in place, a file made beside its
// final name and linked there, an identity asked of an entry. Each call is the host's own with
// its flags fixed as the callers need them; a refusal is an errno value, as the seam's are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/file_identity.h"
#include "system/file_system.h"
#include "system/interrupted_calls.h"
#include "system/unique_fd.h"

// A directory descriptor that means the working directory (the host's AT_FDCWD).
inline constexpr int HereFd = -100;
inline constexpr int StandardInputFd = 0;
inline constexpr int StandardOutputFd = 1;
inline constexpr int StandardErrorFd = 2;

enum class Links { Kept, Followed };

// The status of the entry at name in directory_fd, the entry itself (Links::Kept: a symbolic
// link is reported as Other) or what it leads to; none when it is not there or the host cannot
// tell.
[[nodiscard]] std::optional<FileStatus> StatusAt(int directory_fd, const std::string& name,
                                                 Links links = Links::Kept);
// The identity of the entry itself; none when it is not there.
[[nodiscard]] std::optional<FileIdentity> IdentityAt(int directory_fd, const std::string& name);
// The status of an open file; none when the host cannot tell.
[[nodiscard]] std::optional<FileStatus> StatusOfOpen(int fd);

// A regular file opened as the seam opens one (PosixFileSystem::Open): reading follows a
// symbolic link, writing never does, a named pipe is refused without waiting.
struct OpenedFd {
    UniqueFd fd;              // not open when refused
    int error = 0;            // the refusal: EISDIR, EACCES, or the host's own
    bool not_regular = false; // refused because a directory, a device or a pipe is there
};
[[nodiscard]] OpenedFd OpenRegularAt(int directory_fd, const std::string& name, OpenMode mode);
// Reading only, never through a symbolic link; not open when refused (errno says why).
[[nodiscard]] UniqueFd OpenForReadingAt(int directory_fd, const std::string& name);
// A new file of that name, never one that is there (O_EXCL, no link followed), of mode less the
// umask, open for writing; not open when refused (errno says why).
[[nodiscard]] UniqueFd CreateNewFileAt(int directory_fd, const std::string& name, unsigned mode);
// The file of that name opened for writing, made (mode 0600) when missing, never through a
// symbolic link; not open when refused.
[[nodiscard]] UniqueFd OpenForRewritingAt(int directory_fd, const std::string& name);

// Writes text from the start of the file, then cuts off what an earlier, longer text left
// behind it; true when the whole text went in (whether the cut was made or not).
[[nodiscard]] bool WriteInPlace(int fd, std::string_view text);
// The bytes of the file (never through a symbolic link) up to a little past limit: a file longer
// than limit reads as longer than limit; none when it cannot be opened or is not a regular file
// (a named pipe is passed over without waiting for a writer).
[[nodiscard]] std::optional<std::string> ReadSmallFileAt(int directory_fd, const std::string& name,
                                                         std::size_t limit);
// Cuts the open file to length bytes; the errno value, 0 on success.
[[nodiscard]] int TruncateFile(int fd, std::uint64_t length);
// Sets the open file's access and modification time; the errno value, 0 on success.
[[nodiscard]] int SetFileTime(int fd, std::time_t time);

// A new regular file without a name in the directory, open for reading and writing, of mode
// less the umask: nothing of it is left, however the program ends, until NameUnnamedFileAt gives
// it a name. Not open where the file system cannot make one (errno says why).
[[nodiscard]] UniqueFd MakeUnnamedFileAt(int directory_fd, unsigned mode);
// Gives such a file its name in directory_fd, never replacing an entry (EEXIST); the errno
// value, 0 on success (ENOENT or EXDEV: the host offers no way to name it, as without /proc).
[[nodiscard]] int NameUnnamedFileAt(int fd, int directory_fd, const std::string& name);
// Whether NameUnnamedFileAt can work here at all (it needs /proc).
[[nodiscard]] bool UnnamedFilesCanBeNamed();
// The directory at name, opened for reading it and working in it; not open when refused.
[[nodiscard]] UniqueFd OpenDirectoryAt(int directory_fd, const std::string& name);

// Deletes the entry itself (a link as a link, never a directory); the errno value, 0 on success.
[[nodiscard]] int RemoveAt(int directory_fd, const std::string& name);
// Gives the file at from the name to as well, never replacing an entry there (EEXIST), and then
// takes the name from away: a rename without replacing, or where the file system cannot do that,
// a hard link and the removal of the old name. The errno value, 0 on success.
[[nodiscard]] int MoveWithoutReplacingAt(int directory_fd, const std::string& from,
                                         const std::string& to);
// A symbolic link at name that leads to target; the errno value, 0 on success.
[[nodiscard]] int MakeSymbolicLinkAt(int directory_fd, const std::string& name,
                                     const std::string& target);

// The names of the directory at name in directory_fd ("." for that directory itself, read from
// its start on a descriptor of its own) but "." and "..", in the host's order; the errno value
// of a refusal, 0 for none.
[[nodiscard]] int ReadNamesAt(int directory_fd, const std::string& name, const NameTaker& take);

// Puts a copy of fd at target (which it closes first, when open); the errno value, 0 on success.
[[nodiscard]] int CopyDescriptorOnto(int fd, int target);
// A copy of fd at the lowest free number; not open when refused.
[[nodiscard]] UniqueFd CopyDescriptor(int fd);
// The null device, open for writing: what is written there goes nowhere.
[[nodiscard]] UniqueFd OpenNullForWriting();

// A pipe whose ends never wait (O_NONBLOCK) and do not reach a started program.
struct PipeEnds {
    UniqueFd read_end;
    UniqueFd write_end;
    int error = 0; // why there is none
};
[[nodiscard]] PipeEnds MakeNonBlockingPipe();

// A descriptor a wait watches for input, and what the wait found there.
struct WatchedFd {
    int fd = -1;
    bool woke = false;    // input, an end or an error is there
    bool hung_up = false; // the other end is closed, or an error
};
// Waits until one of the descriptors has input or an end, or timeout_ms passes (-1: however
// long): how many woke, 0 when the time ran out, -1 with errno set when the wait failed or a
// signal cut it short (EINTR, for the caller to decide what is left to wait).
[[nodiscard]] int WaitForInput(std::span<WatchedFd> watched, int timeout_ms);
// The columns of the terminal fd is open on; none when it is no terminal, or says none.
[[nodiscard]] std::optional<int> TerminalColumns(int fd);
// True when fd is open on a terminal.
[[nodiscard]] bool IsTerminal(int fd);
// True when the effective user may run the file at path.
[[nodiscard]] bool MayRun(const std::string& path);
// The bytes free for an unprivileged user on the file system of path; 0 when the host cannot
// tell.
[[nodiscard]] std::uint64_t FreeBytesAt(const std::string& path);
// 64 random bits from the host, when it has them at once.
[[nodiscard]] std::optional<std::uint64_t> RandomBits();
