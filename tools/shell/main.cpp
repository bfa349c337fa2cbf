// tools/shell/main.cpp: jukebox-shell, the command interpreter the jukebox hands its command
// lines to: "jukebox-shell /C LINE".
#include <cstdio>
#include <cstring>
#include <string>

#include "common/short_names.h"
#include "system/jukebox_link.h"
#include "tools/shell/shell.h"

namespace {

constexpr const char* Usage =
    "Usage: jukebox-shell /C COMMAND LINE\n"
    "Runs one command line in the current directory:\n"
    "  DIR [PATTERN]          lists matching files and directories by their 8.3 aliases\n"
    "  ERASE PATTERN, DEL     deletes matching regular files (never directories or links)\n"
    "  PROGRAM [ARGUMENTS]    runs a program found beside the shell, then in PATH\n"
    "  ... > FILE             at the end of a line: standard output into FILE\n"
    "There are no pipes, chains, variables or quotes.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("jukebox-shell " JUKEBOX_VERSION);
        return 0;
    }
    if (argc < 2 || !SameNameIgnoringCase(argv[1], "/C")) {
        std::fputs(Usage, stderr);
        return 1;
    }
    // Whatever sat between, a jukebox that is gone wants nothing done any more.
    if (JukeboxLink::JukeboxGone()) {
        std::fputs("jukebox-shell: the jukebox that asked for this is gone\n", stderr);
        return 1;
    }
    // The line may come as one argument or split over several: the words are joined by blanks.
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) line += ' ';
        line += argv[i];
    }
    return RunShellLine(line);
}
