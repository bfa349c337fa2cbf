// tests/kill_sweep/kill_sweep.h: a whole run of the jukebox (an archive picked, two songs marked,
// played and erased) with one program killed outright at one of its system calls by
// kill-at-call, then a second run in the same directory with the same state, which must play
// both songs and leave the directory byte for byte as it was before the first.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct KillPoint {
    std::string program; // jukebox, jukebox-shell, pkunzip or playcmf
    unsigned long call = 0;
};

struct KillOutcome {
    KillPoint point;
    bool reached = false;  // the program was killed at that call
    std::string call_name; // of the call it was killed at
    bool recovered = false;
    bool user_file_lost = false; // a file that was there before the first run is gone or changed
    std::string trouble;         // what went wrong, when anything did
};

// What the kill points of a sweep add up to.
struct SweepTally {
    std::size_t tried = 0, reached = 0, stuck = 0, user_files_lost = 0;
    std::vector<KillOutcome> failures;
};

class KillSweep {
public:
    // The four programs of a run: the jukebox and its three companions.
    static const std::vector<std::string>& Programs();

    // The system calls each program makes in one whole run, in order, by name: from a run that
    // is only traced.
    std::map<std::string, std::vector<std::string>> ListCalls() const;

    // One kill point and the second run after it.
    KillOutcome Try(const KillPoint& point) const;

    // Every point, jobs at a time; progress is told each outcome as it comes.
    SweepTally TryAll(const std::vector<KillPoint>& points, unsigned jobs,
                      const std::function<void(const KillOutcome&)>& progress = {}) const;
};

// Every kill point of the programs' calls, in order.
std::vector<KillPoint> EveryKillPoint(const std::map<std::string, std::vector<std::string>>& calls);

// A sample: for each program the calls that make, name, link, rename, remove, send or write a
// file, the call after each, and `spread` more evenly spaced over the run.
std::vector<KillPoint>
SampleKillPoints(const std::map<std::string, std::vector<std::string>>& calls, unsigned spread);

// How many kill points to try at once: JUKEBOX_SWEEP_JOBS, else OMP_NUM_THREADS, else half the
// cores.
unsigned SweepJobs();

// One line for a kill point, to run it again by itself:
// "jukebox-shell 57 (openat): second run did not play".
std::string Describe(const KillOutcome& outcome);
