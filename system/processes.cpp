// system/processes.cpp: getpid, kill(pid, 0), waitpid, and a program started with posix_spawn or
// execve.
#include "system/processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/interrupted_calls.h"

extern char** environ;

namespace {

// The words as exec takes them.
struct ExecWords {
    explicit ExecWords(const std::vector<std::string>& words)
    {
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
    }
    std::vector<char*> argv;
};

} // namespace

long ProcessId()
{
    return static_cast<long>(::getpid());
}

unsigned EffectiveUser()
{
    return static_cast<unsigned>(::geteuid());
}

bool ProcessExists(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool IsBackgroundJob(int terminal_fd)
{
    const pid_t front = ::tcgetpgrp(terminal_fd);
    return front > 0 && front != ::getpgrp();
}

int WaitForExit(long pid, int* ending_signal)
{
    if (ending_signal != nullptr) *ending_signal = 0;
    int wait_status = 0;
    if (RetryInterrupted([&] { return ::waitpid(static_cast<pid_t>(pid), &wait_status, 0); }) < 0)
        return -1;
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) {
        if (ending_signal != nullptr) *ending_signal = WTERMSIG(wait_status);
        return 128 + WTERMSIG(wait_status);
    }
    return wait_status;
}

ChildState LookAtChild(long pid)
{
    int wait_status = 0;
    const pid_t got = RetryInterrupted(
        [&] { return ::waitpid(static_cast<pid_t>(pid), &wait_status, WNOHANG | WUNTRACED); });
    if (got <= 0) return {};
    if (WIFSTOPPED(wait_status)) return {ChildState::Kind::Stopped, 0, WSTOPSIG(wait_status)};
    if (WIFSIGNALED(wait_status))
        return {ChildState::Kind::Ended, 128 + WTERMSIG(wait_status), WTERMSIG(wait_status)};
    return {ChildState::Kind::Ended, WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1};
}

void EndBySignal(int signal_number)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number); // not reached unless the signal could not end the program
}

ProgramEnd RunAndWait(const ProgramCall& call)
{
    const ExecWords words(call.arguments);
    // The child shares this process's memory until its exec; posix_spawn reports a failed one.
    pid_t child = 0;
    const int error =
        ::posix_spawn(&child, call.program.c_str(), nullptr, nullptr, words.argv.data(), environ);
    if (error != 0) return {0, error};
    ProgramEnd end;
    end.status = WaitForExit(child, &end.signal);
    return end;
}

int ReplaceProcess(const ProgramCall& call)
{
    const ExecWords words(call.arguments);
    ::execve(call.program.c_str(), words.argv.data(), environ);
    return errno;
}
