// tools/shell/work_area.cpp: the shell's system calls, all in this one file.
#include "tools/shell/work_area.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "system/jukebox_link.h"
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
UniqueFd OpenOutput(std::string_view file, const std::string* existing)
{
    if (existing == nullptr) {
        return UniqueFd(::open(std::string(file).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    }
    // O_NOFOLLOW refuses a link and O_WRONLY a directory. O_NONBLOCK: a named pipe must not stop
    // the shell; it is refused below, with anything else that is not a regular file.
    UniqueFd output(::open(existing->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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

bool IsRunnable(FileSystem& files, const std::string& directory, const std::string& name)
{
    if (files.EntryStatus(name).kind != EntryKind::RegularFile) return false;
    return ::access((directory + "/" + name).c_str(), X_OK) == 0;
}

} // namespace

std::vector<ShortName> WorkAreaNames(std::span<const std::string_view> patterns)
{
    PosixFileSystem files;
    PatternNames listed = NamesForPatterns(files, "", patterns);
    if (listed.error != 0) throw ShellError(std::strerror(listed.error));
    return std::move(listed.names);
}

std::optional<ListingEntry> ListingDetails(const ShortName& name)
{
    struct stat status {};
    if (::stat(name.real_name.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return ListingEntry{name, S_ISDIR(status.st_mode),
                        S_ISDIR(status.st_mode) ? 0 : static_cast<std::uint64_t>(status.st_size),
                        LocalTimeOf(status.st_mtime)};
}

std::vector<ShortName> SelectedFiles(std::string_view pattern)
{
    PosixFileSystem files;
    PatternSelection selected = SelectFiles(files, "", pattern);
    if (selected.error != 0) throw ShellError(std::strerror(selected.error));
    return std::move(selected.names);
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

int RemoveEntry(const ShortName& name)
{
    // Started by the jukebox to erase one file of its own: the entry must still be that file.
    // (Between this check and the unlink a rename by another program is not caught.)
    if (const auto wanted = JukeboxLink::EraseIdentity()) {
        if (JukeboxLink::IdentityOf(AT_FDCWD, name.real_name.c_str()) != wanted) return EPERM;
    }
    return ::unlinkat(AT_FDCWD, name.real_name.c_str(), 0) == 0 ? 0 : errno;
}

std::optional<std::string> SendOutputTo(std::string_view file, const std::vector<ShortName>* names)
{
    // Only a plain name of the current directory, and never a pattern.
    if (file.empty() || file.find_first_of("/\\*?") != std::string_view::npos)
        throw ShellError(OutputFileMessage);
    std::optional<std::string> existing;
    if (names != nullptr) {
        if (const auto found = FindName(*names, file)) existing = (*names)[*found].real_name;
    } else {
        PosixFileSystem files;
        const Lookup lookup = LookUp(files, file);
        if (lookup.error != 0) throw ShellError(OutputFileMessage);
        if (lookup.entry) existing = lookup.entry->name;
    }
    const UniqueFd output = OpenOutput(file, existing ? &*existing : nullptr);
    if (!output.IsOpen()) throw ShellError(OutputFileMessage);
    // A file made here, not one replaced in place, is reported to the jukebox that started us.
    if (!existing) JukeboxLink::ReportCreatedFile(output.Get(), file);
    if (::dup2(output.Get(), STDOUT_FILENO) < 0) throw ShellError(OutputFileMessage);
    if (existing) return std::nullopt;
    return std::string(file);
}

void DropOutputFile(const std::string& name)
{
    std::fflush(stdout);
    struct stat written {};
    if (::fstat(STDOUT_FILENO, &written) != 0) return;
    const auto named = JukeboxLink::IdentityOf(AT_FDCWD, name.c_str());
    const JukeboxLink::Identity output{static_cast<std::uint64_t>(written.st_dev),
                                       static_cast<std::uint64_t>(written.st_ino)};
    if (named == output) ::unlinkat(AT_FDCWD, name.c_str(), 0);
}

std::optional<std::string> FindProgram(std::string_view word)
{
    if (!IsProgramWord(word)) return std::nullopt;
    const char* path = std::getenv("PATH");
    const std::string shell_directory = ShellDirectory();
    const auto directories = ProgramDirectories(
        shell_directory, path ? std::optional<std::string_view>(path) : std::nullopt);
    for (const std::string& directory : directories) {
        // Our own two directories are taken even when they are the working directory; any
        // other one then is not, so a file there named like a tool never runs.
        const bool ours =
            directory == shell_directory || directory == InstalledProgramDirectory(shell_directory);
        if (!ours && IsWorkingDirectory(directory)) continue;
        // Only names of the word's extension can answer to it, and their aliases are those of
        // the whole directory.
        PosixFileSystem files(directory);
        const std::string extension = AliasExtension(word);
        std::vector<std::string> kin;
        if (files.ReadNames("", [&](std::string_view name) {
                if (HasAliasExtension(name, extension)) kin.emplace_back(name);
            }) != 0)
            continue;
        const auto found = ChooseProgram(AssignAliases(kin), word, [&](std::size_t i) {
            return IsRunnable(files, directory, kin[i]);
        });
        if (found) return directory + "/" + kin[*found];
    }
    return std::nullopt;
}

namespace {

// The program's name and the words after the command as its arguments, as exec takes them.
struct ProgramArguments {
    ProgramArguments(const std::string& program, const std::vector<std::string>& words)
        : name(std::filesystem::path(program).filename().string())
    {
        argv.push_back(const_cast<char*>(name.c_str()));
        for (std::size_t i = 1; i < words.size(); ++i)
            argv.push_back(const_cast<char*>(words[i].c_str()));
        argv.push_back(nullptr);
    }
    std::string name;
    std::vector<char*> argv;
};

std::string CannotRunMessage(const std::string& name, int error)
{
    return "Cannot run " + name + ": " + std::strerror(error);
}

} // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& words)
{
    std::fflush(stdout);
    const ProgramArguments arguments(program, words);
    // The child shares the shell's memory until its exec; posix_spawn reports a failed one.
    pid_t child = 0;
    const int error =
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.argv.data(), environ);
    if (error != 0) {
        std::fprintf(stderr, "%s\r\n", CannotRunMessage(arguments.name, error).c_str());
        return 1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& words)
{
    const ProgramArguments arguments(program, words);
    ::execve(program.c_str(), arguments.argv.data(), environ);
    return CannotRunMessage(arguments.name, errno);
}
