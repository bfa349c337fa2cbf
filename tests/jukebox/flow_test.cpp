// tests/jukebox/flow_test.cpp: retry and continue land on the right steps.
#include "jukebox/flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A flow whose recovery answers from a script and records the codes it saw.
struct ScriptedFlow : Flow {
    explicit ScriptedFlow(std::vector<Resume> answers)
        : Flow([this](ErrorCode code) {
              seen.push_back(code);
              const Resume answer = answers_.at(next_++);
              return answer;
          }),
          answers_(std::move(answers))
    {
    }
    std::vector<ErrorCode> seen;
    std::vector<Resume> answers_;
    std::size_t next_ = 0;
};

TEST(Flow, RetryRunsTheFailedStepAgainUntilItSucceeds)
{
    ScriptedFlow flow({Resume::Retry, Resume::Retry});
    int attempts = 0;
    std::string trace;
    flow.Step([&] {
        ++attempts;
        if (attempts < 3) Raise(ErrorCode::DeviceTimeout);
        trace += "A";
    });
    flow.Step([&] { trace += "B"; });
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(trace, "AB");
    EXPECT_EQ(flow.seen, (std::vector{ErrorCode::DeviceTimeout, ErrorCode::DeviceTimeout}));
}

TEST(Flow, ContinueGoesOnWithTheNextStep)
{
    ScriptedFlow flow({Resume::Continue});
    std::string trace;
    flow.Step([&] {
        trace += "A";
        Raise(ErrorCode::FileNotFound);
        trace += "never";
    });
    flow.Step([&] { trace += "B"; });
    EXPECT_EQ(trace, "AB");
}

TEST(Flow, AFailedTestCountsAsHeldAndAFailureEndsItsBranch)
{
    ScriptedFlow flow({Resume::Continue, Resume::Continue});
    std::string trace;
    if (flow.Holds([&]() -> bool { Raise(ErrorCode::BadFileNameOrNumber); })) {
        flow.Step([&] { trace += "yes"; });
    } else {
        flow.Step([&] { trace += "no"; });
    }
    if (flow.Holds([] { return true; })) {
        flow.Step([&] { trace += "1"; });
        flow.Step([&] { Raise(ErrorCode::IllegalArgument); }); // last step of the branch
    } else {
        flow.Step([&] { trace += "else"; });
    }
    flow.Step([&] { trace += "after"; });
    EXPECT_EQ(trace, "yes1after");
    EXPECT_EQ(flow.seen, (std::vector{ErrorCode::BadFileNameOrNumber, ErrorCode::IllegalArgument}));
}

TEST(Flow, WithRecoveryOffAFailureLeavesWithItsLocation)
{
    ScriptedFlow flow({});
    flow.EnterPhase(7);
    flow.SwitchRecoveryOff();
    const unsigned line = __LINE__ + 2;
    try {
        flow.Step([] { Raise(ErrorCode::FileNotFound); });
        FAIL() << "the failure was swallowed";
    } catch (const UnrecoveredFailure& failure) {
        EXPECT_EQ(failure.code, ErrorCode::FileNotFound);
        EXPECT_EQ(failure.where.phase, 7);
        EXPECT_EQ(failure.where.line, line);
    }
    EXPECT_TRUE(flow.seen.empty());
}

TEST(Flow, AFailureWhileRecoveryRunsIsNotRecoveredAgain)
{
    int recoveries = 0;
    Flow flow([&](ErrorCode) -> Resume {
        ++recoveries;
        Raise(ErrorCode::DeviceIoError);
    });
    // Even a step nested in another step does not catch it.
    EXPECT_THROW(flow.Step([&] { flow.Step([] { Raise(ErrorCode::FileNotFound); }); }),
                 UnrecoveredFailure);
    EXPECT_EQ(recoveries, 1);
}

} // namespace
