// bench/name_grid/name_grid_bench.cpp: what showing the list screen costs: the bytes the terminal
// is sent for the picture and a full grid of 128 names, and the CPU time DrawGrid takes.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "console/terminal.h"
#include "console/terminal_view.h"
#include "tests/support/files.h"
#include "tests/support/jukebox_rig.h"

namespace {

// A terminal of 80x25 that only counts what it is sent.
class CountingTerminal final : public Terminal {
public:
    void Write(std::string_view bytes) override { written += bytes.size(); }
    std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds) override { return {}; }
    WindowSize Size() const override { return {}; }
    bool TakeResize() override { return false; }
    std::size_t written = 0;
};

// For the share of the time that is not the terminal view's.
class NoDisplay final : public Display {
public:
    void Show(const ScreenModel&, CursorState) override {}
};

class NoKeys final : public Keyboard {
public:
    std::optional<std::string> PollKey() override { return std::nullopt; }
    void WaitUntilReady() override { throw InputExhausted{}; }
};

double CpuMillisecondsSince(std::clock_t start)
{
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

struct Figures {
    std::size_t first_paint = 0;
    std::size_t scroll_paint = 0;
    double cpu_ms = 0;
};

// A jukebox with 300 names on the given display: the bytes of its first list screen and of a
// repaint after a scroll, and the CPU time of one DrawGrid.
Figures Measure(Display& display, const std::string& picture,
                const std::function<std::size_t()>& bytes_sent)
{
    NoKeys keys;
    JukeboxOn rig(display, keys);
    rig.files.Add("TRUVONE1.PIC", picture);
    Jukebox& jukebox = rig.jukebox;
    for (Integer row = 1; row <= 300; ++row) {
        char name[16];
        std::snprintf(name, sizeof name, "SONG%03d ", row);
        jukebox.EntryTable.SetName(row, name);
        if (row % 7 == 0) jukebox.EntryTable.SetMark(row, "X");
    }
    jukebox.ListEnd = 300;
    jukebox.ViewStart = 1;

    Figures figures;
    std::size_t before = bytes_sent();
    jukebox.DrawGrid();
    figures.first_paint = bytes_sent() - before;

    before = bytes_sent();
    jukebox.ViewStart = 17;
    jukebox.DrawGrid();
    figures.scroll_paint = bytes_sent() - before;

    constexpr int Rounds = 2000;
    const std::clock_t start = std::clock();
    for (int round = 0; round < Rounds; ++round) {
        jukebox.ViewStart = static_cast<Integer>(1 + 16 * (round % 2));
        jukebox.DrawGrid();
    }
    figures.cpu_ms = CpuMillisecondsSince(start) / Rounds;
    return figures;
}

} // namespace

int main()
{
    if (!std::filesystem::is_regular_file(JUKEBOX_PICTURE)) {
        std::fprintf(stderr, "name_grid_bench: %s is missing\n", JUKEBOX_PICTURE);
        return 1;
    }
    const std::string picture = ReadWholeFile(JUKEBOX_PICTURE);

    for (const ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::Direct}) {
        CountingTerminal terminal;
        TerminalView view(terminal, AnsiTerminalCodes(depth));
        const Figures figures = Measure(view, picture, [&] { return terminal.written; });
        std::printf("name grid, %s colours: first list screen %zu bytes (goal <= 12288), "
                    "repaint after a scroll %zu bytes, DrawGrid %.3f ms CPU (goal < 2)\n",
                    depth == ColourDepth::Direct ? "direct" : "16", figures.first_paint,
                    figures.scroll_paint, figures.cpu_ms);
    }
    NoDisplay nothing;
    const Figures alone = Measure(nothing, picture, [] { return std::size_t{0}; });
    std::printf("name grid without a terminal view: DrawGrid %.3f ms CPU\n", alone.cpu_ms);
    return 0;
}
