// tools/player/stop_keys.cpp: the keys that stop a song, read from the terminal.
#include "tools/player/stop_keys.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/posix_terminal.h"
#include "system/exit_cleanup.h"
#include "system/host_files.h"
#include "system/jukebox_link.h"
#include "system/processes.h"

namespace {

StopKeys::Stop StopOf(const std::string& key)
{
    if (key == "\x1B") return StopKeys::Stop::ThisSong;
    // Ctrl-C is no key: the terminal signals it, and the player ends by SIGINT.
    if (key == "q" || key == "Q") return StopKeys::Stop::AllSongs;
    return StopKeys::Stop::None;
}

} // namespace

StopKeys::StopKeys(int fd, ExitCleanup& cleanup) : fd_(fd), link_fd_(JukeboxLink::Descriptor())
{
    if (!IsTerminal(fd)) return;
    // Started in the background ("playcmf SONG &"), the player leaves the terminal to the job
    // in front: its keys are that job's, and changing the terminal's mode would stop ours.
    if (IsBackgroundJob(fd)) return;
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
        if (now >= until || !kept_.empty()) return Stop::None;
        auto wait = until - now;
        if (const auto decide = decoder_.TimeToDecide(now)) wait = std::min(wait, *decide);
        WatchedFd fds[4];
        std::size_t count = 0;
        if (watching_) fds[count++].fd = fd_;
        const std::size_t wake_index = count;
        if (wake_fd >= 0) fds[count++].fd = wake_fd;
        const std::size_t link_index = count;
        if (link_fd_ >= 0) fds[count++].fd = link_fd_;
        const std::size_t other_wake_index = count;
        if (other_wake_fd_ >= 0) fds[count++].fd = other_wake_fd_;
        // Rounded up, so that a wait never ends a little early and spins.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        const int ready = WaitForInput(std::span(fds, count),
                                       static_cast<int>(std::min<long long>(milliseconds, 60000)));
        if (ready < 0 && errno != EINTR) return Stop::None;
        if (ready <= 0) continue;
        // A terminal that has gone away stops the song: nobody is left to stop it.
        if (watching_ && fds[0].woke && !ReadAvailable()) {
            watching_ = false;
            return Stop::AllSongs;
        }
        if (wake_fd >= 0 && fds[wake_index].woke) return TakeStopKey(Clock::now());
        if (other_wake_fd_ >= 0 && fds[other_wake_index].woke) return TakeStopKey(Clock::now());
        // The jukebox that started us is gone (its end of the link closed): nobody is left to
        // see or stop the song.
        if (link_fd_ >= 0 && fds[link_index].hung_up) {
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
    const long count = ReadSome(fd_, bytes, sizeof bytes);
    if (count < 0) return errno == EAGAIN;
    if (count == 0) return false;
    const auto arrived = Clock::now();
    for (long index = 0; index < count; ++index)
        decoder_.Feed(bytes[index], arrived);
    return true;
}

StopKeys::Stop StopKeys::TakeStopKey(Clock::time_point now)
{
    while (const auto key = decoder_.Next(now)) {
        if (const Stop stop = StopOf(*key); stop != Stop::None) return stop;
        if (keeping_) kept_.push_back(*key);
    }
    return Stop::None;
}

std::optional<std::string> StopKeys::TakeKey()
{
    if (kept_.empty()) return std::nullopt;
    std::string key = std::move(kept_.front());
    kept_.pop_front();
    return key;
}
