// tests/console/session_driver.cpp: a small program on a TerminalSession for the end-to-end tests
// and the latency benchmark. It draws a title, shows the codes of each key pressed, and ends on
// "q" or when redirected input runs out; "!" aborts it and "#" makes it fault. With the argument
// "watch" it also creates WATCHED.TMP and starts a child in its own process group, both left for
// the exit cleanup to undo.
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/terminal_session.h"
#include "system/exit_cleanup.h"

extern char** environ;

namespace {

void StartWatchedWork(Console& console, ExitCleanup& cleanup)
{
    std::ofstream("WATCHED.TMP") << "made by the driver\n";
    struct stat status {};
    if (stat("WATCHED.TMP", &status) == 0) {
        cleanup.WatchCreatedFile("WATCHED.TMP", {static_cast<std::uint64_t>(status.st_dev),
                                                 static_cast<std::uint64_t>(status.st_ino)});
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char program[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sleep", nullptr, &attributes, argv, environ) == 0) {
        cleanup.WatchChildGroup(child);
        console.WriteText("CHILD " + std::to_string(child) + " ", true);
    }
    posix_spawnattr_destroy(&attributes);
}

// A write to a page that may not be written: a fault the processor raises.
void Fault()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
}

void ShowKeys(Console& console)
{
    std::string typed;
    int count = 0;
    for (;;) {
        Text key = console.PollKey();
        if (key.empty()) {
            console.WaitUntilKeyReady();
            continue;
        }
        if (key == "q") return;
        if (key == "!") std::abort();
        if (key == "#") Fault();
        std::string codes;
        for (char character : key)
            codes += " " + std::to_string(static_cast<std::uint8_t>(character));
        typed += codes;
        if (typed.size() > 70) typed.erase(0, typed.size() - 70);
        console.MoveCursor(5, 1);
        console.WriteText("KEY" + codes + "      ", false);
        console.MoveCursor(6, 1);
        console.WriteText("COUNT " + std::to_string(++count), false);
        console.MoveCursor(7, 1);
        console.WriteText("TYPED" + typed, false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    TerminalSession session(ProcessExitCleanup());
    Console console(session.View(), session.Keys());
    console.SetColour(14, 1);
    console.WriteText("DRIVER READY", true);
    console.SetColour(7, 0);
    if (mode == "watch") StartWatchedWork(console, ProcessExitCleanup());
    try {
        ShowKeys(console);
    } catch (const InputExhausted&) {
        // redirected input ran out: the normal end
    }
    console.MoveCursor(20, 1);
    console.WriteText("DRIVER DONE", false);
    return 0;
}
