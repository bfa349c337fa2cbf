// host/command_runner.h: hands one command line to the command interpreter and waits for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Console;
class ProcessRunner;

class CommandRunner {
public:
    // environment: the jukebox's own, entry by entry ("NAME=value"); default_interpreter: the
    // program used when no entry begins with exactly "COMSPEC=".
    CommandRunner(ProcessRunner& processes, Console& console, std::vector<std::string> environment,
                  std::string default_interpreter);

    // Over 124 characters: error 5, nothing started. Interpreter cannot start: 7 (no memory or
    // processes) or 5 (anything else). The command's exit status is ignored.
    void RunCommand(std::string_view command_line);

private:
    ProcessRunner& processes_;
    Console& console_;
    std::vector<std::string> environment_;
    std::string default_interpreter_;
};
