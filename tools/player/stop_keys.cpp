// tools/player/stop_keys.cpp: the keys that stop a song, read from the terminal.
#include "tools/player/stop_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/posix_terminal.h"
#include "system/exit_cleanup.h"
#include "system/jukebox_link.h"

namespace {

StopKeys::Stop StopOf(const std::string& key)
{
    if (key == "\x1B") return StopKeys::Stop::ThisSong;
    // In raw mode Ctrl-C arrives as character 3 rather than as a signal.
    if (key == "q" || key == "Q" || key == "\x03") return StopKeys::Stop::AllSongs;
    return StopKeys::Stop::None;
}

} // namespace

StopKeys::StopKeys(int fd, ExitCleanup& cleanup) : fd_(fd), link_fd_(JukeboxLink::Descriptor())
{
    if (!IsTerminal(fd)) return;
    // Started in the background ("playcmf SONG &"), the player leaves the terminal to the job
    // in front: its keys are that job's, and changing the terminal's mode would stop ours.
    const pid_t front = tcgetpgrp(fd);
    if (front > 0 && front != getpgrp()) return;
    cleanup.InstallSignalHandlers();
    mode_ = std::make_unique<TerminalModeGuard>(fd, cleanup);
    watching_ = true;
}

StopKeys::~StopKeys() = default;

StopKeys::Stop StopKeys::WaitUntil(Clock::time_point until, int wake_fd)
{
    for (;;) {
        auto now = Clock::now();
        if (const Stop stop = TakeStopKey(now); stop != Stop::None) return stop;
        if (now >= until) return Stop::None;
        auto wait = until - now;
        if (const auto decide = decoder_.TimeToDecide(now)) wait = std::min(wait, *decide);
        pollfd fds[3];
        nfds_t count = 0;
        if (watching_) fds[count++] = {fd_, POLLIN, 0};
        const nfds_t wake_index = count;
        if (wake_fd >= 0) fds[count++] = {wake_fd, POLLIN, 0};
        const nfds_t link_index = count;
        if (link_fd_ >= 0) fds[count++] = {link_fd_, POLLIN, 0};
        // Rounded up, so that a wait never ends a little early and spins.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        const int ready =
            poll(fds, count, static_cast<int>(std::min<long long>(milliseconds, 60000)));
        if (ready < 0 && errno != EINTR) return Stop::None;
        if (ready <= 0) continue;
        // A terminal that has gone away stops the song: nobody is left to stop it.
        if (watching_ && fds[0].revents != 0 && !ReadAvailable()) {
            watching_ = false;
            return Stop::AllSongs;
        }
        if (wake_fd >= 0 && fds[wake_index].revents != 0) return TakeStopKey(Clock::now());
        // The jukebox that started us is gone (its end of the link closed): nobody is left to
        // see or stop the song.
        if (link_fd_ >= 0 && (fds[link_index].revents & (POLLHUP | POLLERR)) != 0) {
            link_fd_ = -1;
            jukebox_gone_ = true;
            return Stop::AllSongs;
        }
    }
}

// False when the terminal has gone away.
bool StopKeys::ReadAvailable()
{
    std::uint8_t bytes[64];
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count < 0) return errno == EINTR || errno == EAGAIN;
    if (count == 0) return false;
    const auto arrived = Clock::now();
    for (ssize_t index = 0; index < count; ++index)
        decoder_.Feed(bytes[index], arrived);
    return true;
}

StopKeys::Stop StopKeys::TakeStopKey(Clock::time_point now)
{
    while (const auto key = decoder_.Next(now))
        if (const Stop stop = StopOf(*key); stop != Stop::None) return stop;
    return Stop::None;
}
