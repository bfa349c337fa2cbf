// bench/zip/zip_bench.cpp: pkunzip and Debian's unzip side by side in one run: listing and
// extracting one member of archives of 300, 3,000 and 30,000 members (`pkunzip -vn` against
// `unzip -v`, the listing of the same columns, and `pkunzip SONGS MEMBER` against `unzip -o`),
// each archive alone in its folder; goals: at most 1.0 times unzip's wall time and 2 times its
// peak memory. Each run is started through peak_run, which tells its time and its peak resident
// memory. Every round runs both programs in a random order; each figure is the median with its
// quartiles, and the ratio is that of the medians, with the spread of the ratios round by round.
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 40;

// A song-like member: runs of a few byte values, as an OPL event stream has, of the size given.
std::string MemberBytes(int number, std::size_t size)
{
    std::string bytes;
    unsigned state = 12345u + static_cast<unsigned>(number);
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes.append(1 + (state >> 28), static_cast<char>(0x90 + ((state >> 16) & 0x0f)));
    }
    return bytes;
}

std::string MemberName(int number, int count)
{
    char name[16];
    std::snprintf(name, sizeof name,
                  count > 9999  ? "S%05d.CMF"
                  : count > 999 ? "S%04d.CMF"
                                : "S%03d.CMF",
                  number);
    return name;
}

// Members of 20 KB; of 2 KB in the archive of 30,000, which would otherwise take 600 MB to write.
bool WriteArchive(const fs::path& path, int count)
{
    const std::size_t member_size = count > 9999 ? 2000 : 20000;
    int error_code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (archive == nullptr) return false;
    std::vector<std::string> members;
    members.reserve(static_cast<std::size_t>(count));
    for (int number = 1; number <= count; ++number) {
        members.push_back(MemberBytes(number, member_size));
        zip_source_t* source =
            zip_source_buffer(archive, members.back().data(), members.back().size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, MemberName(number, count).c_str(), source, 0) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

struct Pair {
    std::string what;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    std::string peer;
    std::string extracted; // the file a run makes, removed after each; empty for a listing
};

// A run's wall time in ms and its peak resident memory in KB, as peak_run tells them; negative
// when the run failed. The extracted file goes before the next run.
struct Cost {
    double milliseconds = -1;
    double peak_kilobytes = -1;
};
Cost MeasuredRun(const fs::path& directory, const std::vector<std::string>& command,
                 const std::string& extracted)
{
    std::vector<std::string> arguments{directory.string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const ProgramRun run = RunProgram({.program = PEAK_RUN_PATH, .arguments = arguments});
    if (!extracted.empty()) fs::remove(directory / extracted);
    Cost cost;
    std::istringstream figures(run.out);
    if (run.exit_status != 0 || !(figures >> cost.milliseconds >> cost.peak_kilobytes)) return {};
    return cost;
}

void PrintComparison(const std::string& what, const std::string& peer, const std::string& unit,
                     const std::vector<double>& ours, const std::vector<double>& theirs,
                     double goal)
{
    const Spread our_spread = SpreadOf(ours);
    const Spread their_spread = SpreadOf(theirs);
    PrintFigure(what + ": pkunzip", our_spread.median, UnitWithSpread(our_spread, unit), "",
                peer + " " + SpreadText(their_spread, unit));
    char goal_text[32];
    std::snprintf(goal_text, sizeof goal_text, "<= %g", goal);
    PrintFigure(what + ": ratio of the medians to " + peer, our_spread.median / their_spread.median,
                RoundByRoundText(RatioSpread(ours, theirs)), goal_text, peer);
}

void MeasurePair(const fs::path& directory, const Pair& pair)
{
    std::vector<double> our_peaks, their_peaks;
    const auto contender = [&](const std::vector<std::string>& command,
                               std::vector<double>& peaks) {
        return [&] {
            const Cost cost = MeasuredRun(directory, command, pair.extracted);
            peaks.push_back(cost.peak_kilobytes / 1024);
            return cost.milliseconds;
        };
    };
    const auto samples = PairedRounds(
        Rounds, {contender(pair.ours, our_peaks), contender(pair.theirs, their_peaks)});
    if (samples.empty()) {
        PrintNote(pair.what + ": a run failed");
        return;
    }
    PrintComparison(pair.what, pair.peer, "ms", samples[0], samples[1], 1.0);
    PrintComparison(pair.what + ", peak memory", pair.peer, "MB", our_peaks, their_peaks, 2.0);
}

} // namespace

int main()
{
    const std::string unzip = UNZIP_PATH;
    if (unzip.empty() || access(unzip.c_str(), X_OK) != 0) {
        std::printf("zip_bench: Debian's unzip is not installed; nothing to compare with\n");
        return 0;
    }
#ifdef JUKEBOX_BENCH_SANITIZED
    PrintNote("pkunzip is built with sanitizers; these figures say little");
#endif
    for (const int count : {300, 3000, 30000}) {
        const WorkArea area;
        if (!WriteArchive(area.Path() / "SONGS.ZIP", count)) {
            std::fprintf(stderr, "zip_bench: cannot write the archive\n");
            return 1;
        }
        const std::string member = MemberName(count / 2, count);
        const std::string of = std::to_string(count);
        MeasurePair(area.Path(), {"list " + of + " members",
                                  {PKUNZIP_PATH, "-vn", "SONGS"},
                                  {unzip, "-v", "SONGS.ZIP"},
                                  "unzip -v",
                                  {}});
        MeasurePair(area.Path(), {"extract 1 of " + of,
                                  {PKUNZIP_PATH, "SONGS", member},
                                  {unzip, "-o", "-q", "SONGS.ZIP", member},
                                  "unzip",
                                  member});
    }
    return 0;
}
