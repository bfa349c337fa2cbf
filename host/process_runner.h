// host/process_runner.h: starting another program and reading what it writes, as the command
// runner sees it. Nothing above this seam includes a POSIX header.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ProgramStart {
    std::string program;                  // the program file's path, not searched for
    std::vector<std::string> arguments;   // after the program's own name
    std::vector<std::string> environment; // the whole environment, "NAME=value" entry by entry
    int shared_descriptor = -1;           // a descriptor the program keeps open (-1: none)
    // A descriptor watched while the program runs, and what to do each time it is readable.
    int watched_descriptor = -1;
    std::function<void()> on_watched_ready{};
};

// A started program: its standard output and standard error, which share one stream, and its
// end. Destroying it before Wait ends the program's process group and waits for it.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // The next bytes it wrote, waiting for them; nothing once no more can come. An empty text
    // when the wait was cut short before any came (the window may have changed size): the
    // caller looks at its screen and reads again.
    virtual std::optional<std::string> ReadOutput() = 0;
    // Waits for the end; the exit status, or 128 plus the signal that ended it.
    virtual int Wait() = 0;
    // After Wait: the signal that ended it, 0 when it exited.
    virtual int EndingSignal() const = 0;
};

struct StartResult {
    std::unique_ptr<ChildProcess> child; // null when the program could not be started
    int error = 0;                       // then the errno value the host gave
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // The program runs in the caller's working directory, in a process group of its own.
    virtual StartResult Start(const ProgramStart& start) = 0;
};
