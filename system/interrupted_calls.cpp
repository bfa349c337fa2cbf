// system/interrupted_calls.cpp: read, write, pread, pwrite and nanosleep, each made again when a
// signal cut it short.
#include "system/interrupted_calls.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>

Transfer WriteAll(int fd, const void* bytes, std::size_t count) noexcept
{
    const auto* start = static_cast<const char*>(bytes);
    return TransferAll(count, [&](std::size_t done, std::size_t left) noexcept {
        return ::write(fd, start + done, left);
    });
}

Transfer WriteAllAt(int fd, const void* bytes, std::size_t count, long long offset) noexcept
{
    const auto* start = static_cast<const char*>(bytes);
    return TransferAll(count, [&](std::size_t done, std::size_t left) noexcept {
        return ::pwrite(fd, start + done, left, static_cast<off_t>(offset + done));
    });
}

long ReadSome(int fd, void* into, std::size_t count) noexcept
{
    return RetryInterrupted([&]() noexcept { return ::read(fd, into, count); });
}

Transfer ReadAllAt(int fd, void* into, std::size_t count, long long offset) noexcept
{
    auto* start = static_cast<char*>(into);
    return TransferAll(count, [&](std::size_t done, std::size_t left) noexcept {
        return ::pread(fd, start + done, left, static_cast<off_t>(offset + done));
    });
}

void PauseMilliseconds(long milliseconds) noexcept
{
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    RetryInterrupted([&]() noexcept { return ::nanosleep(&pause, &pause); });
}
