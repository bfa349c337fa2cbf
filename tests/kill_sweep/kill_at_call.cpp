// tests/kill_sweep/kill_at_call.cpp: kill-at-call, the kill sweep's tracer. It runs a command and
// every process that command starts, however deep, under ptrace, counts the system calls of each
// program (the processes of one executable together, in the order the calls begin: the shell's
// third start goes on counting where its second ended), and can kill one program outright
// (SIGKILL) as its N-th call begins, before that call does anything.
//
//     kill-at-call [--kill PROGRAM:N] [--list] [--log FILE] [--time-limit SECONDS] -- COMMAND...
//
// PROGRAM is the executable's file name (jukebox, jukebox-shell, pkunzip, playcmf). The log
// gets one line per event, so that a kill point that fails can be run again by itself:
//     killed PROGRAM N CALL        the kill, with the name of the call it stopped
//     call PROGRAM N CALL          with --list, every call as it begins
//     not-reached PROGRAM N        the program made fewer calls (or never ran)
//     ended PROGRAM STATUS         each process at its end: exit status, or "signal S"
//     calls PROGRAM COUNT STARTS   at the end, each program's calls and how many processes
//     timed-out                    the time limit passed: everything left was killed
// The tracer's own exit status is the command's, or 128 plus the signal that ended it.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/kill_sweep/system_call_names.h"

namespace {

struct Options {
    std::string kill_program;
    unsigned long kill_at = 0; // 0: count only
    bool list = false;
    std::string log_path;
    unsigned time_limit_seconds = 120;
    std::vector<char*> command;
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "kill-at-call: %s\nusage: kill-at-call [--kill PROGRAM:N] [--list] [--log FILE] "
                 "[--time-limit SECONDS] -- COMMAND [ARG...]\n",
                 why);
    std::exit(2);
}

Options ReadOptions(int argc, char** argv)
{
    Options options;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string word = argv[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "--list") {
            options.list = true;
            continue;
        }
        if (at + 1 >= argc) Usage("an option without its value");
        const std::string value = argv[++at];
        if (word == "--kill") {
            const auto colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) Usage("--kill takes PROGRAM:N");
            options.kill_program = value.substr(0, colon);
            options.kill_at = std::strtoul(value.c_str() + colon + 1, nullptr, 10);
            if (options.kill_at == 0) Usage("--kill takes a count from 1");
        } else if (word == "--log") {
            options.log_path = value;
        } else if (word == "--time-limit") {
            options.time_limit_seconds =
                static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        } else {
            Usage("an unknown option");
        }
    }
    if (at >= argc) Usage("no command");
    for (; at < argc; ++at)
        options.command.push_back(argv[at]);
    options.command.push_back(nullptr);
    return options;
}

volatile std::sig_atomic_t time_is_up = 0;
extern "C" void TimeIsUp(int)
{
    time_is_up = 1;
}

std::string ProgramOf(pid_t tid)
{
    char target[4096];
    const std::string link = "/proc/" + std::to_string(tid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return "?";
    std::string path(target, static_cast<std::size_t>(length));
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

pid_t ProcessOf(pid_t tid)
{
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Tgid:")) return static_cast<pid_t>(std::atol(line.c_str() + 5));
    return tid;
}

// The call's name; an open that may create a file says so ("openat:create"), since those are
// the calls a sweep looks at first.
std::string CallName(const __ptrace_syscall_info& info)
{
    const long number = static_cast<long>(info.entry.nr);
    std::string name = SystemCallName(number);
    const auto creating = [](unsigned long long flags) {
        return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    };
    if ((number == SYS_openat && creating(info.entry.args[2])) ||
        (number == SYS_open && creating(info.entry.args[1]))) {
        name += ":create";
    }
    return name;
}

struct Task {
    std::string program;
    pid_t process = 0;
};

class Tracer {
public:
    explicit Tracer(const Options& options) : options_(options)
    {
        if (!options.log_path.empty()) log_ = std::fopen(options.log_path.c_str(), "a");
        if (log_ == nullptr) log_ = stderr;
    }
    ~Tracer()
    {
        if (log_ != stderr) std::fclose(log_);
    }

    int Run();

private:
    Task& Known(pid_t tid)
    {
        auto found = tasks_.find(tid);
        if (found == tasks_.end())
            found = tasks_.emplace(tid, Task{ProgramOf(tid), ProcessOf(tid)}).first;
        return found->second;
    }
    void SystemCallStop(pid_t tid);
    void KillEverything();

    const Options& options_;
    std::FILE* log_ = nullptr;
    std::map<pid_t, Task> tasks_;
    std::map<std::string, unsigned long> calls_;
    std::map<std::string, unsigned> starts_;
    bool killed_ = false;
};

void Tracer::SystemCallStop(pid_t tid)
{
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY) {
        return;
    }
    const Task& task = Known(tid);
    const unsigned long count = ++calls_[task.program];
    const std::string name = CallName(info);
    if (options_.list)
        std::fprintf(log_, "call %s %lu %s\n", task.program.c_str(), count, name.c_str());
    if (killed_ || options_.kill_at == 0 || task.program != options_.kill_program ||
        count != options_.kill_at) {
        return;
    }
    std::fprintf(log_, "killed %s %lu %s\n", task.program.c_str(), count, name.c_str());
    std::fflush(log_);
    ::kill(task.process, SIGKILL);
    killed_ = true;
}

void Tracer::KillEverything()
{
    for (const auto& [tid, task] : tasks_)
        ::kill(task.process, SIGKILL);
}

int Tracer::Run()
{
    const pid_t root = ::fork();
    if (root < 0) return 125;
    if (root == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::execvp(options_.command[0], options_.command.data());
        std::fprintf(stderr, "kill-at-call: cannot run %s: %s\n", options_.command[0],
                     std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    if (::waitpid(root, &status, 0) != root || !WIFSTOPPED(status)) return 125;
    const long trace_options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                               PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (::ptrace(PTRACE_SETOPTIONS, root, nullptr, trace_options) != 0) {
        std::fprintf(stderr, "kill-at-call: ptrace refused: %s\n", std::strerror(errno));
        ::kill(root, SIGKILL);
        return 125;
    }
    ::ptrace(PTRACE_SYSCALL, root, nullptr, nullptr);
    ::alarm(options_.time_limit_seconds);

    int root_status = 125;
    bool timed_out = false;
    for (;;) {
        if (time_is_up && !timed_out) {
            timed_out = true;
            std::fprintf(log_, "timed-out\n");
            KillEverything();
        }
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break; // ECHILD: nothing traced is left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            const auto found = tasks_.find(tid);
            const bool leader = found == tasks_.end() || found->second.process == tid;
            const std::string program = found != tasks_.end() ? found->second.program : "?";
            if (leader) {
                if (WIFEXITED(status))
                    std::fprintf(log_, "ended %s %d\n", program.c_str(), WEXITSTATUS(status));
                else
                    std::fprintf(log_, "ended %s signal %d\n", program.c_str(), WTERMSIG(status));
            }
            if (tid == root)
                root_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            tasks_.erase(tid);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int signal_number = WSTOPSIG(status);
        const int event = status >> 16;
        int deliver = 0;
        if (signal_number == (SIGTRAP | 0x80)) {
            SystemCallStop(tid);
        } else if (signal_number == SIGTRAP && event != 0) {
            if (event == PTRACE_EVENT_EXEC) {
                unsigned long former = 0;
                ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &former);
                tasks_.erase(static_cast<pid_t>(former));
                tasks_.erase(tid);
                ++starts_[Known(tid).program];
            }
        } else if (signal_number == SIGSTOP && tasks_.find(tid) == tasks_.end()) {
            Known(tid); // a new task's first stop
        } else {
            deliver = signal_number;
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, deliver);
    }
    if (!killed_ && options_.kill_at != 0)
        std::fprintf(log_, "not-reached %s %lu\n", options_.kill_program.c_str(), options_.kill_at);
    for (const auto& [program, count] : calls_)
        std::fprintf(log_, "calls %s %lu %u\n", program.c_str(), count, starts_[program]);
    std::fflush(log_);
    return root_status;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ReadOptions(argc, argv);
    // Orphans of a killed program come to us, so that they are waited for and, past the time
    // limit, killed too.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction on_alarm {};
    on_alarm.sa_handler = TimeIsUp; // no SA_RESTART: the wait is cut short
    sigemptyset(&on_alarm.sa_mask);
    ::sigaction(SIGALRM, &on_alarm, nullptr);
    Tracer tracer(options);
    return tracer.Run();
}
