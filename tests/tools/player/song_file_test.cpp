// tests/tools/player/song_file_test.cpp: the two kinds of song told apart by their bytes, and
// every damaged header refused with one sentence.
#include "tools/player/song_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/cmf_layout.h"
#include "common/tool_error.h"
#include "tests/support/cmf_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds song files byte by byte and checks what ParseSong makes of them. Creative and
// MacsOperaSong each give one intact file of their kind; Changed spoils a copy of either, often
// through PutWord, and the DamageCases table pairs the spoiled bytes with words that the resulting
// ToolError must hold. The later tests parse undamaged bytes and compare the fields read, with
// AsVersionOneZero turning a 1.1 file into one with the shorter 1.0 header. The numeric offsets
// used in the table are right only while MacsOperaSong keeps its layout.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    // The low byte goes first. The vector is not grown, so both at and at + 1 must already lie
    // inside it.
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A small Macs Opera song: two patterns, orders 0 1 0, one instrument.
Bytes MacsOperaSong()
{
    Bytes bytes = {'A', '.', 'H', '.', 0};
    const std::uint16_t orders[] = {0, 1, 0};
    // The order table has a fixed length of 99 words however few are used. The entries after the
    // first three hold 99, which ends the list: the header test reads an order count of 3 from it.
    for (int order = 0; order < 99; ++order) {
        const std::uint16_t pattern = order < 3 ? orders[order] : 99;
        bytes.push_back(static_cast<std::uint8_t>(pattern));
        bytes.push_back(static_cast<std::uint8_t>(pattern >> 8));
    }
    for (std::uint16_t word : {2, 2, 1, 1}) { // patterns, speed, rhythm mode, instruments
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    // The instrument's 69 bytes are all 1. They start at 5 + 198 + 8 = 211, so the first pattern
    // starts at byte 280.
    bytes.resize(bytes.size() + 69, 1); // one instrument
    for (std::uint8_t event : {0, 0, 60, 1, 100, 32, 8, 0, 4, 0, 0, 0, 0xFF})
        bytes.push_back(event);
    // The second pattern ends the file with its 0xFF, so dropping the last byte leaves this
    // pattern, and no other, without its end.
    for (std::uint8_t event : {4, 2, 48, 1, 90, 0, 0xFF})
        bytes.push_back(event);
    return bytes;
}

// Offsets of words written by MacsOperaSong: 5 signature bytes and 99 orders of 2 bytes put the
// pattern count at 203 = 0xCB. Speed follows at 0xCD, and the rhythm mode at 0xCF lies between it
// and the instrument count.
constexpr std::size_t MacsPatternCount = 0xCB, MacsSpeed = 0xCD, MacsInstruments = 0xD1;

struct DamageCase {
    const char* what;
    std::function<Bytes()> make;
    const char* message; // a part of the one sentence
};

// The smallest song the Creative cases need: a program change, a note on, and its note off 48
// ticks later. The rest comes from the defaults of CmfSong.
Bytes Creative()
{
    CmfSong song;
    song.events = {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {48, {0x80, 60, 64}}};
    return CmfBytes(song);
}

// The bytes are taken by value, so a change touches this call's copy only and each case starts
// from an undamaged song.
Bytes Changed(Bytes bytes, const std::function<void(Bytes&)>& change)
{
    change(bytes);
    return bytes;
}

// The message tells which check refused the file, so a case fails if another check catches the
// damage first. A Creative instrument count of 63222 (0xF6F6) is refused as a number, while 100
// passes that check and is refused because the block would not fit. For Macs Opera, orders are
// stored from 0 but reported from 1: the value 2 in the second order is "pattern 3 of 2".
const DamageCase DamageCases[] = {
    {"empty file", [] { return Bytes{}; }, "not a CMF song"},
    {"other signature", [] { return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}; }, "not a CMF song"},
    {"header cut short", [] { return Bytes{'C', 'T', 'M', 'F', 1, 1, 0x28}; }, "cut short"},
    {"unknown version",
     [] { return Changed(Creative(), [](Bytes& b) { b[CmfHeader::Version + 1] = 2; }); },
     "version 2.1"},
    {"clock of zero ticks",
     [] { return Changed(Creative(), [](Bytes& b) { PutWord(b, CmfHeader::TicksPerSecond, 0); }); },
     "0 ticks"},
    {"huge instrument count",
     [] {
         return Changed(Creative(),
                        [](Bytes& b) { PutWord(b, CmfHeader::InstrumentCount, 0xF6F6); });
     },
     "63222 instruments"},
    {"instruments past the end",
     [] {
         return Changed(Creative(), [](Bytes& b) { PutWord(b, CmfHeader::InstrumentCount, 100); });
     },
     "instrument block lies outside"},
    {"instruments inside the header",
     [] {
         return Changed(Creative(),
                        [](Bytes& b) { PutWord(b, CmfHeader::InstrumentOffset, 0x10); });
     },
     "instrument block lies outside"},
    {"music past the end",
     [] { return Changed(Creative(), [](Bytes& b) { PutWord(b, CmfHeader::MusicOffset, 200); }); },
     "music block lies outside"},
    {"music at the very end",
     [] {
         // An offset equal to the file's size is the boundary case: it points just past the last
         // byte, where no music is left to read.
         return Changed(Creative(), [](Bytes& b) {
             PutWord(b, CmfHeader::MusicOffset, static_cast<std::uint16_t>(b.size()));
         });
     },
     "music block lies outside"},
    {"title past the end",
     [] {
         return Changed(Creative(), [](Bytes& b) { PutWord(b, CmfHeader::TitleOffset, 0x7000); });
     },
     "text of the header lies outside"},
    {"too large",
     [] { return Changed(Creative(), [](Bytes& b) { b.resize(MaximumSongBytes + 1); }); },
     "too large"},
    {"Macs Opera header cut short", [] { return Bytes{'A', '.', 'H', '.', 0, 0}; }, "cut short"},
    {"Macs Opera without orders",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, 5, 99); }); }, "no orders"},
    {"Macs Opera order past the patterns",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, 7, 2); }); },
     "order 2 names pattern 3 of 2"},
    {"Macs Opera speed 0",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsSpeed, 0); }); },
     "speed 0"},
    {"Macs Opera speed 4",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsSpeed, 4); }); },
     "speed 4"},
    {"Macs Opera without patterns",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsPatternCount, 0); }); },
     "0 patterns"},
    {"Macs Opera more patterns than stored",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsPatternCount, 3); }); },
     "pattern 3 of 3 is cut short"},
    {"Macs Opera huge instrument count",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsInstruments, 0xFFFF); }); },
     "65535 instruments"},
    {"Macs Opera instruments past the end",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { PutWord(b, MacsInstruments, 200); }); },
     "instrument block lies outside"},
    {"Macs Opera pattern cut short",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { b.pop_back(); }); },
     "pattern 2 of 2 is cut short"},
    {"Macs Opera pattern ending before its first row",
     [] { return Changed(MacsOperaSong(), [](Bytes& b) { b[MacsInstruments + 2 + 69 + 2] = 1; }); },
     "pattern 1 of 2 ends before its first row"},
};

TEST(SongFile, RefusesEveryDamagedHeaderWithOneSentence)
{
    for (const auto& test_case : DamageCases) {
        SCOPED_TRACE(test_case.what);
        try {
            ParseSong(test_case.make());
            // Reached only when ParseSong throws nothing. The failure does not leave the loop, so
            // the remaining cases still run; an exception that is not a ToolError is not caught
            // here and fails the whole test.
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(test_case.message), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(SongFile, TellsTheKindByContentAndReadsTheHeader)
{
    CmfSong creative;
    creative.title = "Jazz in \x1B[2J the night";
    creative.composer = "Someone";
    creative.events = {{0, {0x90, 60, 100}}, {96, {0x80, 60, 64}}};
    const SongFile song = ParseSong(CmfBytes(creative));
    EXPECT_EQ(song.format, SongFormat::Creative);
    EXPECT_EQ(song.title, "Jazz in ?[2J the night"); // no byte can steer the terminal
    EXPECT_EQ(song.composer, "Someone");
    // The remarks were never set, and a missing text reads as an empty one instead of an error.
    EXPECT_EQ(song.remarks, "");
    EXPECT_EQ(song.creative.ticks_per_second, 96);
    EXPECT_EQ(song.creative.instrument_count, 2);

    const SongFile macs = ParseSong(MacsOperaSong());
    EXPECT_EQ(macs.format, SongFormat::MacsOpera);
    EXPECT_EQ(macs.macs_opera.order_count, 3);
    EXPECT_EQ(macs.macs_opera.pattern_count, 2);
    EXPECT_EQ(macs.macs_opera.speed, 2);
}

// A version 1.1 file in the older layout: the instrument count one byte at 24h, no tempo, the
// blocks from 25h on.
Bytes AsVersionOneZero(Bytes bytes)
{
    bytes[CmfHeader::Version] = 0;
    // Takes out three bytes: the high byte of the instrument count and the two of the tempo. The
    // offset words changed below lie before the cut, so they keep their places.
    bytes.erase(bytes.begin() + CmfHeader::SizeOfVersion10, bytes.begin() + CmfHeader::Size);
    for (std::size_t at :
         {CmfHeader::InstrumentOffset, CmfHeader::MusicOffset, CmfHeader::TitleOffset,
          CmfHeader::ComposerOffset, CmfHeader::RemarksOffset}) {
        const auto offset = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        // What follows the header has moved forward by the three bytes removed, so each offset
        // drops by 3. An offset of 0 marks a text that is not there and has to stay 0; less 3 it
        // would wrap to 0xFFFD and point far outside the file.
        if (offset != 0) PutWord(bytes, at, static_cast<std::uint16_t>(offset - 3));
    }
    return bytes;
}

TEST(SongFile, ReadsVersionOneZeroHeadersInTheirOwnLayout)
{
    CmfSong creative;
    creative.title = "Old";
    creative.events = {{0, {0x90, 60, 100}}, {96, {0x80, 60, 64}}};
    const Bytes bytes = AsVersionOneZero(CmfBytes(creative));
    // Makes sure the test can tell the layouts apart: a reader that took a two-byte count here
    // would get 0x4F02, or 20226 instruments, instead of 2.
    ASSERT_EQ(bytes[CmfHeader::SizeOfVersion10],
              'O'); // the title's first byte stands where 1.1 has the count's high byte
    const SongFile song = ParseSong(bytes);
    EXPECT_EQ(song.creative.version_minor, 0);
    EXPECT_EQ(song.creative.instrument_count, 2);
    EXPECT_EQ(song.creative.tempo, 0);
    EXPECT_EQ(song.title, "Old");
    const Bytes newer = CmfBytes(creative);
    EXPECT_EQ(song.creative.music_offset,
              (newer[CmfHeader::MusicOffset] | newer[CmfHeader::MusicOffset + 1] << 8) - 3);

    // Cut inside its shorter header, it says which version it is.
    try {
        // 0x20 bytes are fewer than the 0x25 of the 1.0 header but include the version, so the
        // message can name it.
        ParseSong(Bytes(bytes.begin(), bytes.begin() + 0x20));
        ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find("version 1.0"), std::string::npos) << error.what();
    }
}

} // namespace
