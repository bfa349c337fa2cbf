// tools/player/song_display.h: what playcmf shows of a song: its header while it plays, the
// elapsed and total time beside a progress bar, and the whole description of --info.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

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

    void Show(std::chrono::duration<double> elapsed);

private:
    std::FILE* out_;
    double total_seconds_;
    std::string total_;
    long shown_ = -1;
    int cells_shown_ = -1;
    int bar_cells_shown_ = -1;
};

// "Playing NAME (kind)", the header's texts and, when keys are read, the keys; more_to_come
// tells Esc from q.
void ShowHeader(const SongFile& song, const std::string& name, bool more_to_come, bool keys_read,
                std::FILE* out);

// The one line a song gets where no terminal shows it: "Playing NAME (kind, M:SS)", then its
// title and composer where the header has them.
void ShowSummary(const SongFile& song, const std::string& name,
                 std::chrono::duration<double> length, std::FILE* out);

// The --info description, with a Damaged: line for a damaged song.
void ShowInfo(const SongFile& song, const std::string& name, const SongCheck& check,
              std::FILE* out);
