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

// Reaches the host's files through one directory descriptor opened in the constructor; the system
// resolves relative paths against it, while an absolute path bypasses it. If that open fails the
// object still exists, and its operations answer with root_error_, or with an empty or zero result
// where they return no error code. Open hands out a PosixOpenFile that owns its descriptor,
// whereas Create and CreateKnown make a file and close it again. Error codes are errno values,
// with 0 for success.
EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return EntryKind::RegularFile;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

class PosixOpenFile final : public OpenFile {
public:
    explicit PosixOpenFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    ByteCount Read(std::span<char> into) override
    {
        const long got = ReadSome(fd_.Get(), into.data(), into.size());
        if (got < 0) return {0, errno};
        return {static_cast<std::size_t>(got), 0};
    }

    ByteCount Write(std::span<const char> bytes) override
    {
        const Transfer written = WriteAll(fd_.Get(), bytes.data(), bytes.size());
        return {written.done, written.error};
    }

    int TruncateHere() override
    {
        // The cut falls at the current offset: at offset 100 the first 100 bytes stay and the rest
        // goes. A pipe has no offset, so lseek fails with ESPIPE and nothing is cut.
        const off_t here = ::lseek(fd_.Get(), 0, SEEK_CUR);
        if (here < 0) return errno;
        return ::ftruncate(fd_.Get(), here) == 0 ? 0 : errno;
    }

    std::optional<FileStatus> Status() override { return StatusOfOpen(fd_.Get()); }

    int Close() override { return fd_.Close(); }

private:
    UniqueFd fd_;
};

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// An empty path means the root directory itself, which the *at calls would refuse with ENOENT if
// given an empty string. The copy also supplies the terminating null that a string_view need not
// have.
std::string PathOf(std::string_view path)
{
    return path.empty() ? std::string(".") : std::string(path);
}

} // namespace

PosixFileSystem::PosixFileSystem(const std::string& root)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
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
    return OpenRegularAt(root_.Get(), PathOf(path), mode);
}

int PosixFileSystem::Create(std::string_view path)
{
    if (!root_.IsOpen()) return root_error_;
    // O_EXCL makes the check and the creation one step: a name already taken, even by a dangling
    // link, gives EEXIST and nothing is overwritten.
    UniqueFd created(::openat(root_.Get(), PathOf(path).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!created.IsOpen()) return errno;
    return created.Close();
}

// Makes the file without a name first, so that before_named learns its identity while no directory
// entry shows it, and then links it in. Where no unnamed file can be made, the file is created
// under its name and before_named runs just afterwards. If linking fails with ENOENT or EXDEV,
// before_named runs a second time, for the different file made instead, so it must bear being
// called twice.
int PosixFileSystem::CreateKnown(std::string_view path,
                                 const std::function<void(const FileStatus&)>& before_named)
{
    if (!root_.IsOpen()) return root_error_;
    const NameParts parts = SplitName(path);
    UniqueFd directory = OpenDirectoryAt(root_.Get(), PathOf(parts.directory));
    if (!directory.IsOpen()) return errno;
    UniqueFd created = MakeUnnamedFileAt(directory.Get(), 0666);
    if (created.IsOpen()) {
        const auto status = StatusOfOpen(created.Get());
        if (!status) return errno;
        before_named(*status);
        const int error = NameUnnamedFileAt(created.Get(), directory.Get(), parts.last);
        if (error != ENOENT && error != EXDEV) return error != 0 ? error : created.Close();
        // Without /proc the unnamed file cannot be linked: made under its name instead.
    }
    created = CreateNewFileAt(directory.Get(), parts.last, 0666);
    if (!created.IsOpen()) return errno;
    if (const auto status = StatusOfOpen(created.Get())) before_named(*status);
    return created.Close();
}

int PosixFileSystem::Remove(std::string_view path)
{
    if (!root_.IsOpen()) return root_error_;
    // With flag 0 unlinkat removes no directory but refuses it with an error.
    return ::unlinkat(root_.Get(), PathOf(path).c_str(), 0) == 0 ? 0 : errno;
}

ListResult PosixFileSystem::List(std::string_view directory)
{
    if (!root_.IsOpen()) return {{}, root_error_};
    UniqueFd opened(
        ::openat(root_.Get(), PathOf(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen()) return {{}, errno};
    const int fd = opened.Get();
    const std::unique_ptr<DIR, DirectoryCloser> stream(::fdopendir(fd));
    if (!stream) return {{}, errno};
    // Ownership passes only after fdopendir has succeeded: before that opened still closes the
    // descriptor on failure, and without the release it would be closed twice. The plain number fd
    // stays usable for fstatat as long as the stream lives.
    opened.Release(); // the stream closes it now
    ListResult result;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // therefore cleared before each call, also because fstatat in the loop may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Missing stands until a look succeeds: an entry deleted since readdir saw it stays
        // Missing, and so does a link whose target is not there.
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
    // The entries read before a failure are kept beside the error.
    if (errno != 0) result.error = errno;
    return result;
}

int PosixFileSystem::ReadNames(std::string_view directory, const NameTaker& take)
{
    if (!root_.IsOpen()) return root_error_;
    return ReadNamesAt(root_.Get(), PathOf(directory), take);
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
    // A directory of 4096 bytes is estimated at 4096 / 32 = 128 entries; one smaller than 32 bytes
    // gives 0.
    return static_cast<std::size_t>(status.st_size) / BytesPerEntry;
}

// Looks at the entry itself first and, for a link, then at what it leads to. A dangling link gives
// Missing with the link flag set and error 0, while an absent name gives Missing with ENOENT, so
// the kind alone does not tell them apart.
StatusResult PosixFileSystem::EntryStatus(std::string_view path)
{
    if (!root_.IsOpen()) return {EntryKind::Missing, false, root_error_};
    const std::string name = PathOf(path);
    struct stat status {};
    if (::fstatat(root_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return {EntryKind::Missing, false, errno};
    if (!S_ISLNK(status.st_mode)) return {KindOf(status.st_mode), false, 0};
    if (::fstatat(root_.Get(), name.c_str(), &status, 0) != 0) return {EntryKind::Missing, true, 0};
    return {KindOf(status.st_mode), true, 0};
}

std::optional<FileStatus> PosixFileSystem::StatusOf(std::string_view path)
{
    if (!root_.IsOpen()) return std::nullopt;
    return StatusAt(root_.Get(), PathOf(path));
}

std::unique_ptr<OpenFile> PosixFileSystem::Adopt(int fd)
{
    return std::make_unique<PosixOpenFile>(UniqueFd(fd));
}
