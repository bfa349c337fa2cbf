// tests/support/program_run.h: a program run as a child process, the way the tests run the
// built programs: its arguments, working directory, environment and standard input chosen, its
// output and error captured whole, its exit status, and a time limit.
//
//     const ProgramRun run = RunProgram({.program = BinDir() / "pkunzip",
//                                        .arguments = {"-vn", "SONGS"},
//                                        .directory = area.Path()});
//     EXPECT_EQ(run.exit_status, 0) << run.err;
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    // Past it the program is killed and the run says so.
    std::chrono::milliseconds time_limit = std::chrono::minutes(5);
};

struct ProgramRun {
    int exit_status = -1; // -1 when a signal ended the program
    int signal = 0;       // the signal that ended it, or 0
    bool timed_out = false;
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration took{};
};

// Runs the program to its end. Its output and error go to files, so that neither can stall it
// whatever it writes; throws std::runtime_error when it cannot be started.
ProgramRun RunProgram(const ProgramCall& call);
