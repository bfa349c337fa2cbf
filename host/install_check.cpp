// host/install_check.cpp: the interpreter and the two tools looked for as the commands will.
#include "host/install_check.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/printable_text.h"
#include "host/command_runner.h"
#include "system/program_search.h"

namespace {

// "A", "A and B", "A, B and C".
std::string Places(const std::vector<std::string>& places)
{
    std::string text;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The word before an item depends on its index: with three places, i = 1 gets ", " and i =
        // 2, where i + 1 equals the size, gets " and ".
        if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
        text += Printable(places[i]);
    }
    return text.empty() ? "no directory (PATH names none)" : text;
}

// The first entry with the name wins. The result is a view into that entry, so environment must
// outlive it unchanged.
std::optional<std::string_view> EntryValue(const std::vector<std::string>& environment,
                                           std::string_view name)
{
    for (const std::string& entry : environment) {
        // The size test keeps the index in range, and the '=' test stops PATH from matching
        // "PATHEXT=x". "PATH=" yields an empty value, distinct from the nullopt of an absent
        // entry.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string_view(entry).substr(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace

std::string FirstRunnable(const std::vector<std::string>& places)
{
    for (const std::string& place : places)
        if (IsRunnableFile(place)) return place;
    return places.empty() ? std::string() : places.back();
}

std::optional<std::string> MissingProgram(const std::vector<std::string>& environment,
                                          const std::vector<std::string>& shell_places)
{
    // A named interpreter settles the answer alone: neither shell_places nor the two tools are
    // looked at.
    if (const auto named = InterpreterNamed(environment)) {
        if (IsRunnableFile(*named)) return std::nullopt;
        return "cannot find the command interpreter that COMSPEC names, looked for at " +
               Places({*named});
    }
    const std::string shell = FirstRunnable(shell_places);
    // FirstRunnable falls back to the last place even when nothing there can run, so its result
    // has to be tested again.
    if (!IsRunnableFile(shell)) {
        std::vector<std::string> directories;
        for (const std::string& place : shell_places)
            directories.push_back(std::filesystem::path(place).parent_path().string());
        return "cannot find jukebox-shell, looked in " + Places(directories);
    }
    // The shell searches from the directory it really lies in, as /proc/self/exe tells it.
    std::error_code error;
    // Symbolic links are resolved: /usr/bin/jukebox-shell linked to /opt/jb/jukebox-shell gives
    // /opt/jb. If that fails, the path's own parent serves.
    const auto real_shell = std::filesystem::canonical(shell, error);
    const std::string shell_directory =
        (error ? std::filesystem::path(shell) : real_shell).parent_path().string();
    const auto path = EntryValue(environment, "PATH");
    // The first program not found ends the check, so PLAYCMF goes unreported while PKUNZIP is
    // missing.
    for (const char* program : {"PKUNZIP", "PLAYCMF"}) {
        const ProgramSearch search = SearchProgram(program, shell_directory, path);
        if (!search.found)
            return std::string("cannot find ") + program + ", looked in " +
                   Places(search.looked_in);
    }
    return std::nullopt;
}
