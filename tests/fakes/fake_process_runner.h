// tests/fakes/fake_process_runner.h: a process runner that plays scripted commands instead of
// starting programs. A command is found by the command line the interpreter was given
// (the argument after "/C"), so a test scripts "DIR *.ZIP > ZEBL" as the jukebox writes it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/process_runner.h"

struct ScriptedCommand {
    // Runs when the command starts, before any output is read: the files the command leaves,
    // written through a FakeFileSystem the test holds, or checks of the state meanwhile.
    std::function<void()> effect{};
    // What it writes on stdout and stderr, one read a string; an empty string is a read cut
    // short by a change of the window's size.
    std::vector<std::string> output{};
    int exit_status = 0;
    int ending_signal = 0; // a signal that ends the command (its status is then 128 plus it)
    int start_error = 0;   // an errno value: the interpreter fails to start
};

class FakeProcessRunner final : public ProcessRunner {
public:
    // A line without a script starts, writes nothing and exits 0.
    void Script(const std::string& command_line, ScriptedCommand command);
    // Starting this program fails with the errno value, whatever the line (0 lifts it).
    void RefuseProgram(const std::string& program, int error);

    // Every start asked for, in order, refused ones included.
    const std::vector<ProgramStart>& Starts() const { return starts_; }
    // The command lines of the starts, "" for a start without "/C" and a line.
    std::vector<std::string> CommandLines() const;
    // Started programs not yet waited for.
    int Running() const { return running_; }

    StartResult Start(const ProgramStart& start) override;

private:
    friend class FakeChildProcess;
    std::map<std::string, ScriptedCommand> scripts_;
    std::map<std::string, int> refused_programs_;
    std::vector<ProgramStart> starts_;
    int running_ = 0;
};
