// tests/tools/compose/variations_test.cpp: the generated songs of the tune book.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/files.h"
#include "tests/tools/compose/cmf_reader.h"
#include "tests/tools/compose/source_tree.h"
#include "tools/compose/compose.h"
#include "tools/compose/variations.h"

namespace {

TEST(Variations, EveryTuneOfTheBookIsDifferentAndShort)
{
    const auto seed_path = SourceTree() / "demo" / "seed" / "little_tune.txt";
    const Score seed = ParseScore(ReadWholeFile(seed_path), seed_path.string());

    const std::vector<Score> songs = MakeVariations(seed, 150);
    ASSERT_EQ(songs.size(), 150u);
    std::set<std::vector<std::uint8_t>> distinct;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::vector<std::uint8_t> file = EncodeCmf(songs[i]);
        distinct.insert(file);
        const ReadCmf song = ReadCmfFile(file);
        EXPECT_EQ(song.title, "Little Tune " + std::to_string(i + 1));
        EXPECT_GE(song.Seconds(), 5.0);
        EXPECT_LE(song.Seconds(), 10.0);
    }
    EXPECT_EQ(distinct.size(), songs.size());
    EXPECT_EQ(EncodeCmf(MakeVariations(seed, 3)[2]), EncodeCmf(songs[2])); // the same every build
}

TEST(Variations, MoveTheTunesButNotTheDrumsOrTheBass)
{
    const Score seed =
        ParseScore("title \"Seed\"\nrhythm on\nvoice tune channel=1 patch=flute\n"
                   "voice low channel=2 patch=bass\nvoice kick channel=12 patch=kick\n"
                   "tune: C4 G9\nlow: C2:2\nkick: C2 C2\n",
                   "seed");
    const std::vector<Score> songs = MakeVariations(seed, 6);
    // The second song is a fourth higher; a note that would leave the keyboard drops an octave.
    const Score& second = songs[1];
    ASSERT_EQ(second.voices.size(), 3u);
    EXPECT_EQ(second.voices[0].notes[0].key, 60 + 5);
    EXPECT_EQ(second.voices[0].notes[1].key, 127 + 5 - 12);
    EXPECT_EQ(second.voices[1].notes[0].key, 36 + 5);
    EXPECT_EQ(second.voices[2].notes[0].key, 36);
    EXPECT_NE(second.voices[0].events[0].patch.name, "flute");
    EXPECT_EQ(second.voices[1].events[0].patch.name, "bass");
    EXPECT_EQ(second.tempo_bpm, 120);
    // Songs four to six leave the drums out and with them rhythm mode.
    EXPECT_FALSE(songs[3].rhythm_mode);
    EXPECT_EQ(songs[3].voices.size(), 2u);
    EXPECT_NE(songs[3].remarks.find("no drums"), std::string::npos);
}

// A seed that changes its level again and again names its instrument once in the remarks, so
// the remarks stay short however many changes there are (they used to list the instrument at
// every change and ran past what the file's header can point to).
TEST(Variations, NameEachInstrumentOnceInTheRemarks)
{
    std::string music;
    for (int change = 0; change < 10'000; ++change)
        music += change % 2 == 0 ? " level=-1 C4:64" : " level=-0 C4:64";
    const Score seed = ParseScore(
        "title \"Seed\"\nvoice tune channel=1 patch=flute\ntune:" + music + "\n", "seed");
    const Score song = MakeVariations(seed, 1).front();
    const std::string instrument = song.voices[0].events[0].patch.name;
    EXPECT_EQ(song.remarks, "Variation 1 on Seed: 0 semitones, 120 beats a minute, " + instrument);
    EXPECT_EQ(ReadCmfFile(EncodeCmf(song)).remarks, song.remarks);
}

} // namespace
