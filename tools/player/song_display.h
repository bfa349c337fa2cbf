// tools/player/song_display.h: what playcmf shows of a song: its header while it plays, the
// elapsed and total time beside a progress bar, and the whole description of --info.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/player/song_check.h"
#include "tools/player/song_file.h"

// "2:23" for 143.3 seconds.
std::string MinutesAndSeconds(std::chrono::duration<double> time);

// The elapsed and the total time on one line beside a progress bar, redrawn in place when the
// second or the bar changes, the bar as wide as a narrow terminal leaves room for; the line is
// ended when this ends.
class StatusLine {
public:
    StatusLine(std::FILE* out, std::chrono::duration<double> total);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // state, if any, follows the bar: the volume, whether the song is paused.
    void Show(std::chrono::duration<double> elapsed, const std::string& state = {});

private:
    std::FILE* out_;
    double total_seconds_;
    std::string total_;
    long shown_ = -1;
    int cells_shown_ = -1;
    int bar_cells_shown_ = -1;
    std::string state_shown_;
};

// The elapsed and the total time and a bar of bar_cells cells (none for 0), then the state:
// "  0:12 / 2:06  [###---]  0 dB".
std::string ProgressText(std::chrono::duration<double> elapsed, std::chrono::duration<double> total,
                         int bar_cells, const std::string& state);

// What the keys of standalone play do: the lines ShowHeader adds when all_keys is set.
extern const char* const PlayKeysText[2];

// "Playing NAME (kind)", the header's texts and, when keys are read, the keys (all of them for
// standalone play, else the stop keys); more_to_come tells Esc from q.
std::vector<std::string> HeaderLines(const SongFile& song, const std::string& name,
                                     bool more_to_come, bool keys_read, bool all_keys);
void ShowHeader(const SongFile& song, const std::string& name, bool more_to_come, bool keys_read,
                bool all_keys, std::FILE* out);

// The one line a song gets where no terminal shows it: "Playing NAME (kind, M:SS)", then its
// title and composer where the header has them.
void ShowSummary(const SongFile& song, const std::string& name,
                 std::chrono::duration<double> length, std::FILE* out);

// "playcmf: NAME is cut short at offset 0x1F2: it plays 2:59", for a song cut short.
void ShowCutNotice(const std::string& name, const SongCheck& check, std::FILE* err);

// The --info description, with a Damaged: line for a damaged song and a Cut: line for one cut
// short.
void ShowInfo(const SongFile& song, const std::string& name, const SongCheck& check,
              std::FILE* out);
