// console/terminfo_calls.h: the calls of the terminal library (ncurses' terminfo level) that the
// terminal codes are worked out with, through a table: a program links the library
// (console/terminfo_linked.cpp) or, where most of its runs never look a terminal up, gives a
// table of its own that loads the library the first time it is asked for.
#pragma once

struct term; // ncurses' TERMINAL

struct TerminfoCalls {
    int (*setupterm)(const char* name, int fd, int* error);
    char* (*tigetstr)(const char* capability);
    int (*tigetnum)(const char* capability);
    int (*tigetflag)(const char* capability);
    char* (*tiparm)(const char* capability, ...);
    int (*del_curterm)(term* terminal);
    term** cur_term; // the terminal setupterm loaded last
};

// The library's calls, or nullptr where the library cannot be had: the terminal is then taken
// for one terminfo says nothing about.
const TerminfoCalls* Terminfo();
