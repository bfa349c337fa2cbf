// system/program_search.cpp: the program directories, the choice of a program file, and the
// search through them.
#include "system/program_search.h"

#include <filesystem>

#include "system/host_files.h"
#include "system/posix_file_system.h"

namespace {

// PATH may name the current directory by an absolute path too; it is passed over all the same.
bool IsWorkingDirectory(const std::string& directory)
{
    const auto here = StatusAt(HereFd, ".", Links::Followed);
    const auto there = StatusAt(HereFd, directory, Links::Followed);
    return here && there && here->identity == there->identity;
}

bool IsRunnable(FileSystem& files, const std::string& directory, const std::string& name)
{
    if (files.EntryStatus(name).kind != EntryKind::RegularFile) return false;
    return MayRun(directory + "/" + name);
}

} // namespace

std::vector<std::string> ProgramDirectories(std::string_view shell_directory,
                                            std::optional<std::string_view> path)
{
    std::vector<std::string> directories;
    if (!shell_directory.empty()) {
        directories.emplace_back(shell_directory);
        directories.push_back(InstalledProgramDirectory(shell_directory));
    }
    if (!path) return directories;
    std::string_view rest = *path;
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (entry.starts_with('/')) directories.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

bool IsProgramWord(std::string_view word)
{
    return !word.empty() && word.find_first_of("/\\") == std::string_view::npos;
}

std::optional<std::size_t> ChooseProgram(const std::vector<ShortName>& names, std::string_view word,
                                         const std::function<bool(std::size_t)>& runnable)
{
    std::vector<ShortName> candidates;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool named = SameNameIgnoringCase(names[i].alias, word) ||
                           SameNameIgnoringCase(names[i].real_name, word);
        if (named && runnable(i)) {
            candidates.push_back(names[i]);
            positions.push_back(i);
        }
    }
    // Among several (NAME and name), the closest spelling wins, as for every other lookup.
    const auto found = FindName(candidates, word);
    if (!found) return std::nullopt;
    return positions[*found];
}

std::string InstalledProgramDirectory(std::string_view shell_directory)
{
    std::string directory =
        (std::filesystem::path(shell_directory) / ".." / ".." / "bin").lexically_normal().string();
    if (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
    return directory;
}

ProgramSearch SearchProgram(std::string_view word, std::string_view shell_directory,
                            std::optional<std::string_view> path)
{
    ProgramSearch search;
    if (!IsProgramWord(word)) return search;
    const std::string installed = InstalledProgramDirectory(shell_directory);
    for (const std::string& directory : ProgramDirectories(shell_directory, path)) {
        // Our own two directories are taken even when they are the working directory; any
        // other one then is not, so a file there named like a tool never runs.
        const bool ours = directory == shell_directory || directory == installed;
        if (!ours && IsWorkingDirectory(directory)) continue;
        search.looked_in.push_back(directory);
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
        if (found) {
            search.found = directory + "/" + kin[*found];
            return search;
        }
    }
    return search;
}

bool IsRunnableFile(const std::string& path)
{
    const auto status = StatusAt(HereFd, path, Links::Followed);
    return status && status->kind == EntryKind::RegularFile && MayRun(path);
}
