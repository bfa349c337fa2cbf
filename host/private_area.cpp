// host/private_area.cpp: a directory of links made with mkdir and symlinkat, removed entry by
// entry.
#include "host/private_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "system/posix_file_system.h"
#include "system/unique_fd.h"

namespace {

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool EndsWith(const std::string& alias, std::string_view extension)
{
    return alias.size() > extension.size() && alias.ends_with(extension);
}

// The directories the area may go in, in the order tried.
std::vector<std::string> Bases()
{
    std::vector<std::string> bases;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/') bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");
    return bases;
}

// A fresh directory of mode 0700 under base. Its name holds digits only, so that no listing
// line that names the directory can read as an archive's.
std::string MakeFreshDirectory(const std::string& base, int& error)
{
    std::random_device seed;
    std::mt19937_64 numbers(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + (base.ends_with('/') ? "" : "/") + "jukebox-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(numbers() % 1000000000);
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        error = errno;
        if (error != EEXIST) return {};
    }
    return {};
}

// Empties and removes a directory of ours: the links and files a private area holds.
void RemoveDirectory(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd listing_fd(fd.IsOpen() ? ::dup(fd.Get()) : -1);
    if (listing_fd.IsOpen()) {
        if (DIR* listing = ::fdopendir(listing_fd.Get())) {
            listing_fd.Release(); // the listing owns it now
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
            }
            ::closedir(listing);
            for (const std::string& name : names)
                ::unlinkat(fd.Get(), name.c_str(), 0);
        }
    }
    ::rmdir(path.c_str());
}

// The areas that runs killed outright left under base: named for a process that is gone, ours,
// and of mode 0700. An area of a process that runs (or of a reused process id) is left alone.
void RemoveAbandonedAreas(const std::string& base)
{
    DIR* listing = ::opendir(base.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("jukebox-")) continue;
        const std::string_view rest = name.substr(8);
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        const std::string path = base + (base.ends_with('/') ? "" : "/") + std::string(name);
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700) {
            abandoned.push_back(path);
        }
    }
    ::closedir(listing);
    for (const std::string& path : abandoned)
        RemoveDirectory(path);
}

} // namespace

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
    return 0;
}

std::unique_ptr<PrivateArea> PrivateArea::Make(const std::string& music_directory,
                                               ExitCleanup& cleanup, int& why_not)
{
    why_not = 0;
    PosixFileSystem music(music_directory);
    const ListResult listing = music.List("");
    if (listing.error != 0) {
        why_not = listing.error;
        return nullptr;
    }
    std::string path;
    for (const std::string& base : Bases()) {
        RemoveAbandonedAreas(base);
        path = MakeFreshDirectory(base, why_not);
        if (!path.empty()) break;
    }
    if (path.empty()) return nullptr;
    std::unique_ptr<PrivateArea> area(new PrivateArea(path, cleanup));
    cleanup.WatchPrivateArea(path);

    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) {
        why_not = errno;
        return nullptr;
    }
    const std::vector<ShortName> aliases = DirectoryAliases(listing.entries);
    for (std::size_t at = 0; at < aliases.size(); ++at) {
        const DirectoryEntry& entry = listing.entries[at];
        const std::string& alias = aliases[at].alias;
        if (entry.kind != EntryKind::RegularFile || entry.name.starts_with('.')) continue;
        if (!EndsWith(alias, ".ZIP") && !EndsWith(alias, ".PIC")) continue;
        const std::string target = music_directory + "/" + entry.name;
        if (::symlinkat(target.c_str(), fd.Get(), alias.c_str()) != 0) {
            why_not = errno;
            return nullptr;
        }
    }
    return area;
}

int PrivateArea::Enter() const
{
    return ::chdir(path_.c_str()) == 0 ? 0 : errno;
}

PrivateArea::~PrivateArea()
{
    RemoveAll();
    cleanup_.ForgetPrivateArea();
}

void PrivateArea::RemoveAll()
{
    RemoveDirectory(path_);
}
