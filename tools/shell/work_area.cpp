// tools/shell/work_area.cpp: the shell's reach into the host, all in this one file.
#include "tools/shell/work_area.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "system/host_files.h"
#include "system/jukebox_link.h"
#include "system/posix_file_system.h"
#include "system/processes.h"
#include "system/program_search.h"
#include "system/unique_fd.h"
#include "tools/shell/shell_error.h"

namespace {

constexpr const char* OutputFileMessage = "File creation error";

// The whole seconds of a time in nanoseconds since the epoch, rounded down.
std::time_t SecondsOf(std::int64_t nanoseconds)
{
    constexpr std::int64_t PerSecond = 1000000000;
    return static_cast<std::time_t>(nanoseconds / PerSecond -
                                    (nanoseconds % PerSecond < 0 ? 1 : 0));
}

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

// A new output file under the name given. It is made without a name, reported to the jukebox
// that started us (which takes note of it before answering), and only then named: a kill at any
// moment leaves either no file or one the jukebox knows. Where the file system cannot make an
// unnamed file, its name is announced, then it is made under it and reported.
UniqueFd CreateOutput(std::string_view file)
{
    const std::string name(file);
    UniqueFd output = MakeUnnamedFileAt(HereFd, 0666);
    if (output.IsOpen()) {
        if (!JukeboxLink::ReportCreatedFile(output.Get(), file)) return {};
        const int error = NameUnnamedFileAt(output.Get(), HereFd, name);
        if (error == 0) return output;
        if (error != ENOENT && error != EXDEV) return {};
    }
    // The jukebox hears of the name first, so that a file born under it is known as the run's
    // even when a kill comes before the report.
    if (!JukeboxLink::AnnounceTemporaryName(file)) return {};
    output = CreateNewFileAt(HereFd, name, 0666);
    if (output.IsOpen() && !JukeboxLink::ReportCreatedFile(output.Get(), file)) {
        [[maybe_unused]] const int removed = RemoveAt(HereFd, name);
        return {};
    }
    return output;
}

// Opens the existing regular file for writing without following a link and empties it, or
// creates a new one under the name given; not open when neither is possible.
UniqueFd OpenOutput(std::string_view file, const std::string* existing)
{
    if (existing == nullptr) return CreateOutput(file);
    // Never through a link, never a directory; a named pipe does not stop the shell, and is
    // refused with anything else that is not a regular file.
    OpenedFd output = OpenRegularAt(HereFd, *existing, OpenMode::Write);
    if (!output.fd.IsOpen() || TruncateFile(output.fd.Get(), 0) != 0) return {};
    return std::move(output.fd);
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
    const auto status = StatusAt(HereFd, name.real_name, Links::Followed);
    if (!status || status->kind == EntryKind::Other) return std::nullopt;
    const bool directory = status->kind == EntryKind::Directory;
    return ListingEntry{name, directory, directory ? 0 : status->size,
                        LocalTimeOf(SecondsOf(status->modified_nanoseconds))};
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
    return FreeBytesAt(".");
}

int RemoveEntry(const ShortName& name)
{
    // Started by the jukebox to erase one file of its own: the entry must still be that file.
    // (Between this check and the unlink a rename by another program is not caught.)
    if (const auto wanted = JukeboxLink::EraseIdentity()) {
        if (IdentityAt(HereFd, name.real_name) != wanted) return EPERM;
    }
    return RemoveAt(HereFd, name.real_name);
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
    // A file made here, not one replaced in place, is reported to the jukebox that started us.
    const UniqueFd output = OpenOutput(file, existing ? &*existing : nullptr);
    if (!output.IsOpen()) throw ShellError(OutputFileMessage);
    if (CopyDescriptorOnto(output.Get(), StandardOutputFd) != 0)
        throw ShellError(OutputFileMessage);
    if (existing) return std::nullopt;
    return std::string(file);
}

void DropOutputFile(const std::string& name)
{
    std::fflush(stdout);
    const auto written = StatusOfOpen(StandardOutputFd);
    if (!written) return;
    if (IdentityAt(HereFd, name) == written->identity) {
        [[maybe_unused]] const int removed = RemoveAt(HereFd, name);
    }
}

std::optional<std::string> FindProgram(std::string_view word)
{
    const char* path = std::getenv("PATH");
    return SearchProgram(word, ShellDirectory(),
                         path ? std::optional<std::string_view>(path) : std::nullopt)
        .found;
}

namespace {

// The program's name and the words after the command as its arguments.
ProgramCall CallOf(const std::string& program, const std::vector<std::string>& words)
{
    ProgramCall call{program, {std::filesystem::path(program).filename().string()}};
    for (std::size_t i = 1; i < words.size(); ++i)
        call.arguments.push_back(words[i]);
    return call;
}

std::string CannotRunMessage(const std::string& name, int error)
{
    return "Cannot run " + name + ": " + std::strerror(error);
}

} // namespace

ProgramOutcome RunProgramAndWait(const std::string& program, const std::vector<std::string>& words)
{
    std::fflush(stdout);
    const ProgramCall call = CallOf(program, words);
    const ProgramEnd end = RunAndWait(call);
    if (end.start_error != 0) {
        std::fprintf(stderr, "%s\r\n",
                     CannotRunMessage(call.arguments[0], end.start_error).c_str());
        return {1, 0};
    }
    return {end.status < 0 ? 1 : end.status, end.signal};
}

void EndLikeProgram(int signal_number)
{
    std::fflush(stdout);
    EndBySignal(signal_number);
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& words)
{
    const ProgramCall call = CallOf(program, words);
    return CannotRunMessage(call.arguments[0], ReplaceProcess(call));
}
