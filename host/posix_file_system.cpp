// host/posix_file_system.cpp: files of the host through openat() from one directory. Outputs
// and deletions never go through a symbolic link: a link is written to nowhere and deleted as
// a link.
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return EntryKind::RegularFile;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

FileStatus StatusFrom(const struct stat& status)
{
    return {{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
            KindOf(status.st_mode),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(status.st_nlink)};
}

class PosixOpenFile final : public OpenFile {
public:
    explicit PosixOpenFile(int fd) noexcept : fd_(fd) {}
    ~PosixOpenFile() override
    {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixOpenFile(const PosixOpenFile&) = delete;
    PosixOpenFile& operator=(const PosixOpenFile&) = delete;

    ByteCount Read(std::span<char> into) override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, into.data(), into.size());
            if (got >= 0) return {static_cast<std::size_t>(got), 0};
            if (errno != EINTR) return {0, errno};
        }
    }

    ByteCount Write(std::span<const char> bytes) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return {done, errno};
            }
            if (put == 0) break;
            done += static_cast<std::size_t>(put);
        }
        return {done, 0};
    }

    int TruncateHere() override
    {
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        if (here < 0) return errno;
        return ::ftruncate(fd_, here) == 0 ? 0 : errno;
    }

    std::optional<FileStatus> Status() override
    {
        struct stat status {};
        if (fd_ < 0 || ::fstat(fd_, &status) != 0) return std::nullopt;
        return StatusFrom(status);
    }

    int Close() override
    {
        // The descriptor is gone after close() whatever it answers; EINTR is not retried.
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

std::string PathOf(std::string_view path)
{
    return path.empty() ? std::string(".") : std::string(path);
}

} // namespace

PosixFileSystem::PosixFileSystem(const std::string& root)
    : root_fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (root_fd_ < 0) root_error_ = errno;
}

PosixFileSystem::~PosixFileSystem()
{
    if (root_fd_ >= 0) ::close(root_fd_);
}

OpenResult PosixFileSystem::Open(std::string_view path, OpenMode mode)
{
    if (root_fd_ < 0) return {nullptr, root_error_};
    // O_NONBLOCK keeps a named pipe from stopping the jukebox; it is refused just below.
    const int flags = mode == OpenMode::Read ? O_RDONLY | O_CLOEXEC | O_NONBLOCK
                                             : O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    const int fd = ::openat(root_fd_, PathOf(path).c_str(), flags);
    if (fd < 0) return {nullptr, errno};
    auto file = std::make_unique<PosixOpenFile>(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {nullptr, errno};
    if (S_ISDIR(status.st_mode)) return {nullptr, EISDIR};
    if (!S_ISREG(status.st_mode)) return {nullptr, EACCES};
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0)
        return {nullptr, errno};
    return {std::move(file), 0};
}

int PosixFileSystem::Create(std::string_view path)
{
    if (root_fd_ < 0) return root_error_;
    const int fd = ::openat(root_fd_, PathOf(path).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

int PosixFileSystem::Remove(std::string_view path)
{
    if (root_fd_ < 0) return root_error_;
    return ::unlinkat(root_fd_, PathOf(path).c_str(), 0) == 0 ? 0 : errno;
}

ListResult PosixFileSystem::List(std::string_view directory)
{
    if (root_fd_ < 0) return {{}, root_error_};
    const int fd =
        ::openat(root_fd_, PathOf(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {{}, errno};
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return {{}, error};
    }
    ListResult result;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry listed{name, EntryKind::Missing, false};
        struct stat status {};
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            listed.symbolic_link = S_ISLNK(status.st_mode);
            if (!listed.symbolic_link)
                listed.kind = KindOf(status.st_mode);
            else if (::fstatat(fd, name.c_str(), &status, 0) == 0)
                listed.kind = KindOf(status.st_mode);
        }
        result.entries.push_back(std::move(listed));
        errno = 0;
    }
    if (errno != 0) result.error = errno;
    ::closedir(stream);
    return result;
}

std::optional<FileStatus> PosixFileSystem::StatusOf(std::string_view path)
{
    if (root_fd_ < 0) return std::nullopt;
    struct stat status {};
    if (::fstatat(root_fd_, PathOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StatusFrom(status);
}

std::unique_ptr<OpenFile> PosixFileSystem::Adopt(int fd)
{
    return std::make_unique<PosixOpenFile>(fd);
}
