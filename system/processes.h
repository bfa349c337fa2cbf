// system/processes.h: processes: this one's id, whether another is still there, and a program run
// to its end, which the jukebox's command runner and the shell both wait for the same way.
#pragma once

#include <memory>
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
// What a child gets done before its exec, in the order the calls asked for it (the group and the
// signals first, whatever the order). The first refusal in building it is kept, and the program
// is then not started.
class ChildSetup {
public:
    ChildSetup();
    ~ChildSetup();
    ChildSetup(const ChildSetup&) = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;

    // A process group of its own, every signal at its default action and none blocked (a
    // handled signal is reset by exec anyway; an ignored one would stay ignored).
    void OwnGroupAndDefaultSignals();
    // Its group made the foreground group of the terminal fd is open on (done while every
    // signal is still blocked in the child, so that a background group may take it).
    void TakeTerminal(int terminal_fd);
    void CopyOnto(int fd, int target);
    void CloseFrom(int lowest_fd);
    void Close(int fd);

    struct Parts;
    const Parts& Built() const { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// Starts the program as a child: with environment ("NAME=value" entries; none: this process's
// own) and setup (none: the child keeps what it inherits). The child shares this process's
// memory until its exec, and a failed exec is reported here, the child waited for. The errno
// value of a failed start, 0 with pid set on success. The one start of the shell's programs
// and the jukebox's commands.
[[nodiscard]] int StartProgram(const ProgramCall& call, const std::vector<std::string>* environment,
                               const ChildSetup* setup, long& pid);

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
