// tools/shell/program_search.cpp: the program directories and the choice of a program file.
#include "tools/shell/program_search.h"

#include <filesystem>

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
