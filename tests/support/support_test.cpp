// tests/support/support_test.cpp: the support kit the other tests stand on: lines, whole files,
// the shared corpus's skip reasons, and the program runner's input, environment, status, signal,
// time limit, output pipe and terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/work_area.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(SupportLines, EndAtLfOrCrLfAndCrLfLinesOnlyAtCrLf)
{
    const struct {
        std::string text;
        Strings lines, crlf_lines;
    } cases[] = {
        {"", {}, {}},
        {"one", {"one"}, {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}, {"one", "two"}},
        {"one\ntwo", {"one", "two"}, {"one\ntwo"}},
        {"a\n\nb\n", {"a", "", "b"}, {"a\n\nb\n"}},
        {"cr\ronly\r\n", {"cr\ronly"}, {"cr\ronly"}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.text);
        EXPECT_EQ(Lines(test_case.text), test_case.lines);
        EXPECT_EQ(CrLfLines(test_case.text), test_case.crlf_lines);
    }
}

TEST(SupportFiles, ReadBackWhatWasWrittenAndRefuseAMissingFile)
{
    const WorkArea area;
    const std::string bytes("\0\x1A\r\nend", 6);
    WriteWholeFile(area.Path() / "f", bytes);
    EXPECT_EQ(ReadWholeFile(area.Path() / "f"), bytes);
    EXPECT_THROW(ReadWholeFile(area.Path() / "missing"), std::runtime_error);
    EXPECT_THROW(WriteWholeFile(area.Path() / "no" / "f", bytes), std::runtime_error);
}

TEST(SupportSharedCorpus, NamesEveryMissingPartAndWhereItWasLookedFor)
{
    const std::optional<std::string> missing = MissingCorpusParts({"no-such-part", "nor-this"});
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find("no-such-part, nor-this"), std::string::npos) << *missing;
    EXPECT_NE(missing->find(SharedCorpus().string()), std::string::npos) << *missing;
    EXPECT_EQ(MissingCorpusParts({}), std::nullopt);
}

ProgramRun Shell(const std::string& script, ProgramCall call = {})
{
    call.program = "/bin/sh";
    call.arguments = {"-c", script};
    return RunProgram(call);
}

TEST(SupportProgramRun, GivesTheProgramItsInputDirectoryAndArgumentsAndKeepsBothOutputs)
{
    const WorkArea area;
    const ProgramRun run =
        Shell("cat; pwd; echo \"$0\" >&2; exit 3", {.directory = area.Path(), .input = "typed\n"});
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, "typed\n" + area.Path().string() + "\n");
    EXPECT_EQ(run.err, "/bin/sh\n");
    EXPECT_EQ(Shell("cat").out, ""); // no input given: /dev/null
}

TEST(SupportProgramRun, SetsEntriesOverTheEnvironmentOrGivesOnlyThem)
{
    setenv("SUPPORT_TEST_OUTER", "outer", 1);
    const std::string script = "echo \"${SUPPORT_TEST_OUTER-unset} ${ADDED-unset}\"";
    EXPECT_EQ(Shell(script, {.environment = {"ADDED=1"}}).out, "outer 1\n");
    EXPECT_EQ(Shell(script, {.environment = {"SUPPORT_TEST_OUTER=replaced"}}).out,
              "replaced unset\n");
    EXPECT_EQ(Shell(script, {.environment = {"ADDED=2"}, .clean_environment = true}).out,
              "unset 2\n");
    unsetenv("SUPPORT_TEST_OUTER");
}

// The programs the tests run keep their state in the build, never in the user's own state
// directory, unless a test names one.
TEST(SupportProgramRun, KeepsTheProgramsStateInTheBuildUnlessTold)
{
    const std::string script = "echo \"${XDG_STATE_HOME-unset}\"";
    EXPECT_EQ(Shell(script).out, TestStateHome().string() + "\n");
    EXPECT_EQ(Shell(script, {.environment = {"XDG_STATE_HOME=/elsewhere"}}).out, "/elsewhere\n");
    const WorkArea area;
    PtySession shell("/bin/sh", area.Path(), {}, {}, {"-c", "echo \"state=$XDG_STATE_HOME\""});
    EXPECT_TRUE(shell.WaitForScreenText("state=" + TestStateHome().string()));
    EXPECT_EQ(shell.WaitForExit(std::chrono::seconds(10)), 0);
}

TEST(SupportProgramRun, TellsASignalFromAnExitAndKillsARunPastItsLimit)
{
    const ProgramRun signalled = Shell("kill -TERM $$");
    EXPECT_EQ(signalled.exit_status, -1);
    EXPECT_EQ(signalled.signal, SIGTERM);

    const ProgramRun slow = Shell("echo started; exec sleep 30", {.time_limit = 200ms});
    EXPECT_TRUE(slow.timed_out);
    EXPECT_EQ(slow.signal, SIGKILL);
    EXPECT_EQ(slow.out, "started\n");
    EXPECT_LT(slow.took, 20s); // ended by the limit, not by the sleep
    EXPECT_THROW(RunProgram({.program = "/nonexistent/program"}), std::runtime_error);
}

// A pipe where a file would be, read while the program writes more than the pipe holds.
TEST(SupportProgramRun, GivesThePipedOutputWholeAsItComes)
{
    const std::string script = "if [ -p /dev/stdout ]; then echo pipe; else echo file; fi";
    EXPECT_EQ(Shell(script).out, "file\n");
    EXPECT_EQ(Shell(script, {.output_to_pipe = true}).out, "pipe\n");
    const ProgramRun large = Shell("head -c 300000 /dev/zero", {.output_to_pipe = true});
    EXPECT_EQ(large.exit_status, 0);
    EXPECT_EQ(large.out, std::string(300000, '\0'));
}

// On a terminal of its own the program may set the terminal's mode; as a background job it is
// stopped for trying. A hang-up ends it, unless it ignores SIGHUP and sees its input end.
TEST(SupportProgramRun, GivesAControllingTerminalInFrontOrBehindAndHangsItUp)
{
    const ProgramRun front =
        Shell("stty -echo < /dev/tty && tty", {.terminal = ProgramTerminal::Controlling});
    EXPECT_EQ(front.exit_status, 0) << front.err;
    EXPECT_TRUE(front.out.starts_with("/dev/pts/")) << front.out;

    const ProgramRun behind = Shell("stty -echo", {.terminal = ProgramTerminal::BackgroundJob});
    EXPECT_EQ(behind.stopped_by, SIGTTOU);
    EXPECT_FALSE(behind.timed_out);
    EXPECT_EQ(Shell("exit 4", {.terminal = ProgramTerminal::BackgroundJob}).exit_status, 4);

    const auto hang_up = [](RunningProgram& program) {
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(program.Ended());
        program.HangUp();
    };
    const ProgramRun hung_up =
        Shell("read line || echo ended",
              {.terminal = ProgramTerminal::Controlling, .while_running = hang_up});
    EXPECT_EQ(hung_up.signal, SIGHUP);
    const ProgramRun ignored =
        Shell("read line || echo ended", {.terminal = ProgramTerminal::Controlling,
                                          .ignore_hang_up = true,
                                          .while_running = hang_up});
    EXPECT_EQ(ignored.exit_status, 0) << ignored.err;
    EXPECT_EQ(ignored.out, "ended\n"); // its read failed at the end of its input
}

} // namespace
