// bench/zip/zip_bench.cpp: pkunzip and Debian's unzip side by side in one run, on one archive of
// 300 members: `pkunzip -vn` against `unzip -l`, and extracting one member against `unzip -o`.
// Prints the median wall time of each and their ratio (goal: pkunzip at most 1.5 times unzip).
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_figures.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

constexpr int MemberCount = 300;
constexpr int Rounds = 60;
constexpr double Goal = 1.5;
constexpr const char* ExtractedMember = "S150.CMF";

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

bool WriteArchive(const fs::path& path)
{
    int error_code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (archive == nullptr) return false;
    std::vector<std::string> members;
    members.reserve(MemberCount);
    for (int number = 1; number <= MemberCount; ++number) {
        members.push_back(MemberBytes(number));
        char name[16];
        std::snprintf(name, sizeof name, "S%03d.CMF", number);
        zip_source_t* source =
            zip_source_buffer(archive, members.back().data(), members.back().size(), 0);
        if (source == nullptr || zip_file_add(archive, name, source, 0) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// The wall time in ms of the program run in the directory; a failed run ends the benchmark.
double TimedOrExit(const fs::path& directory, const std::vector<std::string>& command)
{
    const Milliseconds took = TimedRun(directory, command);
    if (took.count() < 0) {
        std::fprintf(stderr, "zip_bench: %s failed\n", command.front().c_str());
        std::exit(1);
    }
    return took.count();
}

struct Pair {
    const char* what;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    bool removes_member; // the extracted file goes before the next run
};

} // namespace

int main()
{
    const std::string unzip = UNZIP_PATH;
    if (unzip.empty() || access(unzip.c_str(), X_OK) != 0) {
        std::printf("zip_bench: Debian's unzip is not installed; nothing to compare with\n");
        return 0;
    }
    const WorkArea area;
    const fs::path& directory = area.Path();
    if (!WriteArchive(directory / "SONGS.ZIP")) {
        std::fprintf(stderr, "zip_bench: cannot write the archive\n");
        return 1;
    }
#ifdef JUKEBOX_BENCH_SANITIZED
    std::printf("zip_bench: pkunzip is built with sanitizers; these figures say little\n");
#endif
    const Pair pairs[] = {
        {"list 300 members", {PKUNZIP_PATH, "-vn", "SONGS"}, {unzip, "-l", "SONGS.ZIP"}, false},
        {"extract 1 of 300",
         {PKUNZIP_PATH, "SONGS", ExtractedMember},
         {unzip, "-o", "-q", "SONGS.ZIP", ExtractedMember},
         true},
    };
    std::printf("%-18s %12s %12s %8s %6s\n", "", "pkunzip ms", "unzip ms", "ratio", "goal");
    for (const auto& pair : pairs) {
        std::vector<double> ours, theirs;
        for (int round = 0; round < Rounds; ++round) {
            ours.push_back(TimedOrExit(directory, pair.ours));
            if (pair.removes_member) fs::remove(directory / ExtractedMember);
            theirs.push_back(TimedOrExit(directory, pair.theirs));
            if (pair.removes_member) fs::remove(directory / ExtractedMember);
        }
        const double ratio = Median(ours) / Median(theirs);
        std::printf("%-18s %12.3f %12.3f %8.2f %6s %s\n", pair.what, Median(ours), Median(theirs),
                    ratio, "<=1.5", ratio <= Goal ? "met" : "MISSED");
    }
    return 0;
}
