// system/exit_cleanup.h: what must be undone however the program ends: the terminal given back,
// the running command's process group ended, the files this run created erased. Whoever has
// something to undo registers it with an ExitCleanup handed to it, so a test can hand over a fake
// that records what was registered; the process's own registry is the one its signal handlers
// act on.
#pragma once

#include <string_view>

#include "system/file_identity.h"

class ExitCleanup {
public:
    virtual ~ExitCleanup() = default;

    // Installs the handlers for SIGTERM, SIGHUP, SIGQUIT, SIGINT and (best effort) SIGSEGV,
    // SIGABRT, SIGBUS, SIGFPE. On a signal: end the watched process group, erase the watched
    // files, give the terminal back, then end the program by the same signal. And for SIGTSTP
    // (Ctrl-Z): stop the watched group, give the terminal back, stop; once continued, hand the
    // group the terminal again and continue it (SIGCONT, raised on itself too, brings back the
    // terminal layer's raw mode).
    virtual void InstallSignalHandlers() = 0;

    // The terminal state to give back on any way out (saved by the terminal layer at start).
    virtual void WatchTerminal(int fd) = 0;
    // The bytes written to output_fd when the terminal is given back: at the end of the run
    // (colours reset, the cursor shown where the console left it), and when the run is cut short
    // by a signal (the cursor at the start of a fresh line below the screen); kept current by the
    // terminal view.
    virtual void SetTerminalFarewell(int output_fd, std::string_view at_end,
                                     std::string_view cut_short) = 0;
    // Writes the farewell of the end and gives the saved mode back, once; later calls do nothing.
    virtual void RestoreTerminalNow() = 0;
    // Ends the program now as that signal from outside does: the same undoing, then the signal.
    // For a run whose command was ended by the user's Ctrl-C.
    virtual void EndBySignal(int signal_number) = 0;

    // A file this run created and has not erased yet: a path relative to the working area and
    // the file's identity. It is erased only while that path still leads to that very file (the
    // entry itself, never through a link); a file put there since under the same name is left
    // alone.
    virtual void WatchCreatedFile(std::string_view path, FileIdentity identity) = 0;
    virtual void ForgetCreatedFile(FileIdentity identity) = 0;
    // Erases every watched file now, by the same rule, and forgets them: for an end that is not
    // a signal's but must not leave the run's files behind (redirected input that ran out).
    virtual void EraseWatchedFilesNow() = 0;
    // The receiving end of the link through which the running command reports the files it
    // creates (packets of a name and a descriptor). On a signal the reports not yet collected
    // are read, and those files erased by the same rule, after the command's group has ended.
    virtual void WatchCreatedFileReports(int fd) = 0;
    // The jukebox's own private working area (an absolute path, and the descriptor it was made
    // with, of which the cleanup keeps a copy): on a signal, after the files are erased, every
    // entry left in it is removed through the descriptor, then the directory itself, while the
    // path still leads to it.
    virtual void WatchPrivateArea(std::string_view path, int fd) = 0;
    virtual void ForgetPrivateArea() = 0;

    // The process group of the command that runs now.
    virtual void WatchChildGroup(int process_group) = 0;
    virtual void ForgetChildGroup() = 0;
};

// The process's own registry, the one its signal handlers read: the same object on every call.
// The handlers run no destructors, so all it holds lives in fixed static storage.
ExitCleanup& ProcessExitCleanup();
