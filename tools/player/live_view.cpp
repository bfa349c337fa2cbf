// tools/player/live_view.cpp: playcmf's whole-window display.
#include "tools/player/live_view.h"

#include <algorithm>
#include <string_view>

#include "system/exit_cleanup.h"

namespace {

// The rows and columns the terminal codes can move to.
constexpr int MostRows = 25;
constexpr int MostColumns = 80;

bool ContinuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Cells in the text: a character of several bytes is one.
int Cells(std::string_view text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](char byte) { return !ContinuesCharacter(byte); }));
}

} // namespace

LiveView::LiveView(Terminal& terminal, TerminalCodes codes, int output_fd, ExitCleanup& cleanup)
    : terminal_(terminal), codes_(std::move(codes)), output_fd_(output_fd), cleanup_(cleanup),
      size_(terminal.Size())
{
    // However the player ends, the screen as it was comes back.
    const std::string farewell = codes_.reset_attributes + codes_.clear_whole_screen +
                                 codes_.leave_own_screen + codes_.show_cursor;
    cleanup_.SetTerminalFarewell(output_fd_, farewell, farewell);
    terminal_.Write(codes_.enter_own_screen + codes_.hide_cursor); // Show clears it first
}

LiveView::~LiveView()
{
    terminal_.Write(codes_.reset_attributes + codes_.clear_whole_screen + codes_.leave_own_screen +
                    codes_.show_cursor);
    cleanup_.SetTerminalFarewell(output_fd_, "", "");
}

std::string LiveView::Fitted(const std::string& row) const
{
    // Short of the last column, so that no row wraps; a character of several bytes is kept
    // whole, and counts as one cell.
    const int room = std::max(0, size_.columns - 1);
    std::size_t end = 0;
    int cells = 0;
    while (end < row.size() && cells < room) {
        ++end;
        while (end < row.size() && ContinuesCharacter(row[end]))
            ++end;
        ++cells;
    }
    std::string fitted = row.substr(0, end);
    fitted.erase(fitted.find_last_not_of(' ') + 1);
    return fitted;
}

void LiveView::Show(const std::vector<std::string>& rows)
{
    std::string out;
    if (terminal_.TakeResize() || !drawn_) {
        // A resize, or a continue after Ctrl-Z, which gave the terminal its own screen back:
        // the view's screen is taken again (a terminal already on it stays there) and drawn
        // whole.
        size_ = terminal_.Size();
        shown_.clear();
        if (drawn_) out += codes_.enter_own_screen + codes_.hide_cursor;
        out += codes_.reset_attributes + codes_.clear_whole_screen;
        drawn_ = true;
    }
    const std::size_t room = static_cast<std::size_t>(std::clamp(size_.rows, 0, MostRows));
    std::vector<std::string> fitted;
    for (std::size_t row = 0; row < rows.size() && row < room; ++row)
        fitted.push_back(Fitted(rows[row]));
    for (std::size_t row = 0; row < std::max(fitted.size(), shown_.size()); ++row) {
        const std::string& now = row < fitted.size() ? fitted[row] : std::string();
        const std::string before = row < shown_.size() ? shown_[row] : std::string();
        if (now == before) continue;
        // From the first cell that differs; the rest of the row is erased only where the old
        // text was longer.
        std::size_t same = 0;
        while (same < now.size() && same < before.size() && now[same] == before[same])
            ++same;
        while (same > 0 && same < now.size() && ContinuesCharacter(now[same]))
            --same;
        int column = Cells(std::string_view(now).substr(0, same)) + 1;
        if (column > MostColumns) {
            same = 0;
            column = 1;
        }
        out += codes_.MoveTo(static_cast<int>(row) + 1, column) + now.substr(same);
        if (Cells(before) > Cells(now)) out += codes_.erase_line;
    }
    shown_ = std::move(fitted);
    if (!out.empty()) terminal_.Write(out);
}
