// host/command_runner.h: hands one command line to the command interpreter and waits for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_identity.h"

class Console;
class CreatedFileInbox;
class ExitCleanup;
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
    // erase_only: the one file the command may erase (an ERASE of one of the run's own files),
    // which the inbox hands over with the link. The jukebox's own entries of the link's names are
    // never passed on: only the inbox sets them.
    void RunCommand(std::string_view command_line,
                    std::optional<FileIdentity> erase_only = std::nullopt);

    // Where the commands report the files they create from now on (none: they run without the
    // link, so they cannot report, and an erase is not held to one file).
    void SetInbox(CreatedFileInbox* inbox) { inbox_ = inbox; }
    // A command ended by SIGINT (the user's Ctrl-C went to it while it had the terminal) ends the
    // run through this cleanup as SIGINT from outside does (none: the run goes on).
    void SetExitCleanup(ExitCleanup* cleanup) { cleanup_ = cleanup; }

private:
    ProcessRunner& processes_;
    Console& console_;
    std::vector<std::string> environment_;
    std::string default_interpreter_;
    CreatedFileInbox* inbox_ = nullptr;
    ExitCleanup* cleanup_ = nullptr;
};
