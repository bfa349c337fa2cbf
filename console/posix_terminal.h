// console/posix_terminal.h: the real terminal (or redirected input) over file descriptors.
#pragma once

#include <array>
#include <cstddef>

#include "console/terminal.h"
#include "system/host_files.h" // IsTerminal
#include "system/unique_fd.h"

class ExitCleanup;

// The process's controlling terminal (/dev/tty) open for reading, for keys when standard input
// carries something else; not open when the process has none.
UniqueFd OpenControllingTerminal();

// Reads from input_fd and writes to output_fd; owns neither. A change of the window's size
// (SIGWINCH) ends a wait in ReadByte and is reported once by TakeResize.
class PosixTerminal : public Terminal {
public:
    PosixTerminal(int input_fd, int output_fd);

    void Write(std::string_view bytes) override;
    std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds wait) override;
    WindowSize Size() const override;
    bool TakeResize() override;
    // Readable after a change of the window's size or a continue, for waits elsewhere (on a
    // command's output, the player's keys) until ReadByte or TakeResize next runs; non-blocking,
    // its bytes mean nothing. -1 when the size is not watched.
    int WindowChangeFd() const;

private:
    int input_fd_;
    int output_fd_;
    bool output_broken_ = false; // the terminal went away: further output is dropped
    std::array<std::uint8_t, 256> input_{};
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
};

// The terminal in raw mode while the guard lives: no echo, no line editing, Enter as carriage
// return; of the keys only Ctrl-C and Ctrl-Z signal (SIGINT and SIGTSTP, to the group in front).
// The mode before is saved with the exit cleanup, which gives it back however the program ends; the
// guard's end is one such way.
class TerminalModeGuard {
public:
    TerminalModeGuard(int fd, ExitCleanup& cleanup);
    ~TerminalModeGuard();
    TerminalModeGuard(const TerminalModeGuard&) = delete;
    TerminalModeGuard& operator=(const TerminalModeGuard&) = delete;

private:
    ExitCleanup& cleanup_;
};
