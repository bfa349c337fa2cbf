// tools/shell/main.cpp: jukebox-shell, the command interpreter the jukebox hands its command
// lines to: "jukebox-shell /C LINE".
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "system/jukebox_link.h"
#include "tools/shell/shell.h"

namespace {

constexpr std::string_view ProgramName = "jukebox-shell";
constexpr std::string_view Usage = "jukebox-shell /C COMMAND LINE";

constexpr const char* HelpText =
    "Usage: jukebox-shell /C COMMAND LINE\n"
    "Runs one command line in the current directory:\n"
    "  DIR [PATTERN]        lists matching files and directories by their 8.3 aliases\n"
    "  ERASE PATTERN, DEL   deletes matching regular files (not directories or links)\n"
    "  PROGRAM [ARGUMENTS]  runs a program found beside the shell, then in ../../bin/\n"
    "                       beside it, then in PATH\n"
    "  ... > FILE           at the end of a line: standard output into FILE\n"
    "There are no pipes, chains, variables or quotes.\n"
    "\n"
    "  -h, --help           show this text\n"
    "  -V, --version        show the version and the licence\n"
    "\n"
    "Exit status: the command's own, 1 when it could not be done (with a DOS\n"
    "message), 2 for a command line without /C.\n";

// The command line after /C; the line may come as one argument or split over several, and
// its words are joined by blanks.
int Shell(const std::vector<std::string>& arguments)
{
    ArgumentReader reader(arguments);
    while (!reader.AtEnd()) {
        if (reader.Flag(HelpNames)) return PrintAnswer(ProgramName, HelpText, stdout, stderr);
        if (reader.Flag(VersionNames)) {
            return PrintAnswer(ProgramName, VersionText(ProgramName), stdout, stderr);
        }
        if (reader.DosSwitch('C')) {
            // Whatever sat between, a jukebox that is gone wants nothing done any more.
            if (JukeboxLink::JukeboxGone()) {
                std::fputs("jukebox-shell: the jukebox that asked for this is gone\n", stderr);
                return 1;
            }
            const std::vector<std::string> words = reader.Rest();
            std::string line;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (i > 0) line += ' ';
                line += words[i];
            }
            return RunShellLine(line);
        }
        throw UsageError("a command line starts with /C, not with " + Printable(reader.Operand()));
    }
    throw UsageError("no command line");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunTool(ProgramName, Usage, stderr, [&] { return Shell(arguments); });
}
