// tests/tools/player/song_check_test.cpp: the check of a song's whole music before it plays:
// every kind of damage at the start, the middle and the end of the stream, refused with its
// offset; what real files do still plays, for as long as it lasts.
#include "tools/player/song_check.h"

#include <adplug/silentopl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/cmf_layout.h"
#include "tests/support/cmf_writer.h"
#include "tools/player/song_player.h"
#include "tools/player/song_renderer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t TicksPerSecond = 96; // the writer's default clock

// A delay number as the stream stores it.
Bytes Delay(std::uint32_t ticks)
{
    Bytes number;
    AppendVariableLength(number, ticks);
    return number;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

const Bytes NoteOn = {0x90, 60, 100};
const Bytes NoteOff = {0x80, 60, 64};

struct FaultCase {
    const char* what;
    Bytes bytes;            // stands as one event of the stream, its delta time before it
    std::size_t fault_at;   // the offset of the fault inside bytes
    std::string message;    // the sentence, without " at offset ..."
    bool ends_data = false; // the data is cut there: refused only with no whole event before it
};

const FaultCase FaultCases[] = {
    {"a delay number of five bytes", Join({NoteOn, {0x81, 0x81, 0x81, 0x81, 0x01}, NoteOff}), 3,
     "a delay number longer than four bytes"},
    {"an undefined status byte", {0xF4}, 0, "undefined status byte F4"},
    {"another undefined status byte", {0xFD, 0x00}, 0, "undefined status byte FD"},
    {"a data byte with no status",
     {0x3C, 0x40},
     0,
     "data byte 3C with no running status to continue"},
    {"a delay of weeks", Join({NoteOn, Delay(0x0FFFFFFF), NoteOff}), 3, ""},
    {"a delay just past a minute", Join({NoteOn, Delay(61 * TicksPerSecond), NoteOff}), 3,
     "a delay of 61 seconds"},
    {"a meta event's length of five bytes",
     {0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01},
     0,
     "a meta event's length longer than four bytes"},
    {"a channel event cut short", {0x90, 60}, 0, "an event cut short by the end of the data", true},
    {"a program change cut short", {0xC0}, 0, "an event cut short by the end of the data", true},
    {"a system message cut short", {0xF2, 1}, 0, "an event cut short by the end of the data", true},
    {"a system-exclusive message cut short",
     {0xF0, 0x43, 0x12},
     0,
     "a system-exclusive message cut short by the end of the data",
     true},
    {"a meta event cut short",
     {0xFF, 0x01, 0x05, 'a', 'b'},
     0,
     "a meta event cut short by the end of the data",
     true},
    {"a meta event without its type",
     {0xFF},
     0,
     "a meta event cut short by the end of the data",
     true},
};

// Events before the fault: texts and a system-exclusive message, which leave no running status,
// so that a data byte with no status is still one.
const std::vector<CmfEvent> Before = {
    {0, {0xFF, 0x01, 0x02, 'h', 'i'}}, {0, {0xF0, 0x43, 0xF7}}, {5, {0xFF, 0x01, 0x01, 'x'}}};
const std::vector<CmfEvent> After = {{0, {0xC0, 1}}, {0, NoteOn}, {48, NoteOff}};

struct Placement {
    const char* where;
    bool before, after;
};
constexpr Placement Placements[] = {
    {"at the start", false, true}, {"in the middle", true, true}, {"at the end", true, false}};

// A song cut short after a whole event plays up to the cut instead (see the table of cuts).
TEST(SongCheck, RefusesEachFaultWhereverItStandsWithItsOffset)
{
    for (const auto& fault : FaultCases) {
        for (const auto& placement : Placements) {
            SCOPED_TRACE(std::string(fault.what) + " " + placement.where);
            CmfSong song;
            song.events.clear();
            if (placement.before) song.events = Before;
            song.events.push_back({0, fault.bytes});
            const bool after = placement.after && !fault.ends_data;
            if (after) song.events.insert(song.events.end(), After.begin(), After.end());
            song.end_of_track = !fault.ends_data;
            const Bytes bytes = CmfBytes(song);

            std::size_t offset = bytes[0x08] | bytes[0x09] << 8;
            if (placement.before)
                for (const auto& event : Before)
                    offset += Delay(event.delta_ticks).size() + event.bytes.size();
            offset += 1 + fault.fault_at; // the fault's own delta time of zero

            const SongCheck check = CheckSong(ParseSong(bytes));
            if (fault.ends_data && placement.before) {
                EXPECT_FALSE(check.damage) << *check.damage;
                EXPECT_EQ(check.cut_at, offset);
                EXPECT_NEAR(check.length.count(), 5.0 / TicksPerSecond, 1e-9);
                continue;
            }
            ASSERT_TRUE(check.damage.has_value());
            EXPECT_FALSE(check.cut_at);
            char at[32];
            std::snprintf(at, sizeof at, " at offset 0x%zX", offset);
            EXPECT_NE(check.damage->find(fault.message), std::string::npos) << *check.damage;
            EXPECT_NE(check.damage->find(at), std::string::npos) << *check.damage << " not" << at;
            EXPECT_EQ(check.damage->find('\n'), std::string::npos);
            // What plays before the damage: the five ticks of the events before it.
            EXPECT_NEAR(check.length.count(), placement.before ? 5.0 / TicksPerSecond : 0, 1e-9);
        }
    }
}

TEST(SongCheck, RefusesASongLongerThanTheBoundAtTheDelayThatPassesIt)
{
    CmfSong song;
    song.events.clear();
    const std::uint32_t delay = 59 * TicksPerSecond; // each delay within the bound
    for (int note = 0; note < 62; ++note) // 61 of them last 3599 s, the 62nd passes the hour
        song.events.push_back({note == 0 ? 0 : delay, NoteOn});
    song.events.push_back({delay, NoteOff});
    const Bytes bytes = CmfBytes(song);
    const std::size_t music = bytes[0x08] | bytes[0x09] << 8;
    // 1 + 3 bytes for the first event, then 2 + 3 for each: the delay after the 62nd note.
    const std::size_t passing = music + 4 + 61 * 5;
    const SongCheck check = CheckSong(ParseSong(bytes));
    ASSERT_TRUE(check.damage.has_value());
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "the song lasts longer than 1 hour: it passes that at offset 0x%zX", passing);
    EXPECT_EQ(*check.damage, expected);
    EXPECT_NEAR(check.length.count(), 61 * 59.0, 1e-9);
}

TEST(SongCheck, PlaysWhatRealFilesDoForAsLongAsItLasts)
{
    // The last event complete, but no end-of-track marker: it plays to its end.
    CmfSong song;
    song.events = {{0, {0xC5, 100}}, {0, {0x95, 60, 100}}, {96, {0x85, 60, 64}}, {48, NoteOn}};
    song.end_of_track = false;
    SongCheck check = CheckSong(ParseSong(CmfBytes(song)));
    EXPECT_FALSE(check.damage) << *check.damage; // a program change to a missing instrument
    EXPECT_NEAR(check.length.count(), 1.5, 1e-9);

    // A trailing delay, cut or whole, ends the song there.
    song.events.push_back({TicksPerSecond / 2, {}});
    check = CheckSong(ParseSong(CmfBytes(song)));
    EXPECT_FALSE(check.damage) << *check.damage;
    EXPECT_NEAR(check.length.count(), 2.0, 1e-9);
    Bytes cut = CmfBytes(song);
    cut.back() = 0x81;
    check = CheckSong(ParseSong(cut));
    EXPECT_FALSE(check.damage) << *check.damage;
    EXPECT_EQ(check.cut_at, cut.size() - 1);
    EXPECT_NEAR(check.length.count(), 1.5, 1e-9);

    // A delay of exactly the bound, and bytes after the end-of-track marker, which never play.
    song.events = {
        {0, NoteOn}, {60 * TicksPerSecond, NoteOff}, {0, {0xFF, 0x2F, 0x00}}, {0, {0xF4, 0xF5}}};
    song.end_of_track = false;
    check = CheckSong(ParseSong(CmfBytes(song)));
    EXPECT_FALSE(check.damage) << *check.damage;
    EXPECT_NEAR(check.length.count(), 60.0, 1e-9);
}

// A song of every kind of event: running status, a system-exclusive message, a text, delays of
// one, two and three bytes, then the end-of-track marker.
CmfSong EveryKindOfEvent()
{
    CmfSong song;
    song.ticks_per_second = 1000;
    song.events = {
        {0, {0xC0, 0}},         {0, NoteOn},        {0, {0xF0, 0x43, 0x10, 0xF7}},
        {200, {0x91, 64, 100}}, {0, {67, 100}},     {300, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}},
        {20000, NoteOff},       {0, {0x81, 64, 0}}, {100, {67, 0}}};
    return song;
}

// Where each delay number and each event of the written song lie, and the ticks of the delays.
struct Piece {
    std::size_t start, end;
    bool event;
    std::uint32_t ticks;
};
std::vector<Piece> PiecesOf(const CmfSong& song, std::size_t music_at)
{
    std::vector<Piece> pieces;
    std::size_t at = music_at;
    auto add = [&](std::uint32_t ticks, std::size_t size) {
        const std::size_t delay = Delay(ticks).size();
        pieces.push_back({at, at + delay, false, ticks});
        pieces.push_back({at + delay, at + delay + size, true, 0});
        at += delay + size;
    };
    for (const CmfEvent& event : song.events)
        add(event.delta_ticks, event.bytes.size());
    add(0, 3); // FF 2F 00
    return pieces;
}

// Every length of the file from the first byte of music to the last: a cut inside a piece plays
// the delays of the whole pieces before it (the first delay is passed over), on the check's
// clock and on the sequencer's; a cut at a piece's end ends the song there with no cut to tell;
// a cut inside the first event (or delay) is still refused.
TEST(SongCheck, PlaysASongCutAtAnyByteUpToItsLastWholeEvent)
{
    const CmfSong song = EveryKindOfEvent();
    const Bytes whole = CmfBytes(song);
    const std::size_t music_at = whole[0x08] | whole[0x09] << 8;
    const std::vector<Piece> pieces = PiecesOf(song, music_at);
    ASSERT_EQ(pieces.back().end, whole.size());
    for (std::size_t size = music_at + 1; size < whole.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        std::optional<std::size_t> cut_at;
        bool whole_event = false;
        std::uint64_t ticks = 0;
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const Piece& piece = pieces[index];
            if (piece.end > size) {
                if (piece.start != size) cut_at = piece.start;
                break;
            }
            whole_event = whole_event || piece.event;
            if (!piece.event && index != 0) ticks += piece.ticks;
        }
        const SongFile file = ParseSong(Bytes(whole.begin(), whole.begin() + size));
        const SongCheck check = CheckSong(file);
        if (!whole_event && cut_at) {
            ASSERT_TRUE(check.damage);
            EXPECT_NE(check.damage->find("cut short by the end of the data at offset"),
                      std::string::npos)
                << *check.damage;
            continue;
        }
        EXPECT_FALSE(check.damage) << *check.damage;
        EXPECT_EQ(check.cut_at, cut_at);
        EXPECT_NEAR(check.length.count(), static_cast<double>(ticks) / 1000, 1e-9);
        if (ticks == 0) continue; // the sequencer's one update of nothing is its own
        CSilentopl silent;
        const auto player = MakeSongPlayer(file, silent);
        EXPECT_NEAR(PlayThrough(*player, std::chrono::hours(2)).count(), check.length.count(),
                    1e-6);
    }
}

// Rests in a row with no key held count together toward the minute a song may rest; a note or
// a drum held over them keeps them apart.
TEST(SongCheck, RefusesOverAMinuteOfSilenceMadeOfShortRests)
{
    const std::uint32_t ten_seconds = 10 * TicksPerSecond;
    const Bytes marker = {0xB0, 0x66, 0x01}; // an event that sounds nothing
    const Bytes rhythm_on = {0xBB, 0x67, 0x01};
    const Bytes drum = {0x9B, 36, 100}; // channel 12, the bass drum
    auto rests = [&](int count, std::uint32_t ticks) {
        std::vector<CmfEvent> events;
        for (int rest = 0; rest < count; ++rest)
            events.push_back({ticks, marker});
        return events;
    };
    auto song_of = [](std::initializer_list<std::vector<CmfEvent>> parts) {
        CmfSong song;
        song.events.clear();
        for (const auto& part : parts)
            song.events.insert(song.events.end(), part.begin(), part.end());
        return song;
    };
    const std::vector<CmfEvent> note = {{0, NoteOn}, {TicksPerSecond, NoteOff}};
    struct Case {
        const char* what;
        CmfSong song;
        std::optional<double> refused_after; // seconds played up to the damage
    };
    const Case cases[] = {
        {"seven rests of ten seconds after a note",
         song_of({note, rests(7, ten_seconds), {{0, NoteOn}}}), 61.0},
        {"silence from the start (the first rest is passed over)",
         song_of({rests(8, ten_seconds), note}), 60.0},
        {"the same rests under a held note",
         song_of({{{0, NoteOn}}, rests(7, ten_seconds), {{0, NoteOff}}}), std::nullopt},
        {"the same rests under a held drum",
         song_of({{{0, rhythm_on}, {0, drum}}, rests(7, ten_seconds)}), std::nullopt},
        // Another note: the sequencer takes a second note-on of the channel's last note for
        // its end.
        {"a minute of silence exactly",
         song_of({note, rests(6, ten_seconds), {{0, {0x90, 62, 100}}}}), std::nullopt},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        const SongCheck check = CheckSong(ParseSong(CmfBytes(test_case.song)));
        if (!test_case.refused_after) {
            EXPECT_FALSE(check.damage) << *check.damage;
            continue;
        }
        ASSERT_TRUE(check.damage);
        EXPECT_NE(check.damage->find("no note sounds for 70 seconds from offset 0x"),
                  std::string::npos)
            << *check.damage;
        EXPECT_NE(check.damage->find(", longer than the 1 minute a song may rest"),
                  std::string::npos)
            << *check.damage;
        EXPECT_NEAR(check.length.count(), *test_case.refused_after, 1e-9);
    }
}

TEST(SongCheck, PlaysASongWhoseTitleRunsToTheEndOfTheFile)
{
    CmfSong song;
    song.events = {{0, NoteOn}, {TicksPerSecond, NoteOff}};
    Bytes bytes = CmfBytes(song);
    const auto title_at = static_cast<std::uint16_t>(bytes.size());
    bytes.insert(bytes.end(), {'T', 'a', 'i', 'l'}); // after the end-of-track marker, no zero
    bytes[0x0E] = static_cast<std::uint8_t>(title_at);
    bytes[0x0F] = static_cast<std::uint8_t>(title_at >> 8);
    const SongFile file = ParseSong(bytes);
    EXPECT_EQ(file.title, "Tail");
    const SongCheck check = CheckSong(file);
    EXPECT_FALSE(check.damage) << *check.damage;
    EXPECT_NEAR(check.length.count(), 1.0, 1e-9);
}

TEST(SongCheck, GivesTheLengthThatTheSequencerPlays)
{
    for (const auto length : {0ms, 1ms, 250ms, 2500ms, 61000ms}) {
        SCOPED_TRACE(length.count());
        const SongFile song = ParseSong(MakeTestSong(length));
        const SongCheck check = CheckSong(song);
        EXPECT_FALSE(check.damage);
        EXPECT_NEAR(check.length.count(), std::max<double>(length.count(), 1) / 1000.0, 1e-9);
        CSilentopl silent;
        const auto player = MakeSongPlayer(song, silent);
        EXPECT_NEAR(PlayThrough(*player, std::chrono::hours(2)).count(), check.length.count(),
                    1e-6);
    }
}

} // namespace
