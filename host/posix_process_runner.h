// host/posix_process_runner.h: programs started on the real host with fork and exec.
#pragma once

#include "host/process_runner.h"

class ExitCleanup;

// Each program gets a process group of its own, registered with the exit cleanup, which ends it on
// SIGTERM or SIGHUP while it runs. Its standard output and standard error are one pipe to the
// caller. Its standard input is the caller's terminal when input_is_terminal, else /dev/null; with
// the terminal, the program's group is the terminal's foreground group while it runs (so that it
// can read keys without being stopped), and the caller's group takes the terminal back after.
class PosixProcessRunner final : public ProcessRunner {
public:
    PosixProcessRunner(bool input_is_terminal, ExitCleanup& cleanup)
        : input_is_terminal_(input_is_terminal), cleanup_(cleanup)
    {
    }

    StartResult Start(const ProgramStart& start) override;

private:
    bool input_is_terminal_;
    ExitCleanup& cleanup_;
};
