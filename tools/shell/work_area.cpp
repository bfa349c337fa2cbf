// tools/shell/work_area.cpp: the shell's system calls, all in this one file.
#include "tools/shell/work_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "system/posix_file_system.h"
#include "system/unique_fd.h"
#include "tools/shell/program_search.h"
#include "tools/shell/shell_error.h"

extern char** environ;

namespace {

constexpr const char* OutputFileMessage = "File creation error";

LocalTime LocalTimeOf(std::time_t seconds)
{
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) return {};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

std::string ShellDirectory()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

// Opens the existing regular file for writing without following a link and empties it, or
// creates a new one under the name given; not open when neither is possible.
UniqueFd OpenOutput(std::string_view file, const WorkAreaEntry* existing)
{
    if (existing == nullptr) {
        return UniqueFd(::open(std::string(file).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    }
    const DirectoryEntry& entry = existing->entry;
    if (entry.symbolic_link || entry.kind != EntryKind::RegularFile) return {};
    // O_NONBLOCK: a named pipe put there meanwhile must not stop the shell; it is refused below.
    UniqueFd output(::open(entry.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!output.IsOpen()) return {};
    const int fd = output.Get();
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        return {};
    }
    return output;
}

// PATH may name the current directory by an absolute path too; it is passed over all the same.
// The shell's own directory is searched even when it is the current one: the tools live there.
bool IsWorkingDirectory(const std::string& directory)
{
    struct stat here {};
    struct stat there {};
    return ::stat(".", &here) == 0 && ::stat(directory.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

bool IsRunnable(const std::string& directory, const DirectoryEntry& entry)
{
    if (entry.kind != EntryKind::RegularFile) return false;
    return ::access((directory + "/" + entry.name).c_str(), X_OK) == 0;
}

} // namespace

std::vector<WorkAreaEntry> WorkAreaEntries()
{
    PosixFileSystem files;
    ListResult listing = files.List("");
    if (listing.error != 0) throw ShellError(std::strerror(listing.error));
    const std::vector<ShortName> names = DirectoryAliases(listing.entries);
    std::vector<WorkAreaEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back({std::move(listing.entries[i]), names[i]});
    return entries;
}

std::optional<ListingEntry> ListingDetails(const WorkAreaEntry& entry)
{
    struct stat status {};
    if (::stat(entry.entry.name.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return ListingEntry{entry.name, S_ISDIR(status.st_mode),
                        S_ISDIR(status.st_mode) ? 0 : static_cast<std::uint64_t>(status.st_size),
                        LocalTimeOf(status.st_mtime)};
}

std::string WorkAreaPath()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

std::uint64_t FreeBytes()
{
    struct statvfs space {};
    if (::statvfs(".", &space) != 0) return 0;
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

int RemoveEntry(const WorkAreaEntry& entry)
{
    return ::unlinkat(AT_FDCWD, entry.entry.name.c_str(), 0) == 0 ? 0 : errno;
}

void SendOutputTo(std::string_view file, const std::vector<WorkAreaEntry>& entries)
{
    // Only a plain name of the current directory, and never a pattern.
    if (file.empty() || file.find_first_of("/\\*?") != std::string_view::npos)
        throw ShellError(OutputFileMessage);
    std::vector<ShortName> names;
    names.reserve(entries.size());
    for (const WorkAreaEntry& entry : entries)
        names.push_back(entry.name);
    const auto found = FindName(names, file);
    const UniqueFd output = OpenOutput(file, found ? &entries[*found] : nullptr);
    if (!output.IsOpen()) throw ShellError(OutputFileMessage);
    if (::dup2(output.Get(), STDOUT_FILENO) < 0) throw ShellError(OutputFileMessage);
}

std::optional<std::string> FindProgram(std::string_view word)
{
    if (!IsProgramWord(word)) return std::nullopt;
    const char* path = std::getenv("PATH");
    const std::string shell_directory = ShellDirectory();
    const auto directories = ProgramDirectories(
        shell_directory, path ? std::optional<std::string_view>(path) : std::nullopt);
    for (const std::string& directory : directories) {
        if (directory != shell_directory && IsWorkingDirectory(directory)) continue;
        PosixFileSystem files(directory);
        const ListResult listing = files.List("");
        if (listing.error != 0) continue;
        const auto found =
            ChooseProgram(DirectoryAliases(listing.entries), word,
                          [&](std::size_t i) { return IsRunnable(directory, listing.entries[i]); });
        if (found) return directory + "/" + listing.entries[*found].name;
    }
    return std::nullopt;
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& words)
{
    const std::string name = std::filesystem::path(program).filename().string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (std::size_t i = 1; i < words.size(); ++i)
        argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), environ);
    return "Cannot run " + name + ": " + std::strerror(errno);
}
