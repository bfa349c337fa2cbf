// tools/shell/shell.cpp: the built-in commands DIR and ERASE, the output redirection, and the
// hand-over to a program.
#include "tools/shell/shell.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/dos_pattern.h"
#include "tools/shell/dir_listing.h"
#include "tools/shell/shell_error.h"
#include "tools/shell/shell_line.h"
#include "tools/shell/work_area.h"

namespace {

constexpr int Success = 0;
constexpr int Failed = 1;

// DIR's lookup takes the alias or the real name: a pattern is matched against the alias with DOS
// rules, and a plain name may also be the real name in any case. Names that begin with a dot are
// the host's hidden files: DIR passes over them, as ERASE does.
bool Matches(std::string_view pattern, const ShortName& name)
{
    if (name.real_name.starts_with('.')) return false;
    return MatchesPattern(pattern, name.alias) || SameNameIgnoringCase(pattern, name.real_name);
}

bool WriteOut(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void Tell(std::string_view message)
{
    std::fprintf(stderr, "%.*s\r\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

std::string_view OnlyArgument(const std::vector<std::string>& words, std::string_view fallback)
{
    if (words.size() > 2) throw ShellError(TooManyParametersMessage);
    return words.size() == 2 ? std::string_view(words[1]) : fallback;
}

// Regular files and directories whose alias matches; links are listed as what they lead to.
int ListDirectory(const std::vector<std::string>& words, const std::vector<WorkAreaEntry>& entries)
{
    const std::string_view pattern = OnlyArgument(words, "*.*");
    std::vector<ListingEntry> shown;
    for (const WorkAreaEntry& entry : entries) {
        if (!Matches(pattern, entry.name)) continue;
        if (auto details = ListingDetails(entry)) shown.push_back(std::move(*details));
    }
    const bool found = !shown.empty();
    if (!WriteOut(DirectoryListing(WorkAreaPath(), std::move(shown), FreeBytes())))
        throw ShellError("Cannot write the listing");
    if (!found) {
        Tell(FileNotFoundMessage);
        return Failed;
    }
    return Success;
}

// The entries the pattern selects, as the jukebox's own DeleteFiles selects them: regular files
// only. A symbolic link is left alone, whatever it leads to: the jukebox erases only what it
// extracted, and an extracted file is never a link, so a link that matches is the user's own.
int EraseFiles(const std::vector<std::string>& words, const std::vector<WorkAreaEntry>& entries)
{
    if (words.size() < 2) throw ShellError(ParameterMissingMessage);
    const std::string_view pattern = OnlyArgument(words, {});
    std::vector<DirectoryEntry> listed;
    std::vector<ShortName> names;
    for (const WorkAreaEntry& entry : entries) {
        listed.push_back(entry.entry);
        names.push_back(entry.name);
    }
    const std::vector<std::size_t> matching = SelectedByPattern(pattern, listed, names);
    if (matching.empty()) throw ShellError(FileNotFoundMessage);
    int status = Success;
    for (const std::size_t at : matching) {
        if (RemoveEntry(entries[at]) != 0) {
            Tell(std::string(AccessDeniedMessage) + " - " + entries[at].name.alias);
            status = Failed;
        }
    }
    return status;
}

int RunLine(std::string_view line)
{
    const ShellLine parsed = ParseShellLine(line);
    if (parsed.words.empty()) return Success;
    const std::string& command = parsed.words.front();
    const bool listing = SameNameIgnoringCase(command, "DIR");
    const bool erasing =
        SameNameIgnoringCase(command, "ERASE") || SameNameIgnoringCase(command, "DEL");

    std::optional<std::string> program;
    if (!listing && !erasing) {
        program = FindProgram(command);
        if (!program) throw ShellError(BadCommandMessage);
    }
    // One listing of the directory serves the output file's lookup and the command alike.
    std::vector<WorkAreaEntry> entries;
    if (listing || erasing || parsed.output_file) entries = WorkAreaEntries();
    if (parsed.output_file) SendOutputTo(*parsed.output_file, entries);
    if (listing) return ListDirectory(parsed.words, entries);
    if (erasing) return EraseFiles(parsed.words, entries);
    throw ShellError(RunProgram(*program, parsed.words));
}

} // namespace

int RunShellLine(std::string_view line)
{
    try {
        return RunLine(line);
    } catch (const ShellError& error) {
        Tell(error.message);
        return Failed;
    }
}
