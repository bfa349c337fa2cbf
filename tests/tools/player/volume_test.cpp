// tests/tools/player/volume_test.cpp: the volume's steps, its names on the command line, and
// samples scaled by it, saturating at the 16-bit limits.
#include "tools/player/volume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks Volume as a value: Louder and Softer return a new volume, Named turns text into one or
// into nothing, and Apply scales samples in place. Muted is a state of its own below -40 dB, and
// one step up from it leads back to -40 dB.
TEST(Volume, StepsByTwoDecibelsFromMinusFortyToSixAndMutesBelow)
{
    Volume volume;
    EXPECT_EQ(volume.Text(), "0 dB");
    for (const char* expected : {"+2 dB", "+4 dB", "+6 dB", "+6 dB"}) {
        volume = volume.Louder();
        EXPECT_EQ(volume.Text(), expected);
    }
    volume = Volume::Decibels(-38);
    volume = volume.Softer();
    EXPECT_EQ(volume.Text(), "-40 dB");
    volume = volume.Softer();
    EXPECT_TRUE(volume.IsMuted());
    EXPECT_EQ(volume.Text(), "muted");
    EXPECT_TRUE(volume.Softer().IsMuted());
    EXPECT_EQ(volume.Louder().Text(), "-40 dB");
}

TEST(Volume, TakesAWholeNumberOfDecibelsInRangeOrMute)
{
    // The text may name any whole number in the range, so -7 is accepted although steps of two
    // from 0 dB never reach it.
    for (const char* good : {"-40", "0", "6", "+6", "-7"})
        EXPECT_TRUE(Volume::Named(good).has_value()) << good;
    EXPECT_EQ(Volume::Named("-7")->InDecibels(), -7);
    EXPECT_TRUE(Volume::Named("mute")->IsMuted());
    for (const char* bad : {"", "7", "-41", "3.5", "loud", "6dB", "+", "--2"})
        EXPECT_FALSE(Volume::Named(bad).has_value()) << bad;
}

TEST(Volume, ScalesSamplesAndSaturatesWithoutWrapping)
{
    struct Case {
        int decibels;
        std::int16_t in, out;
    };
    // The factor is 10^(dB/20). At -6 dB it is 0.501187, so 10000 becomes 5011.87 and is rounded
    // to 5012, with the negative sample mirroring it. At +6 dB it is 1.99526, so 20000 would
    // become 39905 and is held at 32767.
    for (const Case& c : std::vector<Case>{{0, 12345, 12345},
                                           {-6, 10000, 5012},
                                           {-6, -10000, -5012},
                                           {-40, 10000, 100},
                                           {6, 10000, 19953},
                                           {6, 20000, 32767},
                                           {6, -20000, -32768},
                                           {6, 32767, 32767},
                                           {6, -32768, -32768}}) {
        std::vector<std::int16_t> samples{c.in};
        Volume::Decibels(c.decibels).Apply(samples);
        EXPECT_EQ(samples[0], c.out) << c.decibels << " dB on " << c.in;
    }
    std::vector<std::int16_t> samples{32767, -32768, 5};
    Volume::Muted().Apply(samples);
    EXPECT_EQ(samples, (std::vector<std::int16_t>{0, 0, 0}));
}

} // namespace
