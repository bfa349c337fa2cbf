// jukebox/main.cpp: the jukebox put together from the real terminal, files and processes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "console/console.h"
#include "console/screen_image.h"
#include "console/terminal_session.h"
#include "host/channels.h"
#include "host/command_runner.h"
#include "host/install_check.h"
#include "host/posix_created_files.h"
#include "host/posix_process_runner.h"
#include "host/private_area.h"
#include "host/run_record.h"
#include "jukebox/error_recovery.h"
#include "jukebox/host.h"
#include "jukebox/jukebox.h"
#include "jukebox/screen_layout.h"
#include "system/directories.h"
#include "system/exit_cleanup.h"
#include "system/posix_file_system.h"

extern char** environ;

namespace {

constexpr std::string_view ProgramName = "jukebox";
constexpr std::string_view Usage = "jukebox (no arguments), or jukebox --help | --version";

constexpr const char* HelpText =
    "Usage: jukebox\n"
    "Plays the Creative Music File songs (.CMF) in the ZIP archives of the current\n"
    "directory, full screen in a terminal of at least 80x25. Pick an archive with the\n"
    "arrow keys and Enter, mark songs with Enter, and Esc plays the marked ones one\n"
    "after another (Esc goes on with the next). To leave: Enter on any archive, then\n"
    "Esc with nothing marked; or Ctrl-C at any moment, on any screen and during a\n"
    "song, which ends the song, erases the run's files and gives the terminal back.\n"
    "Ctrl-Z suspends the jukebox (and the song) until fg.\n"
    "\n"
    "While it runs the jukebox keeps three work files in the current directory, ZEBL,\n"
    "DSKFILES and PLAYER.LST, and erases them again. A TRUVONE1.PIC or TRUVONEX.PIC\n"
    "there is shown in place of the jukebox's own picture of that name.\n"
    "\n"
    "  -h, --help       show this text\n"
    "  -V, --version    show the version and the licence\n"
    "\n"
    "Exit status: 0 for every run that starts; 1, with one line saying why, for a\n"
    "missing companion program or a terminal that cannot move its cursor; 2 for a\n"
    "command line with arguments; 130 (ended by SIGINT) after Ctrl-C.\n"
    "See jukebox(1).\n";

// The exit status of --help, --version or a usage error (one line on stderr); nothing when
// there are no arguments and the jukebox is to run.
std::optional<int> AnswerCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return std::nullopt;
    return RunTool(ProgramName, Usage, stderr, [&] {
        ArgumentReader reader(arguments);
        if (reader.Flag(HelpNames)) return PrintAnswer(ProgramName, HelpText, stdout, stderr);
        if (reader.Flag(VersionNames)) {
            return PrintAnswer(ProgramName, VersionText(ProgramName), stdout, stderr);
        }
        if (reader.AtEnd()) throw UsageError("the jukebox takes no arguments");
        throw UsageError("the jukebox takes no arguments, not " + Printable(reader.Operand()));
    });
}

std::filesystem::path ProgramDirectory()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : program.parent_path();
}

// Beside the jukebox in the build; in libexec/jukebox/ when installed.
std::vector<std::string> CompanionPlaces(const std::filesystem::path& program_directory,
                                         const std::string& name)
{
    return {(program_directory / name).string(),
            (program_directory / ".." / "libexec" / "jukebox" / name).lexically_normal().string()};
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

// Nothing can be done without a place to write the work files: one line, a key, and the end,
// with nothing touched.
void ShowUnwritableDirectory(Console& console)
{
    console.SetColour(PlainColour.foreground, PlainColour.background);
    console.ClearScreen();
    console.WriteText("THIS DIRECTORY CANNOT BE WRITTEN, NOR A PRIVATE AREA MADE. PRESS ANY KEY",
                      true);
    try {
        console.WaitKey();
    } catch (const InputExhausted&) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto answered = AnswerCommandLine(arguments)) return *answered;
    // Said before anything is drawn or written: a terminal that cannot move its cursor cannot
    // show the screen.
    if (const auto refusal = OutputTerminalRefusal()) {
        std::fprintf(stderr, "jukebox: %s\n", refusal->c_str());
        return EXIT_FAILURE;
    }
    const auto program_directory = ProgramDirectory();
    const std::vector<std::string> shell_places =
        CompanionPlaces(program_directory, "jukebox-shell");
    // A broken install is told in one line before anything is taken or written: without its
    // interpreter and tools no command of the run could do anything.
    const std::vector<std::string> environment = EnvironmentEntries();
    if (const auto missing = MissingProgram(environment, shell_places)) {
        std::fprintf(stderr, "jukebox: %s\n", missing->c_str());
        return EXIT_FAILURE;
    }
    ExitCleanup& cleanup = ProcessExitCleanup();
    TerminalSession session(cleanup);
    Console console(session.View(), session.Keys());
    // A music directory that cannot be written is worked on from a private area of links.
    std::unique_ptr<PrivateArea> area;
    if (CreationRefusal(".") != 0) {
        std::error_code error;
        const auto music = std::filesystem::current_path(error);
        int refusal = error ? error.value() : 0;
        if (!error) area = PrivateArea::Make(music.string(), cleanup, refusal);
        if (area && area->Enter() != 0) area.reset();
        if (!area) {
            ShowUnwritableDirectory(console);
            session.Restore();
            return EXIT_SUCCESS;
        }
    }
    PosixFileSystem files;
    Channels channels(files);
    PosixProcessRunner processes(session.InputIsTerminal(), cleanup, session.WindowChangeFd());
    CommandRunner runner(processes, console, environment, FirstRunnable(shell_places));
    ScreenImageLoader images(console, files, DataDirectories(program_directory));
    PosixCreatedFileInbox inbox;
    runner.SetInbox(&inbox);
    runner.SetExitCleanup(&cleanup);
    cleanup.WatchCreatedFileReports(inbox.ReceivingDescriptor());
    RunRecord record(RunRecord::StateDirectory(), files);
    WorkFiles work_files(files, cleanup, &inbox, &record);
    Host host(channels, runner, images, work_files);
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
        host.EraseWorkFilesNow();
    }
    session.Restore();
    return EXIT_SUCCESS;
}
