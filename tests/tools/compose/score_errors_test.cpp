// tests/tools/compose/score_errors_test.cpp: each fault of a score is named at its line and column.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/compose/cmf_reader.h"
#include "tools/compose/compose.h"

namespace {

constexpr const char* Piano = "voice v channel=1 patch=piano\n";

// A score whose voices need `count` instruments: each voice's patch at its own level, then at
// -1 dB, -2 dB and so on, 41 levels to a voice.
std::string ScoreOfInstruments(int count)
{
    constexpr const char* Patches[] = {"piano", "flute", "harp", "organ"};
    std::string score;
    for (std::size_t voice = 0; count > 0; ++voice) {
        const std::string name(1, static_cast<char>('a' + voice));
        score += "voice " + name + " channel=" + std::to_string(voice + 1) +
                 " patch=" + Patches[voice] + "\n" + name + ": C4:16";
        --count;
        for (int level = 1; level <= 40 && count > 0; ++level, --count)
            score += " level=-" + std::to_string(level) + " C4:16";
        score += "\n";
    }
    return score;
}

struct BrokenScore {
    std::string text;
    int line, column;
    std::string message; // a part of the message
};

const BrokenScore BrokenScores[] = {
    {std::string(Piano) + "v: C4 H4 D4\n", 2, 7, "unknown note 'H4'"},
    {std::string(Piano) + "v: C\n", 2, 4, "note 'C' needs an octave"},
    {std::string(Piano) + "v: C4:5\n", 2, 7, "unknown length '5'"},
    {std::string(Piano) + "v: C4:4+\n", 2, 9, "unknown length ''"},
    {std::string(Piano) + "v: C4:4x\n", 2, 8, "unexpected 'x'"},
    {std::string(Piano) + "v: C4+C4\n", 2, 7, "the chord has 'C4' twice"},
    {std::string(Piano) + "v: r5\n", 2, 4, "unknown note 'r5'"},
    {std::string(Piano) + "v: ~:4 C4\n", 2, 4, "'~' ties nothing"},
    {std::string(Piano) + "v: C4 [ D4 E4\n", 2, 7, "'[' is never closed"},
    {std::string(Piano) + "v: C4 ]*2\n", 2, 7, "']' closes no group"},
    {std::string(Piano) + "v: [ C4 ]*0\n", 2, 10, "not a repeat of 1 to 999"},
    {std::string(Piano) + "v: @chorus\n", 2, 4, "unknown phrase 'chorus'"},
    {std::string(Piano) + "v: @a^x\n", 2, 6, "'^x' is not a move"},
    {std::string(Piano) + "phrase a: C4 @b\nphrase b: D4 @a\nv: @a\n", 3, 14,
     "phrase 'a' uses itself"},
    {std::string(Piano) + "phrase hi: E4 G9\nv: @hi @hi^5\n", 2, 15,
     "moved by 5 semitones is off the keyboard"},
    {std::string(Piano) + "v: vol=3 C4\n", 2, 4, "unknown setting 'vol'"},
    {std::string(Piano) + "v: C4 vel=0\n", 2, 7, "vel is a velocity from 1 to 127"},
    {std::string(Piano) + "v: patch=kazoo C4\n", 2, 4, "unknown patch 'kazoo'"},
    {std::string(Piano) + "v: speed=0 C4\n", 2, 4, "speed is a ratio like 2, 3/2 or 1/2"},
    {std::string(Piano) + "v: C4+D4+E4+F4+G4+A4+B4+C5+D5+E5:1\n", 2, 31,
     "a chord has at most 9 notes"},
    {std::string(Piano) + "v: " + std::string(33, '[') + "\n", 2, 36,
     "groups nest more than 32 deep"},
    {"tempo 400\n" + std::string(Piano) + "phrase a: C4+E4+G4:128\nphrase b: @a*999\nv: @b*999\n",
     3, 11, "the score has more than 500000 notes"},
    {std::string(Piano) + "v: speed=3 C4:96\n", 2, 12, "cannot be played at speed 3/1"},
    {std::string(Piano) +
         "v: C4+D4+E4+F4+G4+A4+B4+C5+D5 E4\nvoice w channel=2 patch=flute\nw: C6\n",
     4, 4, "10 notes would sound at once here; the chip has 9"},
    {"rhythm on\nvoice a channel=1 patch=organ\nvoice b channel=2 patch=organ\n"
     "voice kick channel=12 patch=kick\na: C4+E4+G4:1\nb: r:4 C5+E5+G5+B5:2\nkick: C2 C2\n",
     6, 8, "7 notes would sound at once here; the chip has 6 beside the drums"},
    {"rhythm on\nvoice kick channel=12 patch=kick\nkick: C2 C2+D2\n", 3, 10,
     "a drum plays one note at a time"},
    {"time 3/4\n" + std::string(Piano) + "v: C4 D4 | E4:2. | F4:4 G4 A4 B4 |\n", 3, 34,
     "this bar is 4/4 long, not 3/4"},
    {"time 6/8\n" + std::string(Piano) + "v: C4:2 D4:4 E4:8 |\n", 3, 19,
     "the first bar is 7/8 long, more than a bar of 6/8"},
    {"time 3/4\n" + std::string(Piano) + "v: C4:2 | D4:16 E4:8 |\n", 3, 22,
     "this bar is 3/16 long, not 3/4"},
    {"tempo 20\n" + std::string(Piano) + "v: [ C4:1 ]*999\n", 3, 6, "longer than 30 minutes"},
    {std::string(Piano) + "phrase a: vel=9\nphrase b: @a*999\nphrase c: @b*999\nv: @c*999 C4\n", 2,
     11, "the score expands to more than 2000000"},
    {"melody: C4\n", 1, 1, "voice 'melody' is not declared"},
    {"tempi 100\n", 1, 1, "unknown directive 'tempi'"},
    {"tempo 100\n   C4\n", 2, 4, "unknown directive 'C4'"},
    {"tempo 1000\n", 1, 7, "tempo '1000' is not a number of quarter notes a minute"},
    {"tempo 90\ntempo 100\n", 2, 1, "tempo is given twice"},
    {"time 3/5\n", 1, 6, "time signature '3/5' is not like 3/4"},
    {"noteoff maybe\n", 1, 9, "noteoff is zero or real"},
    {"rhythm yes\n", 1, 8, "rhythm is on or off"},
    {"title \"Greensleeves\n", 1, 7, "no closing double quote"},
    {"title Greensleeves\n", 1, 7, "wants a text in double quotes"},
    {"title \"Fr\xc3\xa8re Jacques\"\n", 1, 10, "plain ASCII"},
    {"title \"A\" and more\n", 1, 11, "unexpected text after the closing quote"},
    {"voice v patch=piano\n", 1, 7, "needs channel=1..16"},
    {"voice v channel=1\n", 1, 7, "needs a patch"},
    {"voice v channel=17 patch=piano\n", 1, 9, "channel is a number from 1 to 16"},
    {"voice v channel=1 patch=kazoo\n", 1, 19, "unknown patch 'kazoo'"},
    {"voice v channel=1 patch=piano volume=3\n", 1, 31, "unknown voice setting 'volume'"},
    {std::string(Piano) + "voice w channel=1 patch=organ\n", 2, 7,
     "channel 1 is taken by voice 'v'"},
    {std::string(Piano) + "voice v channel=2 patch=organ\n", 2, 7, "voice 'v' is declared twice"},
    {"patch soft = 01 01 4F 00 F2 F2 54 44 00 00 G6\n", 1, 44, "'G6' is not a hex byte"},
    {"patch piano = 01 01 4F 00 F2 F2 54 44 00 00 06\n", 1, 7, "patch 'piano' exists already"},
    {"patch soft = 01 01\n", 1, 17, "expected a name, '=' and eleven hex bytes"},
    {"title \"Nothing\"\n", 1, 1, "the score declares no voice"},
    {std::string(Piano) + "v: r:1\n", 3, 1, "the score has no notes"},
    {ScoreOfInstruments(129), 8, 70, "the song needs more than 128 instruments"},
};

TEST(ScoreErrors, NameTheLineColumnAndFault)
{
    for (const BrokenScore& broken : BrokenScores) {
        SCOPED_TRACE(broken.text);
        try {
            ComposeCmf(broken.text, "score.txt");
            ADD_FAILURE() << "the score was accepted";
        } catch (const ScoreError& error) {
            const std::string where = "score.txt:" + std::to_string(broken.line) + ":" +
                                      std::to_string(broken.column) + ": ";
            EXPECT_EQ(std::string(error.what()).substr(0, where.size()), where) << error.what();
            EXPECT_NE(error.message.find(broken.message), std::string::npos) << error.what();
            EXPECT_EQ(error.position.line, broken.line);
            EXPECT_EQ(error.position.column, broken.column);
        }
    }
}

TEST(ScoreErrors, WholeMessageReadsLikeACompilerDiagnostic)
{
    try {
        ComposeCmf("voice melody channel=1 patch=flute\n\nmelody: C4 D4 E4\n"
                   "        F4 G4 H4\n",
                   "songs/score.txt");
        ADD_FAILURE() << "the score was accepted";
    } catch (const ScoreError& error) {
        EXPECT_STREQ(error.what(), "songs/score.txt:4:15: unknown note 'H4'");
    }
}

// The file's instrument block holds 128 instruments, one for each program number: a score that
// needs them all still fits, as the table above shows that one more does not.
TEST(ScoreErrors, TheInstrumentBlockTakesAll128Instruments)
{
    const ReadCmf song = ReadCmfFile(ComposeCmf(ScoreOfInstruments(128)));
    EXPECT_EQ(song.instrument_count, 128u);
    EXPECT_EQ(song.instruments.size(), 128u);
}

} // namespace
