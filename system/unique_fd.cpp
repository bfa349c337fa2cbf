// system/unique_fd.cpp: closing an owned descriptor.
#include "system/unique_fd.h"

#include <unistd.h>

OwnedFd::~OwnedFd()
{
    if (fd_ >= 0) close(fd_);
}
