// system/exit_cleanup.h: what must be undone however the program ends: the terminal given back,
// the running command's process group ended, the files this run created erased. Whoever has
// something to undo registers it with an ExitCleanup handed to it, so a test can hand over a fake
// that records what was registered; the process's own registry is the one its signal handlers
// act on.
#pragma once

#include <string_view>

class ExitCleanup {
public:
    virtual ~ExitCleanup() = default;

    // Installs the handlers for SIGTERM, SIGHUP, SIGQUIT, SIGINT and (best effort) SIGSEGV,
    // SIGABRT, SIGBUS, SIGFPE. On a signal: end the watched process group, erase the watched
    // files, give the terminal back, then end the program by the same signal.
    virtual void InstallSignalHandlers() = 0;

    // The terminal state to give back on any way out (saved by the terminal layer at start).
    virtual void WatchTerminal(int fd) = 0;
    // The bytes written to output_fd when the terminal is given back (colours reset, the cursor
    // shown where the console left it); kept current by the terminal view.
    virtual void SetTerminalFarewell(int output_fd, std::string_view bytes) = 0;
    // Writes the farewell and gives the saved mode back, once; later calls do nothing.
    virtual void RestoreTerminalNow() = 0;

    // A file this run created and has not erased yet (a path relative to the working area).
    virtual void WatchCreatedFile(std::string_view path) = 0;
    virtual void ForgetCreatedFile(std::string_view path) = 0;
    // Erases every watched file now and forgets them: for an end that is not a signal's but must
    // not leave the run's files behind (redirected input that ran out).
    virtual void EraseWatchedFilesNow() = 0;

    // The process group of the command that runs now.
    virtual void WatchChildGroup(int process_group) = 0;
    virtual void ForgetChildGroup() = 0;
};

// The process's own registry, the one its signal handlers read: the same object on every call.
// The handlers run no destructors, so all it holds lives in fixed static storage.
ExitCleanup& ProcessExitCleanup();
