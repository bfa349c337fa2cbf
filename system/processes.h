// system/processes.h: processes: this one's id, whether another is still there, and a program run
// to its end, which the jukebox's command runner and the shell both wait for the same way.
#pragma once

#include <string>
#include <vector>

[[nodiscard]] long ProcessId();
[[nodiscard]] unsigned EffectiveUser();
// False only when no process of that id exists (a process of another user is there).
[[nodiscard]] bool ProcessExists(long pid);
// True when the terminal fd is open on has a foreground process group, and it is not this
// process's: started in the background ("playcmf SONG &").
[[nodiscard]] bool IsBackgroundJob(int terminal_fd);

// Waits for the child to end: its exit status, or 128 plus the signal that ended it (then also
// in ending_signal, when given; else that is 0); -1 when it cannot be waited for.
[[nodiscard]] int WaitForExit(long pid, int* ending_signal = nullptr);

// What a child is doing, asked without waiting: still running, stopped (signal: the signal that
// stopped it), or ended; an ended child is reaped, and its end given as WaitForExit gives it
// (signal: the signal that ended it, else 0).
struct ChildState {
    enum class Kind { Running, Stopped, Ended } kind = Kind::Running;
    int status = 0;
    int signal = 0;
};
[[nodiscard]] ChildState LookAtChild(long pid);

// Ends this process by the signal, as that signal from outside with its default action would:
// for a program that passes on how its own child ended. Safe inside a signal handler.
[[noreturn]] void EndBySignal(int signal_number);

// The program's name and its arguments, and the environment, as a program is started with them.
struct ProgramCall {
    std::string program;                // the file to run
    std::vector<std::string> arguments; // the first is the name the program sees for itself
};
// Starts the program as a child with this process's environment and waits for it (WaitForExit);
// start_error is the errno value of a failed start (and status is then 0).
struct ProgramEnd {
    int status = 0;
    int start_error = 0;
    int signal = 0; // the signal that ended it, 0 when it exited
};
[[nodiscard]] ProgramEnd RunAndWait(const ProgramCall& call);
// Replaces this process by the program with this process's environment; returns only when that
// failed, with the errno value.
[[nodiscard]] int ReplaceProcess(const ProgramCall& call);
