// tests/kill_sweep/system_call_names.h: the names of this machine's system calls, by number, as
// the C library's headers give them (the table is made from <sys/syscall.h> when the tracer is
// configured).
#pragma once

#include <string>

// "openat" for the number of openat; "call-N" for a number the headers do not name.
std::string SystemCallName(long number);
