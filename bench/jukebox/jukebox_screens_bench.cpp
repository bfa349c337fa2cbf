// bench/jukebox/jukebox_screens_bench.cpp: the real jukebox in a pseudo-terminal: the time from
// its start to the complete archive picker with 300 archives in the directory, its CPU while it
// waits there, the time from Enter on an archive of 300 songs to the complete song grid, and the
// bytes the terminal gets for one highlight move and for one scroll of the song grid.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/bench_figures.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr int ArchiveCount = 300;
constexpr int SongCount = 300;
constexpr int StartRuns = 9;
constexpr int GridRuns = 7;
constexpr auto IdleSpan = 5s;
constexpr int Highlight = 0x70, Plain = 0x07;

std::string Numbered(const char* stem, int number, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d%s", stem, number, extension);
    return name;
}

// The song grid's first screen is complete: the last of its 128 cells and the first highlight.
bool SongGridComplete(const TerminalEmulator& screen)
{
    return screen.Contains("ARROW KEYS MOVE") && ShowsAt(screen, 22, 68, "SONG128 ") &&
           ShowsAt(screen, 7, 5, "SONG001 ", Highlight);
}

void Stop(PtySession& jukebox)
{
    jukebox.Signal(SIGTERM);
    jukebox.WaitForExit(10s);
}

void MeasureArchivePicker(const std::vector<std::string>& environment)
{
    WorkArea area;
    const std::string archive = ZipBytes({{"JAZZ.CMF", MakeTestSong(1s)}});
    for (int number = 1; number <= ArchiveCount; ++number)
        area.Write(Numbered("ARCH", number, ".ZIP"), archive);

    std::vector<double> start_ms;
    std::optional<double> idle_percent;
    for (int run = 0; run < StartRuns; ++run) {
        const auto start = BenchClock::now();
        PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
        const bool shown = WaitForScreen(
            jukebox, [](const TerminalEmulator& screen) { return screen.Contains("SONG FILE"); });
        const Milliseconds took = BenchClock::now() - start;
        if (!shown) {
            PrintNote("the archive picker did not appear:\n" + jukebox.Screen().Picture());
            return;
        }
        start_ms.push_back(took.count());
        if (run == 0) {
            // The idle wait, once: a moment for the first paint to settle, then 5 s of nothing.
            std::this_thread::sleep_for(200ms);
            const double before = CpuSeconds(jukebox.Pid());
            std::this_thread::sleep_for(IdleSpan);
            const double after = CpuSeconds(jukebox.Pid());
            if (before >= 0 && after >= 0)
                idle_percent =
                    (after - before) / std::chrono::duration<double>(IdleSpan).count() * 100.0;
        }
        Stop(jukebox);
    }
    PrintFigure("start to the complete archive picker, 300 archives (median of " +
                    std::to_string(StartRuns) + ")",
                Median(start_ms), "ms", "< 50");
    if (idle_percent) {
        PrintFigure("idle CPU in the archive picker over 5 s", *idle_percent, "% of a core",
                    "< 0.5");
        const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        char note[128];
        std::snprintf(note, sizeof note,
                      "CPU time is counted in ticks of %.0f ms: one tick in 5 s is %.2f%%", tick_ms,
                      tick_ms / 5000.0 * 100.0);
        PrintNote(note);
    }
}

// Bytes the terminal gets from a key until the screen is still, or nothing when the screen does
// not show what the key should have done.
std::optional<double> BytesForKey(PtySession& jukebox, Key key,
                                  const std::function<bool(const TerminalEmulator&)>& done)
{
    WaitUntilQuiet(jukebox);
    const std::size_t before = jukebox.Output().size();
    jukebox.Press(key);
    if (!WaitForScreen(jukebox, done, 5s)) return std::nullopt;
    WaitUntilQuiet(jukebox);
    return static_cast<double>(jukebox.Output().size() - before);
}

void MeasureSongGrid(const std::vector<std::string>& environment)
{
    WorkArea area;
    std::vector<ZipEntry> songs;
    const auto song = MakeTestSong(1s);
    for (int number = 1; number <= SongCount; ++number)
        songs.emplace_back(Numbered("SONG", number, ".CMF"), song);
    WriteZip(area.Path() / "SONGS.ZIP", songs);

    std::vector<double> grid_ms;
    for (int run = 0; run < GridRuns; ++run) {
        PtySession jukebox(ProgramPath("jukebox"), area.Path(), {}, environment);
        if (!WaitForScreen(jukebox, [](const TerminalEmulator& screen) {
                return screen.Contains("SONG FILE");
            })) {
            PrintNote("the archive picker did not appear:\n" + jukebox.Screen().Picture());
            return;
        }
        WaitUntilQuiet(jukebox, 100ms);
        const auto start = BenchClock::now();
        jukebox.Press(Key::Enter);
        const bool shown = WaitForScreen(jukebox, SongGridComplete);
        const Milliseconds took = BenchClock::now() - start;
        if (!shown) {
            PrintNote("the song grid did not appear:\n" + jukebox.Screen().Picture());
            return;
        }
        grid_ms.push_back(took.count());

        if (run == 0) {
            const auto move = BytesForKey(jukebox, Key::Down, [](const TerminalEmulator& screen) {
                return ShowsAt(screen, 7, 5, "SONG001 ", Plain) &&
                       ShowsAt(screen, 8, 5, "SONG002 ", Highlight);
            });
            if (move)
                PrintFigure("terminal bytes for one highlight move in the song grid", *move,
                            "bytes");
            // Up again, across to the seventh grid column; the next move right scrolls the grid.
            jukebox.Press(Key::Up);
            for (int column = 1; column < 7; ++column)
                jukebox.Press(Key::Right);
            const auto scroll =
                BytesForKey(jukebox, Key::Right, [](const TerminalEmulator& screen) {
                    return ShowsAt(screen, 7, 5, "SONG017 ") &&
                           ShowsAt(screen, 7, 59, "SONG113 ", Highlight);
                });
            if (scroll)
                PrintFigure("terminal bytes for one scroll of the song grid", *scroll, "bytes");
            if (!move || !scroll)
                PrintNote("a key did not do what it should:\n" + jukebox.Screen().Picture());
        }
        Stop(jukebox);
    }
    PrintFigure("Enter on an archive of 300 songs to the complete song grid (median of " +
                    std::to_string(GridRuns) + ")",
                Median(grid_ms), "ms", "< 50");
}

} // namespace

int main()
{
    if (!ProgramsBuilt("jukebox_screens_bench", {"jukebox"})) return 1;
    if (SanitizedBuild()) PrintNote("a sanitized build: its times overstate the jukebox's");
    const auto environment = BenchEnvironment();
    MeasureArchivePicker(environment);
    MeasureSongGrid(environment);
    return 0;
}
