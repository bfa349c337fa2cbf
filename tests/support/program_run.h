// tests/support/program_run.h: a program run as a child process, the way the tests run the
// built programs: its arguments, working directory, environment and standard input chosen (a
// text, or a pseudo-terminal that is its controlling terminal), its output and error captured
// whole (output from a file or a pipe), its exit status, and a time limit.
//
//     const ProgramRun run = RunProgram({.program = BinDir() / "pkunzip",
//                                        .arguments = {"-vn", "SONGS"},
//                                        .directory = area.Path()});
//     EXPECT_EQ(run.exit_status, 0) << run.err;
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Standard input on a pseudo-terminal: none, the terminal of a session of the program's own, or
// that terminal with the program a background job of its session (a shell's "PROGRAM &").
enum class ProgramTerminal { None, Controlling, BackgroundJob };

// The started program, for a test to act on while it runs.
class RunningProgram {
public:
    RunningProgram(pid_t program, pid_t child, int terminal) noexcept
        : program_(program), child_(child), terminal_(terminal)
    {
    }
    void Signal(int signal_number) const;
    // Whether it has ended (it is still collected by the run).
    bool Ended() const;
    // Closes the far end of its terminal, as a closed terminal window does.
    void HangUp();
    int TerminalMaster() const noexcept { return terminal_; } // -1 once hung up, or with none
    pid_t Pid() const noexcept { return program_; }

private:
    pid_t program_;
    pid_t child_; // the program, or the session leader above a background job
    int terminal_;
};

// Every member has a default, so that a call names only what it sets (a designated initializer
// omitting a member without one is a warning for GCC).
struct ProgramCall {
    std::filesystem::path program{};
    std::vector<std::string> arguments{}; // after the program's own name
    std::filesystem::path directory{};    // where it runs; empty: where the test runs
    // Entries "NAME=value" set over the test's own environment, or with clean_environment the
    // whole environment; the sanitizers' options of the test are passed on either way.
    std::vector<std::string> environment{};
    bool clean_environment = false;
    std::optional<std::string> input{}; // standard input; none: /dev/null
    // Standard input on a pseudo-terminal instead (output and error still captured).
    ProgramTerminal terminal = ProgramTerminal::None;
    bool ignore_hang_up = false; // it starts with SIGHUP ignored, as under a non-interactive parent
    // Standard output into a pipe, read as it comes, where a file takes it otherwise.
    bool output_to_pipe = false;
    // Past it the program is killed and the run says so.
    std::chrono::milliseconds time_limit = std::chrono::minutes(5);
    // Called once the program has started, before the run waits for its end (a pipe is not read
    // meanwhile).
    std::function<void(RunningProgram&)> while_running{};
};

struct ProgramRun {
    int exit_status = -1; // -1 when a signal ended the program
    int signal = 0;       // the signal that ended it, or 0
    int stopped_by = 0;   // a background job's stop signal (it was then killed), or 0
    bool timed_out = false;
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration took{};
};

// Runs the program to its end. Its output (unless piped) and error go to files, so that neither
// can stall it whatever it writes; throws std::runtime_error when it cannot be started.
ProgramRun RunProgram(const ProgramCall& call);
