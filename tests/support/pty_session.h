// tests/support/pty_session.h: a program run in a pseudo-terminal of a given size, its output
// read back into cells by a tiny terminal, keys pressed on its keyboard.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal_emulator.h"

enum class Key {
    Enter,
    Esc,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Backspace,
    Tab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
};

// The bytes an xterm sends for the key.
std::string_view KeyBytes(Key key);

struct PtySize {
    int columns = 80;
    int rows = 25;
};

class PtySession {
public:
    // environment: entries "NAME=value" set for the program, or "NAME" to remove one, on top of
    // ours; TERM is xterm-256color, XDG_STATE_HOME is TestStateHome(), and COLORTERM and
    // JUKEBOX_SCREEN_DUMP are unset unless given.
    PtySession(const std::filesystem::path& program, const std::filesystem::path& working_directory,
               PtySize size = {}, std::vector<std::string> environment = {},
               std::vector<std::string> arguments = {});
    ~PtySession(); // a program still running is killed
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // An Esc followed by more keys is followed by a pause, so that it reads as a lone Esc.
    void Press(Key key);
    void Press(std::initializer_list<Key> keys);
    void Type(std::string_view bytes);

    // Reads output until the text stands on one row of the screen; on timeout the test fails
    // (with the screen in the message) and false is returned.
    bool WaitForScreenText(std::string_view text,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit status (128 + the signal for a program ended by one), or nothing on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    void Signal(int signal_number);
    void Resize(PtySize size);

    // The screen after reading whatever output is waiting.
    const TerminalEmulator& Screen();
    // The mode is the one from before the start, the cursor is shown and the colours reset.
    bool TerminalRestored();
    // Puts the terminal back in the mode it had before the start, as a shell does while the
    // program is stopped; and whether the program has it in raw mode (no echo, no lines).
    void GiveBackModeBefore();
    bool InRawMode() const;

    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return output_; } // every byte the program wrote
    // Reads output for up to `wait`; true when some came.
    bool Pump(std::chrono::milliseconds wait);

private:
    int master_fd_ = -1;
    int slave_fd_ = -1; // kept open so the mode can be read after the program ended
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = 0;
    termios mode_before_{};
    TerminalEmulator screen_;
    std::string output_;
};
