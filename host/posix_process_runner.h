// host/posix_process_runner.h: programs started on the real host with posix_spawn.
#pragma once

#include "host/process_runner.h"

class ExitCleanup;

// Each program gets a process group of its own, registered with the exit cleanup, which ends it on
// SIGTERM or SIGHUP while it runs. Its standard output and standard error are one pipe to the
// caller. Its standard input is the caller's terminal when input_is_terminal, else /dev/null; with
// the terminal, the program's group is the terminal's foreground group while it runs (so that it
// can read keys without being stopped), and the caller's group takes the terminal back after.
// A wait for the program's output is cut short when wake_fd becomes readable (the terminal's
// window-change pipe; what it holds is read and dropped), and, while the program owns the
// terminal, every so often, since the window's change signal then goes to the program alone.
class PosixProcessRunner final : public ProcessRunner {
public:
    PosixProcessRunner(bool input_is_terminal, ExitCleanup& cleanup, int wake_fd = -1)
        : input_is_terminal_(input_is_terminal), cleanup_(cleanup), wake_fd_(wake_fd)
    {
    }

    StartResult Start(const ProgramStart& start) override;

private:
    bool input_is_terminal_;
    ExitCleanup& cleanup_;
    int wake_fd_;
};
