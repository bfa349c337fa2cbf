// tests/kill_sweep/kill_sweep_test.cpp: a sample of the kill sweep, in the ordinary suite: each
// program killed at the calls that make, name, send or remove files, and at a few more spread
// over its run; after each, a second run must play and leave the directory as it was.
#include <gtest/gtest.h>

#include "tests/kill_sweep/kill_sweep.h"

TEST(KillSweep, EveryKillPointOfTheSampleRecovers)
{
    const KillSweep sweep;
    const auto calls = sweep.ListCalls();
    for (const std::string& program : KillSweep::Programs())
        ASSERT_GT(calls.count(program), 0u) << program << " never ran in the traced run";
    const std::vector<KillPoint> points = SampleKillPoints(calls, 4);
    const SweepTally tally = sweep.TryAll(points, SweepJobs());
    for (const KillOutcome& failure : tally.failures)
        ADD_FAILURE() << Describe(failure);
    EXPECT_EQ(tally.user_files_lost, 0u);
    EXPECT_EQ(tally.stuck, 0u) << "of " << tally.tried << " kill points";
    EXPECT_GT(tally.reached, tally.tried / 2);
}
