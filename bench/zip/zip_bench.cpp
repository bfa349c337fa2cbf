// bench/zip/zip_bench.cpp: pkunzip and Debian's unzip side by side in one run: listing and
// extracting one member of an archive of 300 members (`pkunzip -vn` against `unzip -l`, goal
// 1.5 times) and of an archive of 3,000 (against `unzip -v` and `unzip -o`, goal 1.2 times), each
// archive alone in its folder. Every round runs both programs in a random order; each figure is
// the median with its quartiles, and the ratio is that of the medians.
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "bench/support/paired_rounds.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 40;

// A song-like member: runs of a few byte values, as an OPL event stream has, about 20 KB.
std::string MemberBytes(int number)
{
    std::string bytes;
    unsigned state = 12345u + static_cast<unsigned>(number);
    while (bytes.size() < 20000) {
        state = state * 1103515245u + 12345u;
        bytes.append(1 + (state >> 28), static_cast<char>(0x90 + ((state >> 16) & 0x0f)));
    }
    return bytes;
}

std::string MemberName(int number, int count)
{
    char name[16];
    std::snprintf(name, sizeof name, count > 999 ? "S%04d.CMF" : "S%03d.CMF", number);
    return name;
}

bool WriteArchive(const fs::path& path, int count)
{
    int error_code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (archive == nullptr) return false;
    std::vector<std::string> members;
    members.reserve(static_cast<std::size_t>(count));
    for (int number = 1; number <= count; ++number) {
        members.push_back(MemberBytes(number));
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
    double goal;
    std::string extracted; // the file a run makes, removed after each; empty for a listing
};

// A run's wall time in ms; the extracted file goes before the next run.
double TimedAndCleared(const fs::path& directory, const std::vector<std::string>& command,
                       const std::string& extracted)
{
    const double took = TimedRun(directory, command).count();
    if (!extracted.empty()) fs::remove(directory / extracted);
    return took;
}

void MeasurePair(const fs::path& directory, const Pair& pair)
{
    const auto samples = PairedRounds(
        Rounds, {[&] { return TimedAndCleared(directory, pair.ours, pair.extracted); },
                 [&] { return TimedAndCleared(directory, pair.theirs, pair.extracted); }});
    if (samples.empty()) {
        PrintNote(pair.what + ": a run failed");
        return;
    }
    const Spread ours = SpreadOf(samples[0]);
    const Spread theirs = SpreadOf(samples[1]);
    PrintFigure(pair.what + ": pkunzip", ours.median, UnitWithSpread(ours, "ms"), "",
                pair.peer + " " + SpreadText(theirs, "ms"));
    const Spread ratio = RatioSpread(samples[0], samples[1]);
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %g", pair.goal);
    PrintFigure(pair.what + ": ratio of the medians to " + pair.peer, ours.median / theirs.median,
                RoundByRoundText(ratio), goal, pair.peer);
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
    for (const int count : {300, 3000}) {
        const WorkArea area;
        if (!WriteArchive(area.Path() / "SONGS.ZIP", count)) {
            std::fprintf(stderr, "zip_bench: cannot write the archive\n");
            return 1;
        }
        const std::string member = MemberName(count / 2, count);
        const std::string of = std::to_string(count);
        const double goal = count == 300 ? 1.5 : 1.2;
        const std::string lister = count == 300 ? "-l" : "-v";
        MeasurePair(area.Path(), {"list " + of + " members",
                                  {PKUNZIP_PATH, "-vn", "SONGS"},
                                  {unzip, lister, "SONGS.ZIP"},
                                  "unzip " + lister,
                                  goal,
                                  {}});
        MeasurePair(area.Path(), {"extract 1 of " + of,
                                  {PKUNZIP_PATH, "SONGS", member},
                                  {unzip, "-o", "-q", "SONGS.ZIP", member},
                                  "unzip",
                                  goal,
                                  member});
    }
    return 0;
}
