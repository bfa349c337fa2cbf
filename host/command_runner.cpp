// host/command_runner.cpp: one command line handed to the command interpreter, its output
// written into the screen model while the jukebox waits for it.
#include "host/command_runner.h"

#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "common/error_code.h"
#include "console/console.h"
#include "host/created_files.h"
#include "host/process_runner.h"
#include "system/exit_cleanup.h"
#include "system/link_protocol.h"
#include "system/posix_errors.h"

namespace {

constexpr std::size_t LongestCommandLine = 124;
constexpr std::string_view InterpreterEntry = "COMSPEC=";

// The console's command state lasts exactly as long as the command, whichever way the call
// is left.
class CommandOnConsole {
public:
    explicit CommandOnConsole(Console& console) : console_(console) { console_.BeginCommand(); }
    ~CommandOnConsole() { console_.EndCommand(); }
    CommandOnConsole(const CommandOnConsole&) = delete;
    CommandOnConsole& operator=(const CommandOnConsole&) = delete;

private:
    Console& console_;
};

} // namespace

std::optional<std::string> InterpreterNamed(const std::vector<std::string>& environment)
{
    for (const std::string& entry : environment) {
        if (entry.starts_with(InterpreterEntry)) return entry.substr(InterpreterEntry.size());
    }
    return std::nullopt;
}

CommandRunner::CommandRunner(ProcessRunner& processes, Console& console,
                             std::vector<std::string> environment, std::string default_interpreter)
    : processes_(processes), console_(console), environment_(std::move(environment)),
      default_interpreter_(std::move(default_interpreter))
{
}

void CommandRunner::RunCommand(std::string_view command_line,
                               std::optional<FileIdentity> erase_only)
{
    if (command_line.size() > LongestCommandLine) Raise(ErrorCode::IllegalArgument);

    ProgramStart start{InterpreterNamed(environment_).value_or(default_interpreter_), {}, {}};
    for (const std::string& entry : environment_) {
        if (JukeboxLink::IsLinkEntry(entry)) continue;
        start.environment.push_back(entry);
    }
    // An empty line is handed over as an empty tail, without "/C".
    if (!command_line.empty()) start.arguments = {"/C", std::string(command_line)};
    if (inbox_ != nullptr) inbox_->Prepare(start, erase_only);

    int start_error = 0;
    int ending_signal = 0;
    {
        CommandOnConsole on_console(console_);
        StartResult started = processes_.Start(start);
        if (started.child) {
            while (const std::optional<std::string> bytes = started.child->ReadOutput()) {
                if (bytes->empty())
                    console_.CheckWindow();
                else
                    console_.WriteCommandOutput(*bytes);
            }
            started.child->Wait(); // the command's exit status means nothing to the jukebox
            ending_signal = started.child->EndingSignal();
        } else {
            start_error = started.error != 0 ? started.error : EINVAL;
        }
    }
    // Ctrl-C reaches the command while it has the terminal (the player restores its own and
    // ends by SIGINT, the shell passes that on): it was meant for the whole run.
    if (ending_signal == SIGINT && cleanup_ != nullptr) cleanup_->EndBySignal(SIGINT);
    if (start_error != 0) Raise(CodeForErrno(ErrnoContext::Start, start_error));
}
