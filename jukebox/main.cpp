// jukebox/main.cpp: the jukebox put together from the real terminal, files and processes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "console/screen_image.h"
#include "console/terminal_session.h"
#include "host/channels.h"
#include "host/command_runner.h"
#include "host/posix_process_runner.h"
#include "jukebox/error_recovery.h"
#include "jukebox/host.h"
#include "jukebox/jukebox.h"
#include "system/exit_cleanup.h"
#include "system/posix_file_system.h"

extern char** environ;

namespace {

std::filesystem::path ProgramDirectory()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : program.parent_path();
}

// Beside the jukebox in the build; in libexec/jukebox/ when installed.
std::string CompanionPath(const std::filesystem::path& program_directory, const std::string& name)
{
    std::error_code error;
    const auto beside = program_directory / name;
    if (std::filesystem::exists(beside, error)) return beside.string();
    return (program_directory / ".." / "libexec" / "jukebox" / name).lexically_normal().string();
}

std::vector<std::string> DataDirectories(const std::filesystem::path& program_directory)
{
    return {program_directory.string(),
            (program_directory / ".." / "share" / "jukebox").lexically_normal().string()};
}

std::vector<std::string> EnvironmentEntries()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

} // namespace

int main()
{
    // Said before anything is drawn or written: a terminal that cannot move its cursor cannot
    // show the screen.
    if (const auto refusal = OutputTerminalRefusal()) {
        std::fprintf(stderr, "jukebox: %s\n", refusal->c_str());
        return EXIT_FAILURE;
    }
    const auto program_directory = ProgramDirectory();
    ExitCleanup& cleanup = ProcessExitCleanup();
    TerminalSession session(cleanup);
    Console console(session.View(), session.Keys());
    PosixFileSystem files;
    Channels channels(files);
    PosixProcessRunner processes(session.InputIsTerminal(), cleanup, session.WindowChangeFd());
    CommandRunner runner(processes, console, EnvironmentEntries(),
                         CompanionPath(program_directory, "jukebox-shell"));
    ScreenImageLoader images(console, files, DataDirectories(program_directory));
    Host host(channels, runner, images, cleanup);
    Jukebox jukebox(console, host);
    try {
        jukebox.Run();
    } catch (const UnrecoveredFailure& failure) {
        FatalErrorReport(console, failure.code, failure.where,
                         session.InputIsTerminal() && session.OutputIsTerminal(),
                         [&] { channels.CloseAllChannels(); });
    } catch (const InputExhausted&) {
        // Redirected input has run out: the run ends as at its normal end, without its files.
        channels.CloseAllChannels();
        cleanup.EraseWatchedFilesNow();
    }
    session.Restore();
    return EXIT_SUCCESS;
}
