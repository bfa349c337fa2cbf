// host/command_runner.h: hands one command line to the command interpreter and waits for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Console;
class CreatedFileInbox;
class ProcessRunner;

// The interpreter the environment names: the rest of its first entry that begins with exactly
// "COMSPEC=" ("comspec=" or "COMSPEC =" name none).
std::optional<std::string> InterpreterNamed(const std::vector<std::string>& environment);

class CommandRunner {
public:
    // environment: the jukebox's own, entry by entry ("NAME=value"); default_interpreter: the
    // program used when no entry begins with exactly "COMSPEC=".
    CommandRunner(ProcessRunner& processes, Console& console, std::vector<std::string> environment,
                  std::string default_interpreter);

    // Over 124 characters: error 5, nothing started. Interpreter cannot start: 7 (no memory or
    // processes) or 5 (anything else). The command's exit status is ignored.
    // extra_environment: entries the command gets besides the jukebox's own ("NAME=value"). The
    // jukebox's own entries of the link's names are never passed on: only the inbox sets them.
    void RunCommand(std::string_view command_line,
                    const std::vector<std::string>& extra_environment = {});

    // Where the commands report the files they create from now on (none: they cannot report).
    void SetInbox(CreatedFileInbox* inbox) { inbox_ = inbox; }

private:
    ProcessRunner& processes_;
    Console& console_;
    std::vector<std::string> environment_;
    std::string default_interpreter_;
    CreatedFileInbox* inbox_ = nullptr;
};
