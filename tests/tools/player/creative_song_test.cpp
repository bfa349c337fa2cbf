// tests/tools/player/creative_song_test.cpp: the register writes of our sequencer: the logs of
// the shared songs line for line, note-off events (8n) in songs of our own, and libadplug's own
// Creative player wherever that one reads a song right.
#include <adplug/cmf.h>
#include <adplug/silentopl.h>
#include <binstr.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/cmf_writer.h"
#include "tests/tools/player/player_test_support.h"
#include "tools/player/creative_song.h"
#include "tools/player/music_events.h"
#include "tools/player/opl_log.h"
#include "tools/player/song_player.h"

namespace {

using namespace std::chrono_literals;

// The songs with a register log of the corrected player; NECRONOM.CMF is the Macs Opera song.
class ReferenceLog : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceLog, EqualsTheSongsLogLineForLine)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const auto songs = SharedSongs();
    const std::filesystem::path song_path = songs / GetParam();
    const std::string bytes = ReadWholeFile(song_path);
    const SongFile song = ParseSong({bytes.begin(), bytes.end()});
    const auto expected =
        Lines(ReadWholeFile(std::filesystem::path(song_path).replace_extension(".ref")));
    const auto got = Lines(OplLogOf(song));
    EXPECT_EQ(FirstDifference(got, expected), "");
    EXPECT_EQ(got.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(SharedSongs, ReferenceLog,
                         testing::Values("2.CMF", "michaeld.cmf", "SNDTRACK.CMF", "NECRONOM.CMF"),
                         [](const auto& param_info) {
                             std::string name = param_info.param;
                             return name.substr(0, name.find('.'));
                         });

// The writes after the chip's set-up: "init" and ten defaults come first in every log.
std::vector<std::string> WritesAfterSetUp(const CmfSong& song)
{
    auto lines = Lines(OplLogOf(ParseSong(CmfBytes(song))));
    EXPECT_GE(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "init");
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(11, lines.size()));
    return lines;
}

// An instrument whose bytes show which register each one lands in.
constexpr CmfInstrument Marked = {0xA1, 0xB2, 0x03, 0x04, 0xA5, 0xB6, 0xA7, 0xB8, 1, 2, 0x0B};

const std::vector<std::string> MarkedOnChannel0 = {"20 <- a1", "40 <- 3",  "60 <- a5", "80 <- a7",
                                                   "e0 <- 1",  "c0 <- b",  "23 <- b2", "43 <- 4",
                                                   "63 <- b6", "83 <- b8", "e3 <- 2",  "c0 <- b"};

std::vector<std::string> Join(std::vector<std::string> first,
                              const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct NoteOffCase {
    const char* what;
    std::vector<CmfEvent> events;
    std::vector<std::string> writes; // after the set-up; r lines at 96 ticks a second
};

const NoteOffCase NoteOffCases[] = {
    {"a note-off releases its note",
     {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {48, {0x80, 60, 64}}, {48, {0xB0, 0x66, 0}}},
     Join(MarkedOnChannel0, {"a0 <- 57", "b0 <- 31", "r2.00", "b0 <- 11", "r2.00"})},
    {"note-offs take running status",
     {{0, {0xC0, 0}},
      {0, {0x90, 60, 100}},
      {0, {0x90, 64, 100}},
      {48, {0x80, 60, 64}},
      {0, {64, 64}},
      {48, {0xB0, 0x66, 0}}},
     Join(MarkedOnChannel0,
          {"a0 <- 57", "b0 <- 31", "21 <- a1", "41 <- 3", "61 <- a5", "81 <- a7", "e1 <- 1",
           "c1 <- b", "24 <- b2", "44 <- 4", "64 <- b6", "84 <- b8", "e4 <- 2", "c1 <- b",
           "a1 <- b0", "b1 <- 31", "r2.00", "b0 <- 11", "b1 <- 11", "r2.00",
           // the song starts over within its last update: 60 and 64 again
           "a1 <- 57", "b1 <- 31", "a0 <- b0", "b0 <- 31"})},
    {"a note-off of a note that is not playing does nothing",
     {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {48, {0x80, 62, 64}}, {48, {0x80, 60, 64}}},
     Join(MarkedOnChannel0, {"a0 <- 57", "b0 <- 31", "r2.00", "r2.00", "b0 <- 11"})},
    // The note-off leaves the channel's last note-on as it was, so striking the same note again
    // ends it (nothing sounds), and the next zero-velocity note-on starts it.
    {"a repeated note after a note-off",
     {{0, {0xC0, 0}},
      {0, {0x90, 60, 100}},
      {48, {0x80, 60, 64}},
      {48, {0x90, 60, 100}},
      {48, {0x90, 60, 0}},
      {48, {0x90, 60, 0}}},
     Join(MarkedOnChannel0, {"a0 <- 57", "b0 <- 31", "r2.00", "b0 <- 11", "r2.00", "r2.00",
                             "a0 <- 57", "b0 <- 31", "r2.00", "b0 <- 11", "a0 <- 57", "b0 <- 31"})},
    {"a note-off ends a drum, again and again",
     {{0, {0xB0, 0x67, 1}},
      {0, {0xCB, 0}},
      {0, {0x9B, 36, 127}},
      {48, {0x8B, 36, 64}},
      {48, {0x8B, 36, 64}},
      {48, {0x8B, 38, 64}}},
     {"bd <- 20", "30 <- a1", "50 <- 3", "70 <- a5", "90 <- a7", "f0 <- 1", "c6 <- b", "33 <- b2",
      "53 <- 4", "73 <- b6", "93 <- b8", "f3 <- 2", "c6 <- b", "53 <- 0", "a6 <- 57", "b6 <- 9",
      "bd <- 30", "r2.00", "bd <- 20", "r2.00", "bd <- 20", "r2.00",
      // starting over: rhythm mode again, and the drum's note-on now ends it
      "bd <- 20", "bd <- 20"}},
};

TEST(CreativeSong, PlaysNoteOffEvents)
{
    for (const auto& test_case : NoteOffCases) {
        SCOPED_TRACE(test_case.what);
        CmfSong song;
        song.instruments = {Marked};
        song.events = test_case.events;
        EXPECT_EQ(FirstDifference(WritesAfterSetUp(song), test_case.writes), "");
    }
}

TEST(CreativeSong, NoteOffEventsSoundAsZeroVelocityNoteOnsAndKeepTheSongsLength)
{
    // In a song without repeated notes the two ways of ending a note are the same.
    const CmfSong with_note_offs =
        MakeTestCmfSong(2500ms, {.note_offs = NoteOffStyle::NoteOffEvents});
    const CmfSong with_zero_velocity =
        MakeTestCmfSong(2500ms, {.note_offs = NoteOffStyle::ZeroVelocity});
    EXPECT_EQ(
        FirstDifference(WritesAfterSetUp(with_note_offs), WritesAfterSetUp(with_zero_velocity)),
        "");
    for (const auto* song : {&with_note_offs, &with_zero_velocity})
        EXPECT_NEAR(SongLength(ParseSong(CmfBytes(*song)), 1h).count(), 2.5, 1e-9);
}

TEST(CreativeSong, EndsASongWithoutLengthAfterOnePass)
{
    CmfSong song;
    song.events = {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x80, 60, 64}}};
    EXPECT_EQ(SongLength(ParseSong(CmfBytes(song)), 1h).count(), 0.0);
    song.end_of_track = false; // the data simply runs out
    EXPECT_EQ(SongLength(ParseSong(CmfBytes(song)), 1h).count(), 0.0);
}

// libadplug's Creative player, read from memory, logged like ours.
std::string LibraryLogOf(const std::vector<std::uint8_t>& bytes)
{
    struct Provider final : CFileProvider {
        explicit Provider(const std::vector<std::uint8_t>& song) : song_(song) {}
        binistream* open(std::string) const override
        {
            auto* stream = new binisstream(const_cast<std::uint8_t*>(song_.data()), song_.size());
            stream->setFlag(binio::BigEndian, false);
            return stream;
        }
        void close(binistream* stream) const override { delete stream; }
        const std::vector<std::uint8_t>& song_;
    };
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    {
        CSilentopl chip;
        OplLog log(chip, out);
        CcmfPlayer player(&log);
        const Provider provider(bytes);
        EXPECT_TRUE(player.load("song.cmf", provider));
        while (player.update())
            log.Refresh(player.getrefresh());
    }
    std::fclose(out);
    std::string result(text, length);
    std::free(text);
    return result;
}

// A random song of what libadplug plays right: no note-off events, every channel given its
// program and every drum struck before anything retunes it, notes well inside the chip's range.
CmfSong RandomSong(std::mt19937& random)
{
    auto pick = [&](int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(random);
    };
    auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    CmfSong song;
    song.instruments.clear();
    for (int count = pick(1, 6); count > 0; --count) {
        CmfInstrument instrument{};
        for (int index = 0; index < 11; ++index)
            instrument[index] = byte(pick(0, 255));
        song.instruments.push_back(instrument);
    }
    const int last_patch = static_cast<int>(song.instruments.size()) - 1;
    for (int channel = 0; channel < 16; ++channel)
        song.events.push_back({0, {byte(0xC0 | channel), byte(pick(0, last_patch))}});
    song.events.push_back({0, {0xB0, 0x67, 1}});
    for (int channel = 11; channel < 16; ++channel)
        song.events.push_back({0, {byte(0x90 | channel), byte(pick(30, 80)), byte(pick(1, 127))}});
    const int notes[] = {pick(24, 96), pick(24, 96), pick(24, 96), pick(24, 96)};
    const int channels[] = {0, 1, 2, 3, 4, 11, 12, 13, 14, 15};
    for (int count = pick(20, 200); count > 0; --count) {
        const auto channel = byte(channels[pick(0, 9)]);
        const std::uint32_t delta = std::array<std::uint32_t, 6>{0, 0, 1, 6, 12, 48}[pick(0, 5)];
        const int roll = pick(0, 99);
        if (roll < 45)
            song.events.push_back(
                {delta, {byte(0x90 | channel), byte(notes[pick(0, 3)]), byte(pick(1, 127))}});
        else if (roll < 75)
            song.events.push_back({delta, {byte(0x90 | channel), byte(notes[pick(0, 3)]), 0}});
        else if (roll < 82)
            song.events.push_back(
                {delta, {byte(0xE0 | channel), byte(pick(0, 127)), byte(pick(0, 127))}});
        else if (roll < 88)
            song.events.push_back(
                {delta, {byte(0xB0 | channel), byte(pick(0x68, 0x69)), byte(pick(0, 127))}});
        else if (roll < 90)
            song.events.push_back({delta, {0xB0, 0x67, byte(pick(0, 1))}});
        else if (roll < 92)
            song.events.push_back({delta, {0xB0, 0x63, byte(pick(0, 3))}});
        else if (roll < 96)
            song.events.push_back({delta, {byte(0xC0 | channel), byte(pick(0, last_patch))}});
        else
            song.events.push_back({delta, {byte(0xA0 | channel), 1, 2}});
    }
    song.events.push_back({24, {0xB0, 0x66, 0}}); // a last delay, so that the song has a length
    return song;
}

TEST(CreativeSong, WritesWhatLibadplugWritesWhereItReadsTheSongRight)
{
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("random song " + std::to_string(trial));
        const auto bytes = CmfBytes(RandomSong(random));
        EXPECT_EQ(FirstDifference(Lines(OplLogOf(ParseSong(bytes))), Lines(LibraryLogOf(bytes))),
                  "");
    }
}

// The check before a song sounds follows the keys without a chip: after every event it must hold
// the keys the sequencer holds on one.
void ExpectTheSameKeysWithoutAChip(const SongFile& song)
{
    CSilentopl chip;
    CreativeSong on_chip(song, chip);
    CreativeSong keys_alone(song);
    MusicReader reader(song.bytes, song.creative.music_offset);
    reader.ReadDelay();
    int events = 0, held = 0;
    while (const auto event = reader.ReadEvent()) {
        if (event->EndOfTrack() || !reader.ReadDelay()) break;
        on_chip.PlayEvent(*event);
        keys_alone.PlayEvent(*event);
        ASSERT_EQ(keys_alone.KeyHeld(), on_chip.KeyHeld())
            << "after the event at " << event->offset;
        ++events;
        held += on_chip.KeyHeld() ? 1 : 0;
    }
    // Songs where keys are both held and let go, or the comparison shows little.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, events);
}

TEST(CreativeSong, HoldsTheSameKeysWithoutAChipInRandomSongs)
{
    std::mt19937 random(25);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CmfSong song = RandomSong(random);
        // Note-off events too, which the random songs leave out: every third release is one.
        int releases = 0;
        for (auto& event : song.events)
            if ((event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] == 0 && ++releases % 3 == 0)
                event.bytes = {static_cast<std::uint8_t>(0x80 | (event.bytes[0] & 0x0F)),
                               event.bytes[1], 64};
        ExpectTheSameKeysWithoutAChip(ParseSong(CmfBytes(song)));
    }
}

TEST(CreativeSong, HoldsTheSameKeysWithoutAChipInTheSharedSongs)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    for (const char* name : {"2.CMF", "michaeld.cmf", "SNDTRACK.CMF"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadWholeFile(SharedSongs() / name);
        ExpectTheSameKeysWithoutAChip(ParseSong({bytes.begin(), bytes.end()}));
    }
}

} // namespace
