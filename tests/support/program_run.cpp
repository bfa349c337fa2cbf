// tests/support/program_run.cpp: a program run as a child process with its output captured.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/work_area.h"

extern char** environ;

namespace {

std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The child's environment: the test's own or none, the sanitizers' options, then the call's
// entries, each replacing an earlier entry of the same name.
std::vector<std::string> ChildEnvironment(const ProgramCall& call)
{
    std::vector<std::string> entries;
    if (!call.clean_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (NameOf(*entry) != "XDG_STATE_HOME") entries.emplace_back(*entry);
        entries.push_back("XDG_STATE_HOME=" + TestStateHome().string());
    } else {
        for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(passed))
                entries.push_back(std::string(passed) + "=" + value);
        }
    }
    for (const std::string& entry : call.environment) {
        std::erase_if(entries,
                      [&](const std::string& old) { return NameOf(old) == NameOf(entry); });
        entries.push_back(entry);
    }
    return entries;
}

// Waits for the child until the time limit; true when it ended, with its wait status.
bool WaitWithin(pid_t child, std::chrono::milliseconds limit, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A descriptor that becomes readable when the child ends (through syscall: the C library
    // header of this call lacks C linkage); without one the wait polls.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return true;
}

} // namespace

ProgramRun RunProgram(const ProgramCall& call)
{
    const WorkArea capture;
    const std::string in_path = (capture.Path() / "in").string();
    const std::string out_path = (capture.Path() / "out").string();
    const std::string err_path = (capture.Path() / "err").string();
    if (call.input) WriteWholeFile(in_path, *call.input);

    std::string program = call.program.string();
    std::vector<char*> argv{program.data()};
    std::vector<std::string> arguments = call.arguments;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(call);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, call.input ? in_path.c_str() : "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!call.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, call.directory.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }

    ProgramRun run;
    int status = 0;
    if (!WaitWithin(child, call.time_limit, status)) {
        run.timed_out = true;
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    run.took = std::chrono::steady_clock::now() - start;
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
    return run;
}
