// bench/support/bench_figures.h: what the jukebox's benchmarks share: the figure lines bench/run
// collects, medians, a process's CPU time and resident memory, timed program runs, and waiting
// on a pseudo-terminal's screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

using BenchClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// One line "FIGURE|name|value|unit|goal|peer" for bench/run's table; goal and peer may be empty.
// The goal is a comparison with a number in the figure's unit ("< 50").
void PrintFigure(const std::string& name, double value, const std::string& unit,
                 const std::string& goal = {}, const std::string& peer = {});
// A line of explanation beside the figures, kept out of the table.
void PrintNote(const std::string& text);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);
// The wall time in milliseconds of each of `rounds` runs of the action, in order.
std::vector<double> TimedRounds(int rounds, const std::function<void()>& action);

// User plus system time the process has used so far, in seconds; negative when it is gone.
double CpuSeconds(pid_t pid);
// The process's resident set (VmRSS) in kilobytes; negative when it is gone.
long ResidentKilobytes(pid_t pid);

// Runs the program in the directory with standard input, output and error on /dev/null and
// gives its wall time, or a negative time when it cannot be started or does not exit with 0.
Milliseconds TimedRun(const std::filesystem::path& directory,
                      const std::vector<std::string>& command);

// Reads the session's output until the screen passes the test or the time is up.
bool WaitForScreen(PtySession& session, const std::function<bool(const TerminalEmulator&)>& test,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Reads output until none has come for `quiet` (at most `timeout` in all).
void WaitUntilQuiet(PtySession& session,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The text at a row and column of the top left 80x25 and whether it carries the attribute.
bool ShowsAt(const TerminalEmulator& screen, int row, int column, const std::string& text,
             int attribute = -1);

// The environment for a jukebox under measurement: the dummy sound driver when the machine
// has no sound device and SDL_AUDIODRIVER is not set.
std::vector<std::string> BenchEnvironment();

// A program of the build under measurement: in JUKEBOX_BIN_DIR when that is set, else in the
// bin/ folder of the build that made the benchmark.
std::filesystem::path ProgramPath(const std::string& name);
// Whether the build has made each program (at ProgramPath). The first it has not made is named
// on stderr, "BENCH: PATH is not built", and the benchmark should then end with status 1.
bool ProgramsBuilt(const char* bench, std::initializer_list<const char*> programs);

// True when the programs were built with the sanitizers, whose figures overstate time and memory.
bool SanitizedBuild();

// Starts PROGRAM ARGUMENTS... in DIRECTORY on SDL's disk driver, which writes each buffer the
// device is given to DISK_FILE: paced, at the pace of a real device, else as fast as the player
// fills them. Its standard streams go to /dev/null.
pid_t StartOnDiskDriver(const std::filesystem::path& program,
                        const std::filesystem::path& directory,
                        const std::vector<std::string>& arguments, const std::string& disk_file,
                        bool pace);

// Milliseconds from START until DISK_FILE holds a sample that is not silence (the paused device
// is given silence before the first callback), looking every POLL; -1 when 5 s pass first.
double MillisecondsUntilSound(const std::string& disk_file, BenchClock::time_point start,
                              std::chrono::microseconds poll);
