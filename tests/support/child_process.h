// tests/support/child_process.h: test code run in a forked child of the test, for what a
// process does to itself (its environment, a handler it installs, a signal that ends it), and
// the id of a process that has ended.
#pragma once

#include <sys/types.h>

#include <functional>

// Runs body in a forked child, which ends with body's value; the child's wait status.
int WaitStatusOfChild(const std::function<int()>& body);

// The id of a process that has ended: one forked and waited for.
pid_t EndedProcessId();
