// system/posix_file_system.cpp: files of the host through openat() from one directory. Outputs
// and deletions never go through a symbolic link: a link is written to nowhere and deleted as
// a link.
#include "system/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace {

// A symbolic link's own mode comes out as Other, so callers that want the kind of its target must
// pass the mode of a stat that follows the link.
EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return EntryKind::RegularFile;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

FileStatus StatusFrom(const struct stat& status)
{
    // The time becomes one count of nanoseconds: 2 seconds and 5 nanoseconds give 2000000005. The
    // widening to 64 bits comes before the multiplication, so a narrower time_t cannot overflow in
    // it.
    return {{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
            KindOf(status.st_mode),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(status.st_nlink)};
}

class PosixOpenFile final : public OpenFile {
public:
    explicit PosixOpenFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    ByteCount Read(std::span<char> into) override
    {
        // Only an interrupted read is repeated. A count of 0 with error 0 is the end of the file,
        // or an empty span.
        for (;;) {
            const ssize_t got = ::read(fd_.Get(), into.data(), into.size());
            if (got >= 0) return {static_cast<std::size_t>(got), 0};
            if (errno != EINTR) return {0, errno};
        }
    }

    // The host may take fewer bytes than offered, so the rest is offered again: of 10 bytes with 4
    // taken, the next call starts at byte 4 with 6 left. On a failure the count still tells how
    // many bytes went out before it.
    ByteCount Write(std::span<const char> bytes) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return {done, errno};
            }
            // Without this a write that takes nothing would repeat for ever. The caller sees a
            // count below the size with error 0.
            if (put == 0) break;
            done += static_cast<std::size_t>(put);
        }
        return {done, 0};
    }

    int TruncateHere() override
    {
        // A seek by 0 from the current position moves nothing and only tells where the file
        // stands. Everything from there on is cut off.
        const off_t here = ::lseek(fd_.Get(), 0, SEEK_CUR);
        if (here < 0) return errno;
        return ::ftruncate(fd_.Get(), here) == 0 ? 0 : errno;
    }

    std::optional<FileStatus> Status() override
    {
        struct stat status {};
        if (!fd_.IsOpen() || ::fstat(fd_.Get(), &status) != 0) return std::nullopt;
        return StatusFrom(status);
    }

    int Close() override { return fd_.Close(); }

private:
    UniqueFd fd_;
};

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

std::string PathOf(std::string_view path)
{
    // openat and fstatat refuse an empty path with ENOENT, so an empty path is turned into the
    // root directory itself.
    return path.empty() ? std::string(".") : std::string(path);
}

} // namespace

PosixFileSystem::PosixFileSystem(const std::string& root)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    // errno is kept at once, before another call can change it. The constructor does not fail; the
    // methods that need the root give this value back later.
    if (!root_.IsOpen()) root_error_ = errno;
}

OpenResult PosixFileSystem::Open(std::string_view path, OpenMode mode)
{
    OpenedFd opened = OpenDescriptor(path, mode);
    if (!opened.fd.IsOpen()) return {nullptr, opened.error};
    return {std::make_unique<PosixOpenFile>(std::move(opened.fd)), 0};
}

OpenedFd PosixFileSystem::OpenDescriptor(std::string_view path, OpenMode mode)
{
    if (!root_.IsOpen()) return {{}, root_error_};
    // O_NONBLOCK keeps a named pipe from stopping the program; it is refused just below.
    const int flags = mode == OpenMode::Read ? O_RDONLY | O_CLOEXEC | O_NONBLOCK
                                             : O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    UniqueFd opened(::openat(root_.Get(), PathOf(path).c_str(), flags));
    if (!opened.IsOpen()) return {{}, errno};
    const int fd = opened.Get();
    struct stat status {};
    // The result, errno included, is built before opened is destroyed, so the close that follows
    // cannot change the reported error.
    if (::fstat(fd, &status) != 0) return {{}, errno};
    // A directory opens for reading without complaint, so the kind has to be asked for. Asking the
    // descriptor and not the name means the answer is about the very file that was opened.
    if (S_ISDIR(status.st_mode)) return {{}, EISDIR, true};
    if (!S_ISREG(status.st_mode)) return {{}, EACCES, true};
    // The flag has done its work once the file is known to be regular. Only that bit is cleared;
    // the other status flags stay as they are.
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0)
        return {{}, errno};
    return {std::move(opened), 0};
}

int PosixFileSystem::Create(std::string_view path)
{
    if (!root_.IsOpen()) return root_error_;
    // O_EXCL makes an existing name fail with EEXIST, a symbolic link included, so no existing
    // file is emptied. The new file is left empty and closed; its mode is 0666 less the umask.
    UniqueFd created(::openat(root_.Get(), PathOf(path).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!created.IsOpen()) return errno;
    return created.Close();
}

int PosixFileSystem::Remove(std::string_view path)
{
    if (!root_.IsOpen()) return root_error_;
    // With flags 0 a directory is refused, not removed.
    return ::unlinkat(root_.Get(), PathOf(path).c_str(), 0) == 0 ? 0 : errno;
}

ListResult PosixFileSystem::List(std::string_view directory)
{
    if (!root_.IsOpen()) return {{}, root_error_};
    UniqueFd opened(
        ::openat(root_.Get(), PathOf(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen()) return {{}, errno};
    // The number stays good after Release below, since the stream then holds the same descriptor.
    // Looking names up through it keeps them in the directory being read.
    const int fd = opened.Get();
    const std::unique_ptr<DIR, DirectoryCloser> stream(::fdopendir(fd));
    // When fdopendir fails it has not taken the descriptor, so opened still owns it and closes it
    // on this return.
    if (!stream) return {{}, errno};
    opened.Release(); // the stream closes it now
    ListResult result;
    // readdir gives null both at the end and on a failure, and only errno tells them apart. It
    // must be 0 before each call, and the fstatat calls in the loop may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Missing stays when the entry vanished after readdir named it, or when it is a link whose
        // target cannot be reached. A link to a directory ends as Directory with symbolic_link
        // true.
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
    // The entries read before the failure stay in the result beside the error.
    if (errno != 0) result.error = errno;
    return result;
}

int PosixFileSystem::ReadNames(std::string_view directory, const NameTaker& take)
{
    if (!root_.IsOpen()) return root_error_;
    UniqueFd opened(
        ::openat(root_.Get(), PathOf(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen()) return errno;
    const std::unique_ptr<DIR, DirectoryCloser> stream(::fdopendir(opened.Get()));
    if (!stream) return errno;
    opened.Release(); // the stream closes it now
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        // The view points into the stream's own entry, which the next readdir may overwrite, so
        // take must copy a name it wants to keep.
        if (name != "." && name != "..") take(name);
        // take may have left any value in errno, which would otherwise pass for a failure of
        // readdir.
        errno = 0;
    }
    return errno;
}

// A directory's size is what its entries take on the disk: on ext4 and XFS the blocks they fill,
// on Btrfs twice their names' lengths, on tmpfs 20 bytes each. 32 bytes an entry is a fair
// measure across them.
std::size_t PosixFileSystem::EntriesEstimate(std::string_view directory)
{
    constexpr std::size_t BytesPerEntry = 32;
    if (!root_.IsOpen()) return 0;
    struct stat status {};
    if (::fstatat(root_.Get(), PathOf(directory).c_str(), &status, 0) != 0 ||
        !S_ISDIR(status.st_mode))
        return 0;
    // A directory of 4096 bytes gives 128. The result is a guess for sizing and not a count, and 0
    // also stands for a directory that could not be looked up.
    return static_cast<std::size_t>(status.st_size) / BytesPerEntry;
}

StatusResult PosixFileSystem::EntryStatus(std::string_view path)
{
    if (!root_.IsOpen()) return {EntryKind::Missing, false, root_error_};
    const std::string name = PathOf(path);
    struct stat status {};
    if (::fstatat(root_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return {EntryKind::Missing, false, errno};
    if (!S_ISLNK(status.st_mode)) return {KindOf(status.st_mode), false, 0};
    // A link that leads nowhere is no error: the entry is there, so the answer is Missing with the
    // link mark set and error 0.
    if (::fstatat(root_.Get(), name.c_str(), &status, 0) != 0) return {EntryKind::Missing, true, 0};
    return {KindOf(status.st_mode), true, 0};
}

// Unlike EntryStatus this does not look through a link: it gives the link's own identity and size,
// with kind Other. The reason for a failure is not passed on.
std::optional<FileStatus> PosixFileSystem::StatusOf(std::string_view path)
{
    if (!root_.IsOpen()) return std::nullopt;
    struct stat status {};
    if (::fstatat(root_.Get(), PathOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StatusFrom(status);
}

std::unique_ptr<OpenFile> PosixFileSystem::Adopt(int fd)
{
    // The descriptor belongs to the new object from here on, so the caller must not close it. Its
    // kind is not checked, as Open would do.
    return std::make_unique<PosixOpenFile>(UniqueFd(fd));
}
