// tools/player/stop_keys.h: the keys that stop a song, read from the terminal: Esc (a lone one,
// told from an arrow key's escape sequence as the console does) and q. Ctrl-C, which the
// terminal turns into SIGINT, ends the player by that signal once the terminal is given back.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/key_decoder.h"

class ExitCleanup;
class TerminalModeGuard;

class StopKeys {
public:
    using Clock = std::chrono::steady_clock;
    // Esc stops this song; q, and a terminal that goes away, stop them all.
    enum class Stop { None, ThisSong, AllSongs };

    // When fd is a terminal whose foreground is this process's group, puts it in raw mode until
    // this ends; the mode comes back on every way out, signals included, through the exit
    // cleanup. Otherwise (no terminal, or a job in the background) no key is ever read.
    StopKeys(int fd, ExitCleanup& cleanup);
    ~StopKeys();
    StopKeys(const StopKeys&) = delete;
    StopKeys& operator=(const StopKeys&) = delete;

    bool Watching() const { return watching_; }

    // From now on the keys that stop nothing are kept for TakeKey, and a wait ends when one
    // comes; otherwise they are passed over.
    void KeepOtherKeys() { keeping_ = true; }
    // The oldest key kept (as the key decoder gives it: one character, or character 0 and the
    // scan code), if any.
    std::optional<std::string> TakeKey();
    // A wait also ends when this descriptor becomes readable (a change of the window's size);
    // -1: none.
    void WakeOn(int fd) { other_wake_fd_ = fd; }
    // The jukebox that started this player has gone: WaitUntil answered as for a stop key.
    bool JukeboxGone() const { return jukebox_gone_; }

    // Waits until `until`, or until wake_fd (if not -1) is readable, reading keys meanwhile.
    // Says which stop came, if any; the jukebox that started us gone stops them all.
    Stop WaitUntil(Clock::time_point until, int wake_fd = -1);

private:
    bool ReadAvailable();
    Stop TakeStopKey(Clock::time_point now);

    int fd_;
    int link_fd_; // the link to the jukebox that started us, -1 without one
    int other_wake_fd_ = -1;
    bool watching_ = false;
    bool keeping_ = false;
    std::deque<std::string> kept_;
    bool jukebox_gone_ = false;
    std::unique_ptr<TerminalModeGuard> mode_;
    KeyDecoder decoder_;
};
