// system/interrupted_calls.h: the one place where a call that a signal cut short (EINTR) is made
// again. Nothing here allocates or takes a lock, so the exit cleanup's signal handler uses it too.
#pragma once

#include <cerrno>
#include <cstddef>

// Makes the call again for as long as it fails with EINTR, and returns its last result. call
// returns -1 with errno set on failure, as the host's calls do.
template <typename Call>
auto RetryInterrupted(Call&& call) noexcept(noexcept(call())) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// What a transfer of many bytes got done: the bytes moved, and the errno value of the refusal
// that stopped it (0 for none; fewer bytes than asked without an error: the other side took
// nothing more, as a full disk does).
struct Transfer {
    std::size_t done = 0;
    int error = 0;
};

// Moves count bytes by calls of move_some(done, left), each moving up to left bytes from position
// done on and returning how many it moved (-1 with errno set on failure), retried when
// interrupted, until all are moved, a call moves none, or one fails.
template <typename MoveSome>
Transfer TransferAll(std::size_t count, MoveSome&& move_some) noexcept(noexcept(move_some(0, 0)))
{
    Transfer transfer;
    while (transfer.done < count) {
        const auto moved =
            RetryInterrupted([&] { return move_some(transfer.done, count - transfer.done); });
        if (moved < 0) {
            transfer.error = errno;
            break;
        }
        if (moved == 0) break;
        transfer.done += static_cast<std::size_t>(moved);
    }
    return transfer;
}

// The host's calls through the retry, for a descriptor.
Transfer WriteAll(int fd, const void* bytes, std::size_t count) noexcept;
// From offset on, whatever the descriptor's own position.
Transfer WriteAllAt(int fd, const void* bytes, std::size_t count, long long offset) noexcept;
// One read of up to count bytes: how many (0 at the end), or -1 with errno set.
long ReadSome(int fd, void* into, std::size_t count) noexcept;
// Reads count bytes from offset on, whatever the descriptor's own position; fewer without an
// error at the end of the file.
Transfer ReadAllAt(int fd, void* into, std::size_t count, long long offset) noexcept;
// Sleeps the whole time, however often a signal comes.
void PauseMilliseconds(long milliseconds) noexcept;
