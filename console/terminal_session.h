// console/terminal_session.h: the console's display and keyboard made from the program's real
// standard input and output, once, by main: a terminal view or nothing (output not a terminal),
// a terminal keyboard or the bytes of redirected input. It installs the exit cleanup's signal
// handlers and registers the terminal with it, and it gives the terminal back when it ends, the
// last screen left standing with the cursor shown where the console left it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/display.h"
#include "console/keyboard.h"
#include "console/posix_terminal.h"

class ExitCleanup;

class ScreenDump;
class TerminalView;

// Why the terminal on output_fd cannot show the screen ($TERM is "dumb", or names an entry that
// cannot move the cursor), for a one-line message before anything runs. Nothing when output_fd
// is not a terminal: then nothing is drawn anyway.
std::optional<std::string> OutputTerminalRefusal(int output_fd = 1);

class TerminalSession {
public:
    explicit TerminalSession(ExitCleanup& cleanup, int input_fd = 0, int output_fd = 1);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    Display& View() { return *display_; }
    Keyboard& Keys() { return *keyboard_; }
    bool InputIsTerminal() const { return input_is_terminal_; }
    bool OutputIsTerminal() const { return output_is_terminal_; }
    // Readable after a change of the window's size: for the wait on a command's output.
    int WindowChangeFd() const { return terminal_.WindowChangeFd(); }

    // Gives the terminal back now (the destructor does it too); once is enough.
    void Restore();

private:
    ExitCleanup& cleanup_;
    bool input_is_terminal_;
    bool output_is_terminal_;
    PosixTerminal terminal_;
    std::optional<TerminalModeGuard> raw_mode_;
    std::unique_ptr<Display> shown_on_; // the terminal view, or a display showing nothing
    TerminalView* view_ = nullptr;      // shown_on_ when it is the terminal view
    std::unique_ptr<ScreenDump> dump_;
    Display* display_ = nullptr;
    std::unique_ptr<Keyboard> keyboard_;
};
