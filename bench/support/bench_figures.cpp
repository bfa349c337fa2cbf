// bench/support/bench_figures.cpp: figure lines, process measurements and screen waits for the
// jukebox's benchmarks.
#include "bench/support/bench_figures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Supplies the helpers a benchmark strings together: check that the programs exist, start or time
// them, wait on a screen or a sound file, and print the figures. Times come from BenchClock, a
// steady clock, so changes to the system time do not disturb them. Most failures are told by a
// negative number or false instead of an exception, so callers must test the result before using
// it as a figure.
extern char** environ;

// The bar is the column separator and is not escaped, so no text passed in may contain one.
void PrintFigure(const std::string& name, double value, const std::string& unit,
                 const std::string& goal, const std::string& peer)
{
    std::printf("FIGURE|%s|%.3f|%s|%s|%s\n", name.c_str(), value, unit.c_str(), goal.c_str(),
                peer.c_str());
    // Flushed at once, so finished figures are already out if a later step ends the process, even
    // when stdout is a pipe.
    std::fflush(stdout);
}

void PrintNote(const std::string& text)
{
    std::printf("note: %s\n", text.c_str());
    std::fflush(stdout);
}

// Takes its own copy because sorting would otherwise reorder the caller's samples. For {4, 1, 3,
// 2} the middle index is 2, and the result is (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> TimedRounds(int rounds, const std::function<void()>& action)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = BenchClock::now();
        action();
        times.push_back(Milliseconds(BenchClock::now() - start).count());
    }
    return times;
}

double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields after it are plain numbers.
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) return -1;
    std::istringstream fields(text.substr(after_name + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    // utime and stime are fields 14 and 15 of the line; the list starts at field 3.
    if (values.size() < 13) return -1;
    // Both fields count clock ticks: 150 + 50 ticks at 100 a second give 2.0 seconds.
    return (std::stod(values[11]) + std::stod(values[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The offset 6 skips "VmRSS:"; strtol passes over the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

Milliseconds TimedRun(const std::filesystem::path& directory,
                      const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    // The pointers borrow the strings in command, which must stay unchanged until the spawn is
    // done.
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const auto start = BenchClock::now();
    pid_t child = 0;
    // Stays -1 when the spawn fails, which WIFEXITED does not take for a normal exit, so one test
    // below covers both kinds of failure.
    int status = -1;
    // posix_spawn does not search PATH, so the first element must be a path to the program.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    const Milliseconds took = BenchClock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Milliseconds(-1);
    return took;
}

// The test comes before the deadline check, so the screen is looked at once even with a timeout of
// zero, and again after the last Pump.
bool WaitForScreen(PtySession& session, const std::function<bool(const TerminalEmulator&)>& test,
                   std::chrono::milliseconds timeout)
{
    const auto deadline = BenchClock::now() + timeout;
    for (;;) {
        if (test(session.Screen())) return true;
        if (BenchClock::now() >= deadline) return false;
        session.Pump(std::chrono::milliseconds(5));
    }
}

void WaitUntilQuiet(PtySession& session, std::chrono::milliseconds quiet,
                    std::chrono::milliseconds timeout)
{
    const auto deadline = BenchClock::now() + timeout;
    // The deadline is looked at only between calls, so a Pump begun just before it can still run
    // past the timeout.
    while (BenchClock::now() < deadline && session.Pump(quiet)) {
    }
}

bool ShowsAt(const TerminalEmulator& screen, int row, int column, const std::string& text,
             int attribute)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const int where = column + static_cast<int>(at);
        // Text does not wrap: "AB" at column 80 matches its A and then fails at 81.
        if (where > 80) return false;
        // The cast keeps characters above 127 from comparing as negative numbers.
        if (screen.Character(row, where) != static_cast<std::uint8_t>(text[at])) return false;
        if (attribute >= 0 && screen.Attribute(row, where) != attribute) return false;
    }
    return true;
}

std::vector<std::string> BenchEnvironment()
{
    if (std::getenv("SDL_AUDIODRIVER") == nullptr && !std::filesystem::exists("/dev/snd"))
        return {"SDL_AUDIODRIVER=dummy"};
    return {};
}

std::filesystem::path ProgramPath(const std::string& name)
{
    const char* bin = std::getenv("JUKEBOX_BIN_DIR");
    return std::filesystem::path(bin != nullptr ? bin : JUKEBOX_BENCH_BIN_DIR) / name;
}

bool ProgramsBuilt(const char* bench, std::initializer_list<const char*> programs)
{
    for (const char* program : programs) {
        if (!std::filesystem::exists(ProgramPath(program))) {
            std::fprintf(stderr, "%s: %s is not built\n", bench, ProgramPath(program).c_str());
            return false;
        }
    }
    return true;
}

bool SanitizedBuild()
{
#ifdef JUKEBOX_BENCH_SANITIZED
    return true;
#else
    return false;
#endif
}

// The parent gets the child's pid at once, or -1 when fork fails, and has to wait for the child
// itself. Failures in the child show only as its exit status: 126 for the set-up, 127 for execv.
pid_t StartOnDiskDriver(const std::filesystem::path& program,
                        const std::filesystem::path& directory,
                        const std::vector<std::string>& arguments, const std::string& disk_file,
                        bool pace)
{
    const std::string path = program.string();
    const pid_t child = fork();
    if (child == 0) {
        // Done first, so a relative program path or disk file is taken from the new directory.
        if (chdir(directory.c_str()) != 0) _exit(126);
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout) ||
            !freopen("/dev/null", "w", stderr))
            _exit(126);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
        // When paced, an inherited value of this variable is left as it is.
        if (!pace) setenv("SDL_DISKAUDIODELAY", "0", 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // _exit skips the parent's exit handlers and the copied stdio buffers, which exit would
        // run and flush a second time.
        _exit(127);
    }
    return child;
}

namespace {

// Stops at the first byte that is not zero; an empty or unreadable file counts as silent.
bool HasSound(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char byte = 0;
    while (in.get(byte))
        if (byte != 0) return true;
    return false;
}

} // namespace

double MillisecondsUntilSound(const std::string& disk_file, BenchClock::time_point start,
                              std::chrono::microseconds poll)
{
    while (BenchClock::now() - start < std::chrono::seconds(5)) {
        struct stat status {};
        // A file not yet created or still empty just means another poll. Each look reads from the
        // start, and the time is taken after it, so the result includes the scan and up to about
        // one poll of delay.
        if (stat(disk_file.c_str(), &status) == 0 && status.st_size > 0 && HasSound(disk_file))
            return Milliseconds(BenchClock::now() - start).count();
        std::this_thread::sleep_for(poll);
    }
    return -1;
}
