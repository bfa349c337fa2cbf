// tests/kill_sweep/kill_sweep.cpp: kill points run through kill-at-call, each in a scratch
// music directory and state directory of its own, so that several run at once.
#include "tests/kill_sweep/kill_sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/cmf_writer.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

// Pick the archive, mark both songs, start. The second run begins with a key for the screen that
// tells what it removed; without that screen the archive picker passes the key over.
constexpr std::string_view FirstRunKeys = "\r\rP\r\x1b";
constexpr std::string_view SecondRunKeys = "x\r\rP\r\x1b";

std::filesystem::path Tracer()
{
    // The tracer sits beside the programs' directory, not in it: a BinDir() of build/bin gives
    // build/tests/kill-at-call.
    return BinDir().parent_path() / "tests" / "kill-at-call";
}

// A music directory as the user has it: an archive of two short songs and a file of their own.
void MakeMusicDirectory(const WorkArea& area)
{
    WriteZip(area.Path() / "SONGS.ZIP",
             {{"ONE.CMF", MakeTestSong(150ms)}, {"TWO.CMF", MakeTestSong(150ms)}});
    // Try compares this file byte for byte after the second run, along with the archive.
    area.Write("notes.txt", "the user's own notes\n");
}

struct TracedRun {
    ProgramRun run;
    std::vector<std::string> log;
};

// The music area is the run's working directory and the state area reaches it through
// XDG_STATE_HOME. Both belong to the caller, so a second call with the same two areas starts from
// whatever the first one left behind.
TracedRun RunTraced(const WorkArea& music, const WorkArea& state, std::string_view keys,
                    const std::vector<std::string>& tracer_options)
{
    // The log gets a directory of its own: in the music area, Try would report it as a leftover. A
    // fresh one for each run also matters because the tracer opens its log for appending.
    const WorkArea scratch;
    const std::string log_path = (scratch.Path() / "log").string();
    std::vector<std::string> arguments = tracer_options;
    // The tracer reads its options up to "--", so the caller's go in front. Its limit of 60
    // seconds is below the 90 given to RunProgram, which leaves it time to kill what it traces and
    // write "timed-out" itself.
    arguments.insert(arguments.end(), {"--log", log_path, "--time-limit", "60", "--",
                                       (BinDir() / "jukebox").string()});
    TracedRun traced;
    traced.run = RunProgram({.program = Tracer(),
                             .arguments = arguments,
                             .directory = music.Path(),
                             // No leak check: the sanitizer's cannot work under a tracer.
                             .environment = {"ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy",
                                             "XDG_STATE_HOME=" + state.Path().string()},
                             .input = std::string(keys),
                             .time_limit = 90s});
    std::istringstream lines(std::filesystem::exists(log_path) ? ReadWholeFile(log_path) : "");
    for (std::string line; std::getline(lines, line);)
        traced.log.push_back(line);
    return traced;
}

// Whole lines are compared, so "ended playcmf 0" does not count "ended playcmf signal 9".
std::size_t CountLines(const std::vector<std::string>& log, std::string_view line)
{
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

std::vector<std::string> RecordsIn(const WorkArea& state)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a state directory that has no jukebox folder gives an empty list
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(state.Path() / "jukebox", error))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

const std::vector<std::string>& KillSweep::Programs()
{
    static const std::vector<std::string> programs = {"jukebox", "jukebox-shell", "pkunzip",
                                                      "playcmf"};
    return programs;
}

std::map<std::string, std::vector<std::string>> KillSweep::ListCalls() const
{
    const WorkArea music, state;
    MakeMusicDirectory(music);
    const TracedRun traced = RunTraced(music, state, FirstRunKeys, {"--list"});
    std::map<std::string, std::vector<std::string>> calls;
    for (const std::string& line : traced.log) {
        std::istringstream words(line);
        std::string kind, program, name;
        unsigned long count = 0;
        // The kind has to be tested as well as the parse: the closing "calls jukebox 812 1" also
        // reads as two words, a number and a name. The count itself is dropped, because the tracer
        // numbers each program's calls from 1 in log order, so the name at index i belongs to call
        // i + 1.
        if (words >> kind >> program >> count >> name && kind == "call" &&
            std::find(Programs().begin(), Programs().end(), program) != Programs().end()) {
            calls[program].push_back(name);
        }
    }
    return calls;
}

std::vector<KillPoint> EveryKillPoint(const std::map<std::string, std::vector<std::string>>& calls)
{
    std::vector<KillPoint> points;
    for (const auto& [program, names] : calls)
        for (unsigned long call = 1; call <= names.size(); ++call)
            points.push_back({program, call});
    return points;
}

std::vector<KillPoint>
SampleKillPoints(const std::map<std::string, std::vector<std::string>>& calls, unsigned spread)
{
    // These are names as the tracer logs them, so an open is picked only with its ":create" suffix
    // and a plain "openat" is passed over.
    static const std::vector<std::string> file_calls = {
        "open:create", "openat:create", "link",     "linkat",   "rename",  "renameat",
        "renameat2",   "unlink",        "unlinkat", "sendmsg",  "recvmsg", "pwrite64",
        "ftruncate",   "mkdir",         "mkdirat",  "symlinkat"};
    std::vector<KillPoint> points;
    for (const auto& [program, names] : calls) {
        std::vector<unsigned long> chosen;
        for (unsigned long at = 0; at < names.size(); ++at) {
            if (std::find(file_calls.begin(), file_calls.end(), names[at]) == file_calls.end())
                continue;
            chosen.push_back(at + 1);
            // A kill comes before its call does anything, so only a kill at the following call
            // shows the state just after this one took effect. The last call has no follower: with
            // 10 names, index 9 adds call 10 but not 11.
            if (at + 2 <= names.size()) chosen.push_back(at + 2);
        }
        // With a spread of 4, 100 calls give 20, 40, 60 and 80. With 3 calls the division gives 0,
        // 1, 1 and 2, and the 0 is raised to 1 because the tracer refuses a count of 0.
        for (unsigned step = 1; step <= spread; ++step)
            chosen.push_back(std::max<unsigned long>(1, names.size() * step / (spread + 1)));
        // Neighbouring file calls and the spaced ones can pick the same number twice, and unique
        // drops only adjacent duplicates, so the sort comes first.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        for (const unsigned long call : chosen)
            points.push_back({program, call});
    }
    return points;
}

KillOutcome KillSweep::Try(const KillPoint& point) const
{
    KillOutcome outcome;
    outcome.point = point;
    const WorkArea music, state;
    MakeMusicDirectory(music);
    // The snapshot is taken before the first run, since it is what the directory must look like
    // after the second.
    const auto before = music.Contents();

    const TracedRun first = RunTraced(music, state, FirstRunKeys,
                                      {"--kill", point.program + ":" + std::to_string(point.call)});
    for (const std::string& line : first.log) {
        std::istringstream words(line);
        std::string kind, program;
        unsigned long call = 0;
        // A "not-reached" line parses just as well, so the kind decides. The call's name is the
        // fourth word, as in "killed pkunzip 57 openat:create".
        if (words >> kind >> program >> call && kind == "killed") {
            outcome.reached = true;
            words >> outcome.call_name;
        }
    }
    std::vector<std::string> trouble;
    // Failing to play is no trouble in the first run, since the kill may well prevent it.
    if (CountLines(first.log, "timed-out") > 0) trouble.push_back("the first run hung");

    const TracedRun second = RunTraced(music, state, SecondRunKeys, {});
    if (CountLines(second.log, "timed-out") > 0 || second.run.timed_out)
        trouble.push_back("the second run hung");
    // Each of the two songs must give one playcmf that ends with status 0, and the jukebox itself
    // must end the same way once.
    if (CountLines(second.log, "ended playcmf 0") != 2 ||
        CountLines(second.log, "ended jukebox 0") != 1)
        trouble.push_back("the second run did not play both songs");
    const auto after = music.Contents();
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        if (found == after.end() || found->second != bytes) outcome.user_file_lost = true;
    }
    if (outcome.user_file_lost) trouble.push_back("a file of the user's is gone or changed");
    for (const auto& [name, bytes] : after)
        if (before.count(name) == 0) trouble.push_back(name + " is left");
    for (const std::string& record : RecordsIn(state))
        trouble.push_back("the state directory keeps " + record);

    // Recovery does not depend on the kill having happened: a point that was not reached is judged
    // by the same checks, which is why reached is kept apart.
    outcome.recovered = trouble.empty();
    for (const std::string& what : trouble)
        outcome.trouble += (outcome.trouble.empty() ? "" : "; ") + what;
    return outcome;
}

SweepTally KillSweep::TryAll(const std::vector<KillPoint>& points, unsigned jobs,
                             const std::function<void(const KillOutcome&)>& progress) const
{
    SweepTally tally;
    std::mutex guard;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to one worker. With 3 points the workers share out
        // 0, 1 and 2, and any later number ends its loop.
        for (std::size_t at; (at = next++) < points.size();) {
            const KillOutcome outcome = Try(points[at]);
            // The lock is taken only after Try, so the runs overlap while the tally and progress
            // are handled one outcome at a time. Failures therefore stand in order of completion,
            // and a slow progress function holds up the other workers.
            const std::lock_guard lock(guard);
            ++tally.tried;
            tally.reached += outcome.reached ? 1 : 0;
            tally.user_files_lost += outcome.user_file_lost ? 1 : 0;
            if (!outcome.recovered) {
                ++tally.stuck;
                tally.failures.push_back(outcome);
            }
            if (progress) progress(outcome);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned job = 0; job < std::max(1u, jobs); ++job)
        workers.emplace_back(work);
    // The workers use this function's locals by reference, so all must be joined before the tally
    // is returned.
    for (std::thread& worker : workers)
        worker.join();
    return tally;
}

unsigned SweepJobs()
{
    for (const char* variable : {"JUKEBOX_SWEEP_JOBS", "OMP_NUM_THREADS"}) {
        const char* jobs = std::getenv(variable);
        const long value = jobs != nullptr ? std::strtol(jobs, nullptr, 10) : 0;
        // A variable that is unset, not a number, zero or negative falls through to the next. A
        // list such as "4,2" counts as 4, since strtol stops at the comma.
        if (value > 0) return static_cast<unsigned>(value);
    }
    // hardware_concurrency may return 0 when the number is unknown, and a single core halves to 0,
    // so the result is held to at least 1.
    return std::max(1u, std::thread::hardware_concurrency() / 2);
}

std::string Describe(const KillOutcome& outcome)
{
    std::string line = outcome.point.program + " " + std::to_string(outcome.point.call);
    line += outcome.reached ? " (" + outcome.call_name + ")" : " (not reached)";
    if (!outcome.trouble.empty()) line += ": " + outcome.trouble;
    return line;
}
