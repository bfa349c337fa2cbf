// tools/player/song_display.cpp: what playcmf shows of a song.
#include "tools/player/song_display.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/printable_text.h"
#include "system/host_files.h"
#include "tools/player/music_events.h"

using Seconds = std::chrono::duration<double>;

namespace {

// How many cells the progress bar has.
constexpr int ProgressCells = 30;

std::string ChannelList(const std::uint8_t (&in_use)[16])
{
    std::string list;
    for (int channel = 0; channel < 16; ++channel) {
        if (!in_use[channel]) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(channel + 1);
    }
    return list.empty() ? "none" : list;
}

// The columns of the terminal the file writes to, or nothing when it is none.
std::optional<int> Columns(std::FILE* out)
{
    return TerminalColumns(fileno(out));
}

} // namespace

// "2:23" for 143.3 seconds.
std::string MinutesAndSeconds(Seconds time)
{
    const auto whole = static_cast<long>(std::floor(time.count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

StatusLine::StatusLine(std::FILE* out, Seconds total)
    : out_(out), total_seconds_(total.count()), total_(MinutesAndSeconds(total))
{
}

StatusLine::~StatusLine()
{
    if (shown_ >= 0) std::fputs("\n", out_);
    std::fflush(out_);
}

const char* const PlayKeysText[2] = {
    "  Space pauses; Left and Right jump 5 s, PgUp and PgDn 30 s;",
    "  Home goes to the start; + and - set the volume.",
};

std::string ProgressText(Seconds elapsed, Seconds total, int bar_cells, const std::string& state)
{
    std::string text = "  " + MinutesAndSeconds(elapsed) + " / " + MinutesAndSeconds(total);
    if (bar_cells > 0) {
        const double done =
            total.count() > 0 ? std::clamp(elapsed.count() / total.count(), 0.0, 1.0) : 1;
        const int cells = static_cast<int>(done * bar_cells);
        text += "  [" + std::string(static_cast<std::size_t>(cells), '#') +
                std::string(static_cast<std::size_t>(bar_cells - cells), '-') + "]";
    }
    if (!state.empty()) text += "  " + state;
    return text;
}

void StatusLine::Show(Seconds elapsed, const std::string& state)
{
    const auto second = static_cast<long>(std::floor(elapsed.count()));
    const std::string times = "  " + MinutesAndSeconds(elapsed) + " / " + total_;
    const int state_cells = state.empty() ? 0 : 2 + static_cast<int>(state.size());
    // The line stays on one row of a narrow window, short of its last column, or each redraw
    // would begin a new row: the bar gets what room is left, and is left out without any.
    int bar_cells = ProgressCells;
    if (const auto columns = Columns(out_)) {
        const int room =
            *columns - 1 - static_cast<int>(times.size()) - 5 - state_cells; // "  [" "] "
        bar_cells = std::clamp(room, 0, ProgressCells);
    }
    const double done = total_seconds_ > 0 ? std::min(1.0, elapsed.count() / total_seconds_) : 1;
    const int cells = static_cast<int>(done * bar_cells);
    if (second == shown_ && cells == cells_shown_ && bar_cells == bar_cells_shown_ &&
        state == state_shown_)
        return;
    shown_ = second;
    cells_shown_ = cells;
    bar_cells_shown_ = bar_cells;
    // A shorter state than the last leaves its tail to be blanked.
    const std::size_t blanks =
        state_shown_.size() > state.size() ? state_shown_.size() - state.size() : 0;
    state_shown_ = state;
    std::string line = "\r" + times;
    if (bar_cells > 0) {
        line += "  [" + std::string(static_cast<std::size_t>(cells), '#') +
                std::string(static_cast<std::size_t>(bar_cells - cells), '-') + "] ";
    }
    if (!state.empty()) line += (bar_cells > 0 ? " " : "  ") + state;
    line += std::string(blanks, ' ');
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

std::vector<std::string> HeaderLines(const SongFile& song, const std::string& name,
                                     bool more_to_come, bool keys_read, bool all_keys)
{
    std::vector<std::string> lines;
    lines.push_back("Playing " + Printable(name) + " (" + FormatName(song.format) + ")");
    if (!song.title.empty()) lines.push_back("  Title:    " + song.title);
    if (!song.composer.empty()) lines.push_back("  Composer: " + song.composer);
    if (!song.remarks.empty()) lines.push_back("  Remarks:  " + song.remarks);
    if (keys_read) {
        if (all_keys) lines.insert(lines.end(), std::begin(PlayKeysText), std::end(PlayKeysText));
        lines.push_back(more_to_come ? "  Esc goes on with the next song; q stops them all."
                                     : "  Esc or q stops.");
    }
    return lines;
}

void ShowHeader(const SongFile& song, const std::string& name, bool more_to_come, bool keys_read,
                bool all_keys, std::FILE* out)
{
    for (const std::string& line : HeaderLines(song, name, more_to_come, keys_read, all_keys))
        std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void ShowSummary(const SongFile& song, const std::string& name, Seconds length, std::FILE* out)
{
    std::string line = "Playing " + Printable(name) + " (" + FormatName(song.format) + ", " +
                       MinutesAndSeconds(length) + ")";
    if (!song.title.empty() || !song.composer.empty()) line += ":";
    if (!song.title.empty()) line += " " + song.title;
    if (!song.title.empty() && !song.composer.empty()) line += ",";
    if (!song.composer.empty()) line += " by " + song.composer;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void ShowCutNotice(const std::string& name, const SongCheck& check, std::FILE* err)
{
    if (!check.cut_at) return;
    std::fprintf(err, "playcmf: %s is cut short at offset %s: it plays %s\n",
                 Printable(name).c_str(), HexOffset(*check.cut_at).c_str(),
                 MinutesAndSeconds(check.length).c_str());
    std::fflush(err);
}

void ShowInfo(const SongFile& song, const std::string& name, const SongCheck& check, std::FILE* out)
{
    auto text_or_none = [](const std::string& text) {
        return text.empty() ? "(none)" : text.c_str();
    };
    std::fprintf(out, "File:        %s\n", Printable(name).c_str());
    if (song.format == SongFormat::Creative) {
        const CreativeHeader& header = song.creative;
        std::fprintf(out, "Format:      %s, version %d.%d\n", FormatName(song.format),
                     header.version_major, header.version_minor);
        std::fprintf(out, "Title:       %s\n", text_or_none(song.title));
        std::fprintf(out, "Composer:    %s\n", text_or_none(song.composer));
        std::fprintf(out, "Remarks:     %s\n", text_or_none(song.remarks));
        std::fprintf(out, "Instruments: %d\n", header.instrument_count);
        std::fprintf(out, "Clock:       %d ticks a second, %d ticks a quarter note\n",
                     header.ticks_per_second, header.ticks_per_quarter);
        if (header.version_minor > 0) std::fprintf(out, "Tempo:       %d\n", header.tempo);
        std::fprintf(out, "Channels:    %s\n", ChannelList(header.channels_in_use).c_str());
    } else {
        const MacsOperaHeader& header = song.macs_opera;
        std::fprintf(out, "Format:      %s\n", FormatName(song.format));
        std::fprintf(out, "Instruments: %d\n", header.instrument_count);
        std::fprintf(out, "Patterns:    %d, %d in the order list\n", header.pattern_count,
                     header.order_count);
        std::fprintf(out, "Speed:       %d (%.2f rows a second)\n", header.speed,
                     18.2 / (1 << (header.speed - 1)));
        std::fprintf(out, "Rhythm mode: %s\n", header.rhythm_mode ? "on" : "off");
    }
    if (check.damage) std::fprintf(out, "Damaged:     %s\n", check.damage->c_str());
    if (check.cut_at)
        std::fprintf(out, "Cut:         at offset %s\n", HexOffset(*check.cut_at).c_str());
    std::fprintf(out, "Length:      %s (%.1f s)%s\n", MinutesAndSeconds(check.length).c_str(),
                 check.length.count(), check.damage ? " up to the damage" : "");
}
