// tests/fakes/fake_process_runner.cpp: scripted commands in place of started programs.
#include "tests/fakes/fake_process_runner.h"

#include <deque>
#include <utility>

namespace {

std::string CommandLineOf(const ProgramStart& start)
{
    if (start.arguments.size() == 2 && start.arguments[0] == "/C") return start.arguments[1];
    return {};
}

} // namespace

class FakeChildProcess final : public ChildProcess {
public:
    FakeChildProcess(FakeProcessRunner& runner, const ScriptedCommand& command)
        : runner_(runner), output_(command.output.begin(), command.output.end()),
          exit_status_(command.ending_signal != 0 ? 128 + command.ending_signal
                                                  : command.exit_status),
          ending_signal_(command.ending_signal)
    {
        ++runner_.running_;
    }
    ~FakeChildProcess() override
    {
        if (!waited_) --runner_.running_;
    }
    FakeChildProcess(const FakeChildProcess&) = delete;
    FakeChildProcess& operator=(const FakeChildProcess&) = delete;

    // An empty string in the script is a wait cut short.
    std::optional<std::string> ReadOutput() override
    {
        if (output_.empty()) return std::nullopt;
        std::string bytes = std::move(output_.front());
        output_.pop_front();
        return bytes;
    }

    int Wait() override
    {
        if (!waited_) --runner_.running_;
        waited_ = true;
        output_.clear();
        return exit_status_;
    }

    int EndingSignal() const override { return ending_signal_; }

private:
    FakeProcessRunner& runner_;
    std::deque<std::string> output_;
    int exit_status_;
    int ending_signal_;
    bool waited_ = false;
};

void FakeProcessRunner::Script(const std::string& command_line, ScriptedCommand command)
{
    scripts_[command_line] = std::move(command);
}

void FakeProcessRunner::RefuseProgram(const std::string& program, int error)
{
    if (error == 0) {
        refused_programs_.erase(program);
    } else {
        refused_programs_[program] = error;
    }
}

std::vector<std::string> FakeProcessRunner::CommandLines() const
{
    std::vector<std::string> lines;
    for (const auto& start : starts_)
        lines.push_back(CommandLineOf(start));
    return lines;
}

StartResult FakeProcessRunner::Start(const ProgramStart& start)
{
    starts_.push_back(start);
    if (const auto refused = refused_programs_.find(start.program);
        refused != refused_programs_.end()) {
        return {nullptr, refused->second};
    }
    static const ScriptedCommand Silent;
    const auto script = scripts_.find(CommandLineOf(start));
    const ScriptedCommand& command = script == scripts_.end() ? Silent : script->second;
    if (command.start_error != 0) return {nullptr, command.start_error};
    if (command.effect) command.effect();
    return {std::make_unique<FakeChildProcess>(*this, command), 0};
}
