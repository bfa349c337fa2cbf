// system/unique_fd.h: owns one file descriptor; moves, never copies. Every descriptor the
// programs hold lives in one of these.
#pragma once

#include <utility>

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swaps: the descriptor held before closes when other goes.
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Hands the descriptor to a new owner (fdopendir, a library) and holds none.
    int Release() noexcept { return std::exchange(fd_, -1); }
    // Closes it now, if open, ignoring any refusal.
    void Reset() noexcept;
    // Closes it now: 0, or the errno value of a refusal. The descriptor is gone either way, and
    // EINTR counts as closed (retrying could close a descriptor opened meanwhile elsewhere).
    int Close() noexcept;

private:
    int fd_ = -1;
};
