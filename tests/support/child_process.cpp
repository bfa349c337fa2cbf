// tests/support/child_process.cpp: test code run in a forked child.
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

int Collect(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

int WaitStatusOfChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) _exit(body());
    return Collect(child);
}

pid_t EndedProcessId()
{
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) _exit(0);
    Collect(child);
    return child;
}
