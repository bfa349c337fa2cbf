// tools/shell/shell.cpp: the built-in commands DIR and ERASE, the output redirection, and the
// hand-over to a program.
#include "tools/shell/shell.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/dos_pattern.h"
#include "system/jukebox_link.h"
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
// Only the matching names are asked about and kept for the sort.
int ListDirectory(std::string_view pattern, const std::vector<ShortName>& names)
{
    std::vector<ListingEntry> shown;
    for (const ShortName& name : names) {
        if (!Matches(pattern, name)) continue;
        if (auto details = ListingDetails(name)) shown.push_back(std::move(*details));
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

// The files the pattern selects, as the jukebox's own DeleteFiles selects them: regular files
// only. A symbolic link is left alone, whatever it leads to: the jukebox erases only what it
// extracted, and an extracted file is never a link, so a link that matches is the user's own.
int EraseFiles(const std::vector<ShortName>& selected)
{
    if (selected.empty()) throw ShellError(FileNotFoundMessage);
    int status = Success;
    for (const ShortName& name : selected) {
        if (RemoveEntry(name) != 0) {
            Tell(std::string(AccessDeniedMessage) + " - " + name.alias);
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
    std::string_view pattern;
    if (listing) {
        pattern = OnlyArgument(parsed.words, "*.*");
    } else if (erasing) {
        if (parsed.words.size() < 2) throw ShellError(ParameterMissingMessage);
        pattern = OnlyArgument(parsed.words, {});
    } else {
        program = FindProgram(command);
        if (!program) throw ShellError(BadCommandMessage);
    }
    std::optional<std::string> created;
    // A file made for a jukebox that is gone by the end would be left with nobody to erase it.
    const auto finished = [&](int status) {
        if (created && JukeboxLink::JukeboxGone()) DropOutputFile(*created);
        return status;
    };
    if (erasing) {
        // Selected before the output file is made, which is never among them.
        const std::vector<ShortName> selected = SelectedFiles(pattern);
        if (parsed.output_file) created = SendOutputTo(*parsed.output_file, nullptr);
        return finished(EraseFiles(selected));
    }
    if (!listing) {
        if (parsed.output_file) created = SendOutputTo(*parsed.output_file, nullptr);
        if (created && JukeboxLink::Descriptor() >= 0) {
            const ProgramOutcome outcome = RunProgramAndWait(*program, parsed.words);
            const int status = finished(outcome.status);
            if (outcome.signal != 0) EndLikeProgram(outcome.signal);
            return status;
        }
        throw ShellError(RunProgram(*program, parsed.words));
    }
    // One reading of the directory serves the output file's lookup and the listing alike.
    std::vector<std::string_view> patterns = {pattern};
    if (parsed.output_file) patterns.push_back(*parsed.output_file);
    const std::vector<ShortName> names = WorkAreaNames(patterns);
    if (parsed.output_file) created = SendOutputTo(*parsed.output_file, &names);
    return finished(ListDirectory(pattern, names));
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
