// tools/zip/owned_fd.cpp: closing an owned descriptor.
#include "tools/zip/owned_fd.h"

#include <unistd.h>

OwnedFd::~OwnedFd()
{
    if (fd_ >= 0) close(fd_);
}
