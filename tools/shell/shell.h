// tools/shell/shell.h: one command line run as the jukebox's command interpreter runs it.
#pragma once

#include <string_view>

// DIR and ERASE (or DEL) are the shell's own; any other first word is a program. Messages go to
// standard error, a listing to standard output. The exit status: 0 when the command did what it
// says, 1 when not (or the program's own status, which replaces the shell).
int RunShellLine(std::string_view line);
