// console/terminal_view.h: the screen model shown in the top left 80x25 of a terminal, sending
// only the cells that changed since the last look, in as few bytes as the codes allow.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/display.h"
#include "console/terminal.h"
#include "console/terminal_codes.h"

class TerminalView : public Display {
public:
    TerminalView(Terminal& terminal, TerminalCodes codes);

    void Show(const ScreenModel& screen, CursorState cursor) override;
    void Beep() override;

    // After a change of the window's size everything is drawn again, or a notice is shown
    // while the window is smaller than 80x25. Show looks by itself; a waiting keyboard and the
    // wait for a command's output call this when they wake.
    void CheckResize() override;
    // The window holds the whole screen, so the user sees it (no notice stands in its place).
    bool ScreenVisible() const;

    // The bytes that give the terminal back: colours reset, the cursor shown at the position
    // last given; under the notice, its line erased and the cursor at the line's start.
    std::string Farewell() const;
    // The same for a run cut short (Ctrl-C, a signal, a stop): the cursor at column 1 of a fresh
    // line below the screen, where the shell's prompt cannot land inside the picture.
    std::string CutShortFarewell() const;
    // Both reported to on_farewell whenever they change: (at the end, cut short).
    void OnFarewellChange(std::function<void(std::string_view, std::string_view)> on_farewell);

private:
    bool NoticeResize();
    void Draw();
    void DrawCells();
    void ShowNotice();
    void MoveTo(int row, int column);
    void SetPen(std::uint8_t attribute);
    std::uint8_t Glyph(std::size_t cell) const;
    std::size_t BlankRun(int row, int column) const;
    void ReportFarewell();

    Terminal& terminal_;
    TerminalCodes codes_;
    WindowSize size_;
    ScreenModel model_{}; // as last given
    ScreenModel shown_{}; // as the terminal shows it, where shown_valid_
    bool has_model_ = false;
    bool shown_valid_ = false;
    bool notice_shown_ = false;
    CursorState cursor_{};
    bool cursor_shown_ = true; // unknown at the start: hidden on the first draw
    // Where the terminal's cursor is (row 0: not known) and the colours it writes in.
    int at_row_ = 0;
    int at_column_ = 0;
    bool pen_known_ = false;
    std::uint8_t pen_ = 0;
    std::string out_;
    std::string farewell_;
    std::string cut_short_farewell_;
    std::function<void(std::string_view, std::string_view)> on_farewell_;
};
