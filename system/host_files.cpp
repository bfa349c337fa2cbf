// system/host_files.cpp: the *at() calls on the real host, each with the flags its caller needs.
#include "system/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

static_assert(HereFd == AT_FDCWD);
static_assert(StandardInputFd == STDIN_FILENO && StandardOutputFd == STDOUT_FILENO &&
              StandardErrorFd == STDERR_FILENO);

namespace {

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return EntryKind::RegularFile;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

std::int64_t Nanoseconds(const statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// statx rather than stat: it gives the birth time where the file system keeps one.
std::optional<FileStatus> StatxAt(int directory_fd, const char* name, int flags)
{
    struct statx status {};
    if (::statx(directory_fd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    FileStatus result{
        // The device number as stat gives it, so that every identity of the project compares.
        {static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
         status.stx_ino},
        KindOf(status.stx_mode),
        status.stx_size,
        Nanoseconds(status.stx_mtime),
        status.stx_nlink,
        Nanoseconds(status.stx_ctime),
        std::nullopt};
    if ((status.stx_mask & STATX_BTIME) != 0)
        result.born_nanoseconds = Nanoseconds(status.stx_btime);
    return result;
}

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

} // namespace

std::optional<FileStatus> StatusAt(int directory_fd, const std::string& name, Links links)
{
    return StatxAt(directory_fd, name.c_str(), links == Links::Kept ? AT_SYMLINK_NOFOLLOW : 0);
}

std::optional<FileIdentity> IdentityAt(int directory_fd, const std::string& name)
{
    const auto status = StatusAt(directory_fd, name);
    if (!status) return std::nullopt;
    return status->identity;
}

std::optional<FileStatus> StatusOfOpen(int fd)
{
    if (fd < 0) return std::nullopt;
    return StatxAt(fd, "", AT_EMPTY_PATH);
}

UniqueFd MakeUnnamedFileAt(int directory_fd, unsigned mode)
{
    return UniqueFd(RetryInterrupted(
        [&] { return ::openat(directory_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
}

int NameUnnamedFileAt(int fd, int directory_fd, const std::string& name)
{
    // By the descriptor itself where that is allowed (it takes a capability), else through its
    // /proc entry; either way an entry of that name is never replaced.
    if (::linkat(fd, "", directory_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(HereFd, own.c_str(), directory_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

bool UnnamedFilesCanBeNamed()
{
    return ::faccessat(HereFd, "/proc/self/fd", X_OK, 0) == 0;
}

UniqueFd OpenDirectoryAt(int directory_fd, const std::string& name)
{
    return UniqueFd(RetryInterrupted(
        [&] { return ::openat(directory_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

OpenedFd OpenRegularAt(int directory_fd, const std::string& name, OpenMode mode)
{
    // O_NONBLOCK keeps a named pipe from stopping the program; it is refused just below.
    const int flags = mode == OpenMode::Read ? O_RDONLY | O_CLOEXEC | O_NONBLOCK
                                             : O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    UniqueFd opened(RetryInterrupted([&] { return ::openat(directory_fd, name.c_str(), flags); }));
    if (!opened.IsOpen()) return {{}, errno};
    const int fd = opened.Get();
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {{}, errno};
    if (S_ISDIR(status.st_mode)) return {{}, EISDIR, true};
    if (!S_ISREG(status.st_mode)) return {{}, EACCES, true};
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0)
        return {{}, errno};
    return {std::move(opened), 0};
}

UniqueFd OpenForReadingAt(int directory_fd, const std::string& name)
{
    return UniqueFd(RetryInterrupted(
        [&] { return ::openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
}

UniqueFd CreateNewFileAt(int directory_fd, const std::string& name, unsigned mode)
{
    return UniqueFd(RetryInterrupted([&] {
        return ::openat(directory_fd, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
    }));
}

UniqueFd OpenForRewritingAt(int directory_fd, const std::string& name)
{
    return UniqueFd(RetryInterrupted([&] {
        return ::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
}

bool WriteInPlace(int fd, std::string_view text)
{
    const Transfer written = WriteAllAt(fd, text.data(), text.size(), 0);
    if (written.done < text.size()) return false;
    // Whether the cut is made or not, the whole text is in: what a refusal leaves behind it is
    // the caller's to tell from the text.
    [[maybe_unused]] const int cut = TruncateFile(fd, text.size());
    return true;
}

std::optional<std::string> ReadSmallFileAt(int directory_fd, const std::string& name,
                                           std::size_t limit)
{
    // Without waiting: a named pipe or a device is passed over, and so is anything but a
    // regular file.
    const UniqueFd fd(RetryInterrupted([&] {
        return ::openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (long got; text.size() <= limit && (got = ReadSome(fd.Get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

int TruncateFile(int fd, std::uint64_t length)
{
    return RetryInterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(length)); }) == 0
               ? 0
               : errno;
}

int SetFileTime(int fd, std::time_t time)
{
    const timespec times[2] = {{time, 0}, {time, 0}};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

int RemoveAt(int directory_fd, const std::string& name)
{
    return ::unlinkat(directory_fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int MoveWithoutReplacingAt(int directory_fd, const std::string& from, const std::string& to)
{
    if (::renameat2(directory_fd, from.c_str(), directory_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without renameat2's flags: a hard link never replaces either.
    if (::linkat(directory_fd, from.c_str(), directory_fd, to.c_str(), 0) != 0) return errno;
    [[maybe_unused]] const int unlinked = RemoveAt(directory_fd, from);
    return 0;
}

int MakeSymbolicLinkAt(int directory_fd, const std::string& name, const std::string& target)
{
    return ::symlinkat(target.c_str(), directory_fd, name.c_str()) == 0 ? 0 : errno;
}

int ReadNamesAt(int directory_fd, const std::string& name, const NameTaker& take)
{
    UniqueFd opened(RetryInterrupted(
        [&] { return ::openat(directory_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!opened.IsOpen()) return errno;
    const std::unique_ptr<DIR, DirectoryCloser> stream(::fdopendir(opened.Get()));
    if (!stream) return errno;
    opened.Release(); // the stream closes it now
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") take(entry_name);
        errno = 0;
    }
    return errno;
}

int CopyDescriptorOnto(int fd, int target)
{
    return RetryInterrupted([&] { return ::dup2(fd, target); }) >= 0 ? 0 : errno;
}

UniqueFd CopyDescriptor(int fd)
{
    return UniqueFd(::dup(fd));
}

UniqueFd OpenNullForWriting()
{
    return UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

PipeEnds MakeNonBlockingPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return {{}, {}, errno};
    return {UniqueFd(ends[0]), UniqueFd(ends[1]), 0};
}

int WaitForInput(std::span<WatchedFd> watched, int timeout_ms)
{
    std::vector<pollfd> fds;
    fds.reserve(watched.size());
    for (const WatchedFd& one : watched)
        fds.push_back({one.fd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    for (std::size_t at = 0; at < watched.size(); ++at) {
        watched[at].woke = ready > 0 && fds[at].revents != 0;
        watched[at].hung_up = ready > 0 && (fds[at].revents & (POLLHUP | POLLERR)) != 0;
    }
    return ready;
}

std::optional<int> TerminalColumns(int fd)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return static_cast<int>(size.ws_col);
}

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

bool MayRun(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

std::uint64_t FreeBytesAt(const std::string& path)
{
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) != 0) return 0;
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

std::optional<std::uint64_t> RandomBits()
{
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) return std::nullopt;
    return random;
}
