// system/unique_fd.cpp: closing an owned descriptor.
#include "system/unique_fd.h"

#include <unistd.h>

#include <cerrno>

void UniqueFd::Reset() noexcept
{
    // fd_ is emptied before the close, so a later Reset or the destructor cannot close the number
    // again.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int UniqueFd::Close() noexcept
{
    if (fd_ < 0) return 0;
    return ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR ? 0 : errno;
}
