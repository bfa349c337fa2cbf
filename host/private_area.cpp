// host/private_area.cpp: a fresh directory of links, removed entry by entry.
#include "host/private_area.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "system/directories.h"
#include "system/host_files.h"
#include "system/posix_file_system.h"
#include "system/processes.h"
#include "system/unique_fd.h"

namespace {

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

// A fresh directory of mode 0700 under base, opened at once and checked to be the very one made
// (ours, 0700, empty); not open when none can be made there. Its name holds digits only, so that
// no listing line that names the directory can read as an archive's.
UniqueFd MakeFreshDirectory(const std::string& base, std::string& path, int& error,
                            const std::function<void(const std::string&)>& made)
{
    std::random_device seed;
    std::mt19937_64 numbers(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = base + (base.ends_with('/') ? "" : "/") + "jukebox-" + std::to_string(ProcessId()) +
               "-" + std::to_string(numbers() % 1000000000);
        const int refusal = MakePrivateDirectory(path);
        if (refusal == EEXIST) continue;
        error = refusal;
        if (refusal != 0) return {};
        if (made) made(path);
        UniqueFd fd = OpenDirectory(path);
        if (fd.IsOpen() && IsFreshPrivateDirectory(fd.Get())) return fd;
        // Swapped for another before it could be opened: left as it is, and the base with it.
        error = EEXIST;
        return {};
    }
    error = EEXIST;
    return {};
}

// The areas that runs killed outright left under base: named for a process that is gone, ours,
// and of mode 0700. An area of a process that runs (or of a reused process id) is left alone.
void RemoveAbandonedAreas(const std::string& base)
{
    std::vector<std::string> abandoned;
    const int unread = ReadNamesAt(HereFd, base, [&](std::string_view name) {
        if (!name.starts_with("jukebox-")) return;
        const std::string_view rest = name.substr(8);
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
            return;
        }
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ProcessId() || ProcessExists(pid)) return;
        const std::string path = base + (base.ends_with('/') ? "" : "/") + std::string(name);
        if (IsPrivateDirectory(path)) abandoned.push_back(path);
    });
    if (unread != 0 && abandoned.empty()) return;
    for (const std::string& path : abandoned)
        RemoveTree(path);
}

} // namespace

std::unique_ptr<PrivateArea>
PrivateArea::Make(const std::string& music_directory, ExitCleanup& cleanup, int& why_not,
                  const std::function<void(const std::string& path)>& made)
{
    why_not = 0;
    PosixFileSystem music(music_directory);
    const ListResult listing = music.List("");
    if (listing.error != 0) {
        why_not = listing.error;
        return nullptr;
    }
    std::string path;
    UniqueFd made_fd;
    for (const std::string& base : Bases()) {
        // Another user could swap the area for a directory of theirs there.
        if (!IsSafeBaseDirectory(base)) {
            why_not = EACCES;
            continue;
        }
        RemoveAbandonedAreas(base);
        made_fd = MakeFreshDirectory(base, path, why_not, made);
        if (made_fd.IsOpen()) break;
    }
    if (!made_fd.IsOpen()) return nullptr;
    why_not = 0;
    const int fd = made_fd.Get();
    std::unique_ptr<PrivateArea> area(new PrivateArea(path, std::move(made_fd), cleanup));
    cleanup.WatchPrivateArea(path, fd);

    const std::vector<ShortName> aliases = DirectoryAliases(listing.entries);
    for (std::size_t at = 0; at < aliases.size(); ++at) {
        const DirectoryEntry& entry = listing.entries[at];
        const std::string& alias = aliases[at].alias;
        if (entry.kind != EntryKind::RegularFile || entry.name.starts_with('.')) continue;
        if (!EndsWith(alias, ".ZIP") && !EndsWith(alias, ".PIC")) continue;
        const std::string target = music_directory + "/" + entry.name;
        why_not = MakeSymbolicLinkAt(fd, alias, target);
        if (why_not != 0) return nullptr;
    }
    return area;
}

int PrivateArea::Enter() const
{
    return ChangeDirectoryTo(directory_.Get());
}

PrivateArea::~PrivateArea()
{
    RemoveAll();
    cleanup_.ForgetPrivateArea();
}

void PrivateArea::RemoveAll()
{
    RemoveTreeAt(directory_.Get(), path_);
}
