// bench/shell/shell_bench.cpp: "DIR *.ZIP > ZEBL" in a directory of 300 archives, run through
// RunCommand and jukebox-shell, timed against sh -c 'ls *.zip > out' in the same directory, both
// in every round in a random order. Prints the median of each with its quartiles and the ratio
// of the medians (goal: at most 3).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "console/console.h"
#include "host/command_runner.h"
#include "host/posix_process_runner.h"
#include "system/exit_cleanup.h"
#include "tests/support/files.h"
#include "tests/support/work_area.h"

namespace fs = std::filesystem;

namespace {

// Fills a scratch directory with archives, changes into it and hands PairedRounds two callables:
// one runs the command line through a CommandRunner, the other starts sh on the same
// PosixProcessRunner. Each returns its milliseconds, and a negative value ends the whole
// measurement. Both write to relative names, so the directory change must come before the runs and
// be undone only after ZEBL has been read.
constexpr int Archives = 300;
// With 30 samples SpreadOf takes sorted index 15 as the median and indexes 7 and 22 as the
// quartiles.
constexpr int Rounds = 30;

class NoDisplay : public Display {
public:
    void Show(const ScreenModel&, CursorState) override {}
};

class NoKeys : public Keyboard {
public:
    std::optional<std::string> PollKey() override { return std::nullopt; }
    void WaitUntilReady() override {}
};

// Copies the environment without its COMSPEC entry, so a value inherited from the caller reaches
// neither the runner nor sh. The equals sign is part of the prefix, so a longer name such as
// COMSPEC2=x is kept.
std::vector<std::string> EnvironmentWithoutInterpreter()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("COMSPEC=")) entries.emplace_back(*entry);
    }
    return entries;
}

} // namespace

int main()
{
    if (!ProgramsBuilt("shell_bench", {"jukebox-shell"})) return 1;
    const fs::path shell = ProgramPath("jukebox-shell");
    const WorkArea scratch;
    const fs::path& area = scratch.Path();
    for (int number = 1; number <= Archives; ++number) {
        char name[64];
        // Number 7 gives "archive of songs 007.zip" with 107 bytes of filler; the runs only list
        // the names, so the content need not be a real archive.
        std::snprintf(name, sizeof name, "archive of songs %03d.zip", number);
        std::ofstream(area / name) << std::string(100 + number, 'z');
    }
    const fs::path before = fs::current_path();
    fs::current_path(area);

    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    PosixProcessRunner processes(false, ProcessExitCleanup());
    const std::vector<std::string> environment = EnvironmentWithoutInterpreter();
    CommandRunner runner(processes, console, environment, shell.string());

    const auto samples =
        PairedRounds(Rounds, {[&] {
                                  const auto start = BenchClock::now();
                                  runner.RunCommand("DIR *.ZIP > ZEBL");
                                  return Milliseconds(BenchClock::now() - start).count();
                              },
                              [&] {
                                  const auto start = BenchClock::now();
                                  StartResult started = processes.Start(
                                      {"/bin/sh", {"-c", "ls *.zip > out"}, environment});
                                  // The negative sample makes PairedRounds stop and return an
                                  // empty list.
                                  if (!started.child) return -1.0;
                                  // Output is drained before the wait, and both fall inside the
                                  // timed span.
                                  while (started.child->ReadOutput()) {
                                  }
                                  started.child->Wait();
                                  return Milliseconds(BenchClock::now() - start).count();
                              }});
    const auto listed = std::ranges::count(ReadWholeFile("ZEBL"), '\n');

    fs::current_path(before);
    // Only the sh callable can give a negative sample, since a steady clock never runs backwards;
    // hence the wording of the note.
    if (samples.empty()) {
        PrintNote("a run of sh failed");
        return 1;
    }
    const Spread ours = SpreadOf(samples[0]);
    const Spread sh = SpreadOf(samples[1]);
    const std::string what = "DIR *.ZIP > ZEBL, " + std::to_string(Archives) + " archives (" +
                             std::to_string(listed) + " lines), " + std::to_string(Rounds) +
                             " rounds";
    const std::string peer = "sh -c 'ls *.zip > out'";
    PrintFigure(what + ": RunCommand + jukebox-shell", ours.median, UnitWithSpread(ours, "ms"), "",
                peer + " " + SpreadText(sh, "ms"));
    const Spread ratio = RatioSpread(samples[0], samples[1]);
    // The value divides the two medians, while the quartiles beside it come from the ratios of
    // single rounds. Medians of 6 ms and 2 ms print 3.000, which just meets the goal.
    PrintFigure(what + ": ratio of the medians", ours.median / sh.median, RoundByRoundText(ratio),
                "<= 3", peer);
    // Only jukebox-shell carries the sanitizers' cost in such a build, sh and ls do not.
    if (SanitizedBuild()) PrintNote("a sanitized build: the ratio overstates the shell's cost");
    return 0;
}
