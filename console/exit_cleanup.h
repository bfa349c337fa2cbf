// console/exit_cleanup.h: what must be undone however the program ends: the terminal given back,
// the running command's process group ended, the files this run created erased. The signal
// handlers run no destructors, so everything here lives in fixed static storage.
#pragma once

#include <cstdint>
#include <string_view>

namespace ExitCleanup {

// Installs the handlers for SIGTERM, SIGHUP, SIGQUIT, SIGINT and (best effort) SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE. On a signal: end the watched process group, erase the watched files, give the
// terminal back, then end the program by the same signal.
void InstallSignalHandlers();

// The terminal state to give back on any way out (saved by the terminal layer at start).
void WatchTerminal(int fd);
// The bytes written to output_fd when the terminal is given back (colours reset, the cursor
// shown where the console left it); kept current by the terminal view.
void SetTerminalFarewell(int output_fd, std::string_view bytes);
// Writes the farewell and gives the saved mode back, once; later calls do nothing.
void RestoreTerminalNow();

// A file this run created and has not erased yet: a path relative to the working area and the
// file's identity. It is erased only while that path still leads to that very file (the entry
// itself, never through a link); a file put there since under the same name is left alone.
void WatchCreatedFile(std::string_view path, std::uint64_t device, std::uint64_t inode);
void ForgetCreatedFile(std::uint64_t device, std::uint64_t inode);
// Erases every watched file now and forgets them: for an end that is not a signal's but must not
// leave the run's files behind (redirected input that ran out).
void EraseWatchedFilesNow();
// The receiving end of the link through which the running command reports the files it creates
// (packets of a name and a descriptor). On a signal the reports not yet collected are read, and
// those files erased by the same rule, after the command's group has ended.
void WatchCreatedFileReports(int fd);

// The jukebox's own private working area (an absolute path): on a signal, after the files are
// erased, every entry left in it is removed, then the directory itself.
void WatchPrivateArea(std::string_view path);
void ForgetPrivateArea();

// The process group of the command that runs now.
void WatchChildGroup(int process_group);
void ForgetChildGroup();

} // namespace ExitCleanup
