// system/processes.cpp: getpid, kill(pid, 0), waitpid, and a program started with posix_spawn or
// execve.
#include "system/processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/interrupted_calls.h"

// Starts programs, waits for them and reports how they ended. A ChildSetup collects spawn
// attributes and file actions, and StartProgram hands them to posix_spawn unless one of them was
// refused. The pid it gives goes to WaitForExit, which blocks, or to LookAtChild, which does not.
// Both turn a death by signal N into the status 128 + N, as shells do.
extern char** environ;

namespace {

// The words as exec takes them.
struct ExecWords {
    // The pointers lead into the given strings, so those must outlive this object unchanged. The
    // closing null is how exec finds the end of the list.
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

// Signal 0 is not delivered, only checked. EPERM means the process is there but belongs to another
// user, so only ESRCH counts as absent. pid must be positive, since 0 and negative values address
// process groups.
bool ProcessExists(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// tcgetpgrp gives -1 when the descriptor is not the controlling terminal, and that counts as not
// being in the background.
bool IsBackgroundJob(int terminal_fd)
{
    const pid_t front = ::tcgetpgrp(terminal_fd);
    return front > 0 && front != ::getpgrp();
}

// A child ended by SIGTERM (15) gives 128 + 15 = 143; ending_signal tells this from a program that
// itself exits with 143. The result is -1 when there is no such child to wait for.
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

// With WNOHANG waitpid returns 0 while there is nothing to report; that and a failure both give
// the default ChildState. An ended child is reaped here, so a later wait for its pid fails, while
// a stopped one can still be waited for.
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

// Dies by the signal itself, so that the parent sees the signal and not an exit code. Both steps
// before raise are needed: a handler or an ignored signal would let the program live on, and a
// blocked one would stay pending.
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

struct ChildSetup::Parts {
    Parts()
    {
        error = ::posix_spawnattr_init(&attributes);
        if (error == 0) error = ::posix_spawn_file_actions_init(&actions);
    }
    ~Parts()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    // Keeps the first refusal; later calls still run but cannot cover it up.
    void Add(int refusal)
    {
        if (error == 0) error = refusal;
    }

    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    int error = 0;
};

ChildSetup::ChildSetup() : parts_(std::make_unique<Parts>()) {}

ChildSetup::~ChildSetup() = default;

// Group 0 makes the child leader of a new group numbered by its own pid. Ignored signals and the
// signal mask survive exec, so both are reset here. Each setting takes effect only through its
// flag in the last call.
void ChildSetup::OwnGroupAndDefaultSignals()
{
    parts_->Add(::posix_spawnattr_setpgroup(&parts_->attributes, 0));
    sigset_t every;
    sigfillset(&every);
    parts_->Add(::posix_spawnattr_setsigdefault(&parts_->attributes, &every));
    sigset_t none;
    sigemptyset(&none);
    parts_->Add(::posix_spawnattr_setsigmask(&parts_->attributes, &none));
    parts_->Add(::posix_spawnattr_setflags(&parts_->attributes, POSIX_SPAWN_SETPGROUP |
                                                                    POSIX_SPAWN_SETSIGDEF |
                                                                    POSIX_SPAWN_SETSIGMASK));
}

void ChildSetup::TakeTerminal(int terminal_fd)
{
    parts_->Add(::posix_spawn_file_actions_addtcsetpgrp_np(&parts_->actions, terminal_fd));
}

void ChildSetup::CopyOnto(int fd, int target)
{
    parts_->Add(::posix_spawn_file_actions_adddup2(&parts_->actions, fd, target));
}

// File actions run in the child in the order they were added, so CopyOnto has to come before this
// for a source that it closes.
void ChildSetup::CloseFrom(int lowest_fd)
{
    parts_->Add(::posix_spawn_file_actions_addclosefrom_np(&parts_->actions, lowest_fd));
}

void ChildSetup::Close(int fd)
{
    parts_->Add(::posix_spawn_file_actions_addclose(&parts_->actions, fd));
}

// Returns the error number posix_spawn gives as its result, not errno, and writes pid only on
// success. A null environment passes on this program's own, while an empty vector starts the child
// with none.
int StartProgram(const ProgramCall& call, const std::vector<std::string>* environment,
                 const ChildSetup* setup, long& pid)
{
    if (setup != nullptr && setup->Built().error != 0) return setup->Built().error;
    const ExecWords words(call.arguments);
    static const std::vector<std::string> None;
    const ExecWords entries(environment != nullptr ? *environment : None);
    pid_t child = 0;
    const int error = ::posix_spawn(
        &child, call.program.c_str(), setup != nullptr ? &setup->Built().actions : nullptr,
        setup != nullptr ? &setup->Built().attributes : nullptr, words.argv.data(),
        environment != nullptr ? entries.argv.data() : environ);
    if (error == 0) pid = child;
    return error;
}

ProgramEnd RunAndWait(const ProgramCall& call)
{
    long child = 0;
    if (const int error = StartProgram(call, nullptr, nullptr, child)) return {0, error};
    ProgramEnd end;
    end.status = WaitForExit(child, &end.signal);
    return end;
}

int ReplaceProcess(const ProgramCall& call)
{
    const ExecWords words(call.arguments);
    ::execve(call.program.c_str(), words.argv.data(), environ);
    // Reached only when execve failed; on success the new program has already taken this one's
    // place under the same pid.
    return errno;
}
