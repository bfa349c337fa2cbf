// tools/player/live_view.h: playcmf's whole-window display on a screen of the terminal's own:
// rows of text, each drawn again only when it changed, all of them after a resize; the screen
// as it was comes back when the view ends, on a signal too.
#pragma once

#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/terminal_codes.h"

class ExitCleanup;

class LiveView {
public:
    // The smallest window the view is drawn in; a smaller one keeps the one-line display.
    static constexpr WindowSize Smallest{60, 24};
    static bool Fits(WindowSize size)
    {
        return size.columns >= Smallest.columns && size.rows >= Smallest.rows;
    }

    // Takes the terminal's own screen and hides the cursor; the exit cleanup is told the bytes
    // that give them back (written on a signal).
    LiveView(Terminal& terminal, TerminalCodes codes, int output_fd, ExitCleanup& cleanup);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // The window's width for the rows, as of the last look.
    int Columns() const { return size_.columns; }
    // Draws the rows from the top, cut to the window, in one write: only the rows that differ
    // from the last drawing, everything after a change of the window's size.
    void Show(const std::vector<std::string>& rows);

private:
    std::string Fitted(const std::string& row) const;

    Terminal& terminal_;
    TerminalCodes codes_;
    int output_fd_;
    ExitCleanup& cleanup_;
    WindowSize size_;
    std::vector<std::string> shown_;
    bool drawn_ = false;
};
