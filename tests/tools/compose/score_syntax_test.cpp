// tests/tools/compose/score_syntax_test.cpp: what the signs of a score mean, read back as timed
// notes.
#include <gtest/gtest.h>

#include <string>

#include "tools/compose/score_parser.h"

namespace {

struct Played {
    std::int64_t start, sounding;
    int key;
    bool operator==(const Played&) const = default;
};
void PrintTo(const Played& note, std::ostream* out)
{
    *out << "key " << note.key << " at " << note.start << " for " << note.sounding;
}

// The notes of the first voice of a score that declares it with gate=100 unless told otherwise.
std::vector<Played> NotesOf(const std::string& music, const std::string& header = "",
                            const std::string& voice = "gate=100")
{
    const Score score =
        ParseScore(header + "voice v channel=1 patch=piano " + voice + "\nv: " + music + "\n", "t");
    std::vector<Played> notes;
    for (const TimedNote& note : score.voices.at(0).notes) {
        notes.push_back({note.start, note.sounding, note.key});
    }
    return notes;
}

constexpr std::int64_t Q = UnitsPerQuarter;

TEST(ScoreSyntax, PitchesAndLengths)
{
    struct Case {
        std::string music;
        std::vector<Played> notes;
    };
    const Case cases[] = {
        {"C4 c4 C#4 Db4 Cb4 B#3 Bb3 G9 C0",
         {{0, Q, 60},
          {Q, Q, 60},
          {2 * Q, Q, 61},
          {3 * Q, Q, 61},
          {4 * Q, Q, 59},
          {5 * Q, Q, 60},
          {6 * Q, Q, 58},
          {7 * Q, Q, 127},
          {8 * Q, Q, 12}}},
        // Dots, ties, triplets; a note without a length keeps the one before it.
        {"A4:4. A4:8 A4:2+8 A4:12 A4 A4 A4:1..",
         {{0, 3 * Q / 2, 69},
          {3 * Q / 2, Q / 2, 69},
          {2 * Q, 5 * Q / 2, 69},
          {9 * Q / 2, Q / 3, 69},
          {29 * Q / 6, Q / 3, 69},
          {31 * Q / 6, Q / 3, 69},
          {11 * Q / 2, 7 * Q, 69}}},
        {"C4+E4+G4:2 r:4 ~:8", {}}, // a rest ends the chord: the tie after it has nothing
        {"C4+E4:2 ~:4 r D4", {{0, 3 * Q, 60}, {0, 3 * Q, 64}, {4 * Q, Q, 62}}},
        // '#' starting a word is a comment, inside a word a sharp.
        {"C4 F#4 # G4 G4", {{0, Q, 60}, {Q, Q, 66}}},
        // Groups and their moves and repeats nest.
        {"[C4:8 [D4]^2*2]*2", // brackets may touch the notes and each other
         {{0, Q / 2, 60},
          {Q / 2, Q / 2, 64},
          {Q, Q / 2, 64},
          {3 * Q / 2, Q / 2, 60},
          {2 * Q, Q / 2, 64},
          {5 * Q / 2, Q / 2, 64}}},
        {"[ C4:8 [ D4 ]^2*2 ]*2",
         {{0, Q / 2, 60},
          {Q / 2, Q / 2, 64},
          {Q, Q / 2, 64},
          {3 * Q / 2, Q / 2, 60},
          {2 * Q, Q / 2, 64},
          {5 * Q / 2, Q / 2, 64}}},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.music);
        if (test_case.notes.empty()) {
            EXPECT_THROW(NotesOf(test_case.music), ScoreError);
        } else {
            EXPECT_EQ(NotesOf(test_case.music), test_case.notes);
        }
    }
}

TEST(ScoreSyntax, PhrasesKeepTheirOwnLengthsAndMoveWithTheCall)
{
    // The phrase starts with a quarter whatever the caller played last, and the caller's
    // next note keeps the caller's own last length.
    const std::vector<Played> notes = NotesOf("C4:2 @up^12*2 D4", "phrase up: E4 F4:8\n");
    const std::vector<Played> expected{{0, 2 * Q, 60},         {2 * Q, Q, 76},
                                       {3 * Q, Q / 2, 77},     {7 * Q / 2, Q, 76},
                                       {9 * Q / 2, Q / 2, 77}, {5 * Q, 2 * Q, 62}};
    EXPECT_EQ(notes, expected);
}

TEST(ScoreSyntax, GateShortensTheSoundingPartAndTiesLengthenIt)
{
    const std::vector<Played> notes = NotesOf("C4:4 gate=50 D4 ~:4 E4:2", "", "gate=75");
    const std::vector<Played> expected{{0, 72, 60}, {Q, Q, 62}, {3 * Q, Q, 64}};
    EXPECT_EQ(notes, expected);
}

TEST(ScoreSyntax, ContinuationLinesBarsAndAPickup)
{
    // A pickup before the first bar line, a phrase that ends mid-bar and the next call that
    // completes it, and music spread over indented lines with blank lines between.
    const Score score = ParseScore("time 3/4\n"
                                   "phrase line: E4 | A4:2 B4:4 | C5:2\n"
                                   "voice v channel=1 patch=flute\n"
                                   "v: @line\n"
                                   "\n"
                                   "   @line E5 |\n"
                                   "   D5:2. |\n",
                                   "t");
    ASSERT_EQ(score.voices.size(), 1u);
    EXPECT_EQ(score.voices[0].notes.size(), 10u);
    EXPECT_EQ(score.voices[0].end, 16 * Q);
}

TEST(ScoreSyntax, SpeedShortensWhatFollowsButBarsCountAsWritten)
{
    const Score score =
        ParseScore("time 2/4\nvoice v channel=1 patch=flute gate=100\n"
                   "v: C4 D4 | speed=2 E4 F4 | speed=3/2 G4:8 A4 B4 C5 | speed=1 D5:2 |\n",
                   "t");
    std::vector<Played> notes;
    for (const TimedNote& note : score.voices.at(0).notes) {
        notes.push_back({note.start, note.sounding, note.key});
    }
    const std::vector<Played> expected{{0, Q, 60},
                                       {Q, Q, 62},
                                       {2 * Q, Q / 2, 64},
                                       {5 * Q / 2, Q / 2, 65},
                                       {3 * Q, Q / 3, 67},
                                       {10 * Q / 3, Q / 3, 69},
                                       {11 * Q / 3, Q / 3, 71},
                                       {4 * Q, Q / 3, 72},
                                       {13 * Q / 3, 2 * Q, 74}};
    EXPECT_EQ(notes, expected);
}

TEST(ScoreSyntax, SettingsBecomeChannelEventsWhereTheyStand)
{
    const Score score = ParseScore("voice v channel=4 patch=piano tune=5\n"
                                   "v: C4 patch=bell vel=70 D4 level=-9 mark=3 tune=-2 E4\n",
                                   "t");
    const Voice& voice = score.voices.at(0);
    EXPECT_EQ(voice.channel, 3);
    ASSERT_EQ(voice.events.size(), 6u);
    const auto program = ChannelEvent::Kind::Program;
    EXPECT_EQ(voice.events[0].kind, program);
    EXPECT_EQ(voice.events[0].patch.name, "piano");
    EXPECT_EQ(voice.events[1].controller, 0x68); // tune=5: up
    EXPECT_EQ(voice.events[1].value, 5);
    EXPECT_EQ(voice.events[2].at, Q);
    EXPECT_EQ(voice.events[2].patch.name, "bell");
    EXPECT_EQ(voice.events[3].at, 2 * Q); // level: the same patch again, softer
    EXPECT_EQ(voice.events[3].patch.name, "bell");
    EXPECT_EQ(voice.events[3].level_db, -9);
    EXPECT_EQ(voice.events[4].controller, 0x66);
    EXPECT_EQ(voice.events[4].value, 3);
    EXPECT_EQ(voice.events[5].controller, 0x69); // tune=-2: down
    EXPECT_EQ(voice.events[5].value, 2);
    EXPECT_EQ(voice.notes.at(0).velocity, 100);
    EXPECT_EQ(voice.notes.at(1).velocity, 70);
}

} // namespace
