// tests/kill_sweep/whole_sweep_test.cpp: the whole kill sweep, every system call of every program
// of a run, under the label "long" (ctest -L long). It prints each failing kill point, to run it
// again by itself (kill-at-call --kill PROGRAM:N), and the counts.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/kill_sweep/kill_sweep.h"

TEST(KillSweep, EveryKillPointOfAWholeRunRecovers)
{
    const KillSweep sweep;
    const auto calls = sweep.ListCalls();
    const std::vector<KillPoint> points = EveryKillPoint(calls);
    std::size_t done = 0;
    const SweepTally tally = sweep.TryAll(points, SweepJobs(), [&](const KillOutcome& outcome) {
        if (!outcome.recovered) std::printf("stuck: %s\n", Describe(outcome).c_str());
        if (++done % 100 == 0) std::printf("%zu of %zu kill points\n", done, points.size());
        std::fflush(stdout);
    });
    for (const auto& [program, names] : calls)
        std::printf("%s: %zu calls\n", program.c_str(), names.size());
    std::printf("kill points %zu, reached %zu, stuck %zu, user files lost %zu\n", tally.tried,
                tally.reached, tally.stuck, tally.user_files_lost);
    EXPECT_EQ(tally.user_files_lost, 0u);
    EXPECT_EQ(tally.stuck, 0u) << "of " << tally.tried << " kill points";
}
