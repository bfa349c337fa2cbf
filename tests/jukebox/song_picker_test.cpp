// tests/jukebox/song_picker_test.cpp: the song picker's highlight and marks in their colours, its
// refused moves, and its sideways scrolling one grid column at a time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/phase_fixtures.h"

namespace {

namespace Key = ScriptedKeys;
constexpr std::uint8_t Plain = 0x07, Highlight = 0x70, Marked = 0x20, MarkedUnderMove = 0x40;

// count songs as the catalogue leaves them: padded names in rows 1..count, ListEnd the last.
void LoadSongs(JukeboxRig& rig, int count)
{
    AddPictures(rig);
    for (int row = 1; row <= count; ++row)
        rig.jukebox.EntryTable.SetName(static_cast<Integer>(row),
                                       CatalogueName(Numbered("S", row)));
    rig.jukebox.ListEnd = static_cast<Integer>(count);
}

std::vector<std::string> Repeated(const std::string& key, int times)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), key);
}

std::vector<std::string> Then(std::vector<std::string> keys, const std::vector<std::string>& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Runs the picker over count songs with keys, then Esc.
void PickWith(JukeboxRig& rig, int count, const std::vector<std::string>& keys)
{
    LoadSongs(rig, count);
    for (const std::string& key : keys)
        rig.keys.Push(key);
    rig.keys.Push(Key::Esc);
    rig.jukebox.PickSongs();
}

// The cell of table row `row` as the grid shows it from ViewStart.
CellRun CellOf(const JukeboxRig& rig, Integer row)
{
    const int place = row - rig.jukebox.ViewStart;
    return CellsAt(rig.Screen(), 7 + place % 16, 5 + 9 * (place / 16), 8);
}

CellRun Shown(Integer row, std::uint8_t attribute)
{
    return {CatalogueName(Numbered("S", row)), attribute};
}

struct MarkCase {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::pair<Integer, CellRun>> cells; // table row and how it shows
    std::set<Integer> marked;
};

const MarkCase MarkCases[] = {
    {"Enter marks the highlighted song", {Key::Enter}, {{1, Shown(1, Marked)}}, {1}},
    {"Enter twice unmarks it", {Key::Enter, Key::Enter}, {{1, Shown(1, Highlight)}}, {}},
    {"a marked song left behind shows marked",
     {Key::Enter, Key::Down},
     {{1, Shown(1, Marked)}, {2, Shown(2, Highlight)}},
     {1}},
    {"a marked song under a moved highlight",
     {Key::Enter, Key::Down, Key::Up},
     {{1, Shown(1, MarkedUnderMove)}, {2, Shown(2, Plain)}},
     {1}},
    {"marks on two songs",
     {Key::Enter, Key::Right, Key::Enter},
     {{1, Shown(1, Marked)}, {17, Shown(17, Marked)}},
     {1, 17}},
};

TEST(SongPicker, MarksAndUnmarksWithEnterInTheirColours)
{
    for (const auto& test_case : MarkCases) {
        SCOPED_TRACE(test_case.what);
        JukeboxRig rig;
        PickWith(rig, 20, test_case.keys);

        for (const auto& [row, cell] : test_case.cells)
            EXPECT_EQ(CellOf(rig, row), cell) << "row " << row;
        std::set<Integer> marked;
        for (Integer row = 0; row <= 300; ++row)
            if (rig.jukebox.EntryTable.Mark(row) == "X") marked.insert(row);
        EXPECT_EQ(marked, test_case.marked);
    }
}

struct MoveCase {
    const char* what;
    int songs;
    std::vector<std::string> keys;
    Integer view_start, cursor, row, column;
};

const MoveCase MoveCases[] = {
    {"up refused on the first grid row", 20, {Key::Up}, 1, 1, 7, 5},
    {"down refused on the last grid row", 40, Repeated(Key::Down, 16), 1, 16, 22, 5},
    {"down refused onto an empty name", 3, Repeated(Key::Down, 3), 1, 3, 9, 5},
    {"left refused in the first grid column of the first view", 20, {Key::Left}, 1, 1, 7, 5},
    {"right refused onto an empty name",
     20,
     {Key::Down, Key::Down, Key::Down, Key::Down, Key::Right},
     1,
     5,
     11,
     5},
    {"letters act as the arrows", 40, {"P", "P", "M", "H", "K", "M"}, 1, 18, 8, 14},
    {"128 songs never scroll right", 128, Repeated(Key::Right, 9), 1, 113, 7, 68},
    {"129 songs: one song in the next column is enough to scroll", 129, Repeated(Key::Right, 7), 17,
     113, 7, 59},
    {"200 songs: into the last grid column scrolls", 200, Repeated(Key::Right, 7), 17, 113, 7, 59},
    {"200 songs: right scrolls on while the next column holds songs", 200, Repeated(Key::Right, 11),
     81, 177, 7, 59},
    {"200 songs: the last song's column ends the scrolling", 200, Repeated(Key::Right, 15), 81, 193,
     7, 68},
    {"200 songs: left within the view", 200, Then(Repeated(Key::Right, 15), Repeated(Key::Left, 6)),
     81, 97, 7, 14},
    {"200 songs: into the first grid column scrolls back", 200,
     Then(Repeated(Key::Right, 15), Repeated(Key::Left, 7)), 65, 81, 7, 14},
    {"200 songs: back to the first view", 200,
     Then(Repeated(Key::Right, 15), Repeated(Key::Left, 12)), 1, 1, 7, 5},
    {"200 songs: scrolling keeps the grid row", 200,
     Then(Repeated(Key::Down, 5), Repeated(Key::Right, 7)), 17, 118, 12, 59},
};

TEST(SongPicker, MovesAndScrollsTheHighlight)
{
    for (const auto& test_case : MoveCases) {
        SCOPED_TRACE(test_case.what);
        JukeboxRig rig;
        PickWith(rig, test_case.songs, test_case.keys);

        EXPECT_EQ(rig.jukebox.ViewStart, test_case.view_start);
        EXPECT_EQ(rig.jukebox.Cursor, test_case.cursor);
        EXPECT_EQ(rig.jukebox.CursorRow, test_case.row);
        EXPECT_EQ(rig.jukebox.CursorColumn, test_case.column);
        const std::string at =
            std::to_string(test_case.row) + "," + std::to_string(test_case.column);
        EXPECT_EQ(GridCellsIn(rig.Screen(), Highlight), std::set<std::string>{at});
        EXPECT_EQ(CellsAt(rig.Screen(), test_case.row, test_case.column, 8),
                  Shown(test_case.cursor, Highlight));
        EXPECT_EQ(CellsAt(rig.Screen(), 7, 5, 8).text,
                  CatalogueName(Numbered("S", test_case.view_start)));
    }
}

// Right after a scroll the highlight shows a marked song as marked, not as under a moved
// highlight.
TEST(SongPicker, AScrollShowsAMarkedSongUnderTheHighlightAsMarked)
{
    JukeboxRig rig;
    PickWith(rig, 200,
             Then({Key::Right, Key::Enter}, Then(Repeated(Key::Right, 6), Repeated(Key::Left, 6))));

    EXPECT_EQ(rig.jukebox.ViewStart, 1);
    EXPECT_EQ(rig.jukebox.Cursor, 17);
    EXPECT_EQ(CellsAt(rig.Screen(), 7, 14, 8), Shown(17, Marked));
}

// Rows after the last song keep the archive names: the moves may land there and Enter marks them.
TEST(SongPicker, ReachesAndMarksArchiveNamesLeftAfterTheLastSong)
{
    JukeboxRig rig;
    AddPictures(rig);
    for (int row = 1; row <= 20; ++row)
        rig.jukebox.EntryTable.SetName(static_cast<Integer>(row), Numbered("A", row));
    rig.jukebox.EntryTable.SetName(1, "JAZZ    ");
    rig.jukebox.EntryTable.SetName(2, "BLUES   ");
    rig.jukebox.ListEnd = 2;
    rig.keys.Push({Key::Down, Key::Down, Key::Enter, Key::Right, Key::Esc});

    rig.jukebox.PickSongs();

    EXPECT_EQ(rig.jukebox.EntryTable.Mark(3), "X");
    EXPECT_EQ(rig.jukebox.Cursor, 19);
    EXPECT_EQ(CellsAt(rig.Screen(), 9, 5, 4), (CellRun{"A003", Marked}));
    EXPECT_EQ(CellsAt(rig.Screen(), 9, 14, 4), (CellRun{"A019", Highlight}));
    EXPECT_EQ(CellsAt(rig.Screen(), 10, 5, 4), CellsAt(GridPicture, 10, 5, 4)); // never drawn
}

// Esc hands over at once; other keys are ignored and the picker goes on waiting.
TEST(SongPicker, EscLeavesAndOtherKeysAreIgnored)
{
    JukeboxRig rig;
    LoadSongs(rig, 3);
    rig.keys.Push({"Q", " ", Key::Down, Key::Esc, "after"});

    rig.jukebox.PickSongs();

    EXPECT_EQ(rig.jukebox.Cursor, 2);
    EXPECT_EQ(rig.keys.Pending(), 1u);

    JukeboxRig waiting;
    LoadSongs(waiting, 3);
    waiting.keys.Push({"Q", Key::Down});
    EXPECT_THROW(waiting.jukebox.PickSongs(), InputExhausted);
}

} // namespace
