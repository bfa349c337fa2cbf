// tests/jukebox/archive_picker_test.cpp: the archive picker's screen, its highlight moved by the
// cursor keys and their letters, and Enter picking the highlighted name; it never scrolls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/phase_fixtures.h"

namespace {

namespace Key = ScriptedKeys;
constexpr std::uint8_t Plain = 0x07, Highlight = 0x70, Yellow = 0x0E;

// count archives as discovery leaves them: rows 1..count, ListEnd one past the last.
void LoadArchives(JukeboxRig& rig, int count)
{
    AddPictures(rig);
    for (int row = 1; row <= count; ++row)
        rig.jukebox.EntryTable.SetName(static_cast<Integer>(row), Numbered("A", row));
    rig.jukebox.ListEnd = static_cast<Integer>(count + 1);
}

TEST(ArchivePicker, ShowsTheGridThePromptAndTheFirstHighlight)
{
    JukeboxRig rig;
    LoadArchives(rig, 3);
    rig.keys.Push(Key::Enter);

    rig.jukebox.PickArchive();

    ScreenModel expected = GridPicture;
    for (int row = 1; row <= 3; ++row)
        PutText(expected, 6 + row, 5, Numbered("A", row), Plain);
    // The picker's own line covers the song picker's status line up to column 79.
    PutText(expected, 24, 5,
            std::string(23, ' ') + "ENTER = SELECT ZIP FILE" + std::string(29, ' '), Yellow);
    PutText(expected, 7, 5, "A001", Highlight);
    PutText(expected, 10, 60, "PLEASE SELECT", Yellow);
    PutText(expected, 11, 60, "YOUR ZIPPED", Yellow);
    PutText(expected, 12, 60, "SONG FILE", Yellow);
    EXPECT_EQ(rig.Screen().bytes, expected.bytes);
    EXPECT_EQ(rig.jukebox.ChosenArchive, "A001");
    EXPECT_EQ(rig.console.TextAttribute(), Highlight);
}

struct MoveCase {
    const char* what;
    int archives;
    std::vector<std::string> keys; // Enter follows
    Integer cursor, row, column;
};

const std::vector<std::string> EightRights(8, Key::Right);
const std::vector<std::string> SixteenDowns(16, Key::Down);

const MoveCase MoveCases[] = {
    {"a single archive: every move refused",
     1,
     {Key::Up, Key::Down, Key::Left, Key::Right},
     1,
     7,
     5},
    {"down and up within a column", 3, {Key::Down, Key::Down, Key::Up}, 2, 8, 5},
    {"down stops at the last archive", 3, {Key::Down, Key::Down, Key::Down}, 3, 9, 5},
    {"down stops at the grid's last row", 40, SixteenDowns, 16, 22, 5},
    {"17 archives: right to the 17th", 17, {Key::Right}, 17, 7, 14},
    {"17 archives: down refused below the 17th", 17, {Key::Right, Key::Down}, 17, 7, 14},
    {"17 archives: left returns to the first", 17, {Key::Right, Key::Down, Key::Left}, 1, 7, 5},
    {"right refused onto an empty name",
     20,
     {Key::Down, Key::Down, Key::Down, Key::Down, Key::Right},
     5,
     11,
     5},
    {"H moves up as the up key does", 3, {Key::Down, "H"}, 1, 7, 5},
    {"P, M and K move down, right and left", 20, {"P", "P", "M", "K", "M"}, 19, 9, 14},
    {"Esc is ignored", 3, {Key::Down, Key::Esc}, 2, 8, 5},
    {"no scrolling: right stops in the last grid column", 200, EightRights, 113, 7, 68},
};

TEST(ArchivePicker, MovesTheHighlightOnlyOntoNamesWithinTheGrid)
{
    for (const auto& test_case : MoveCases) {
        SCOPED_TRACE(test_case.what);
        JukeboxRig rig;
        LoadArchives(rig, test_case.archives);
        for (const std::string& key : test_case.keys)
            rig.keys.Push(key);
        rig.keys.Push(Key::Enter);

        rig.jukebox.PickArchive();

        EXPECT_EQ(rig.jukebox.Cursor, test_case.cursor);
        EXPECT_EQ(rig.jukebox.CursorRow, test_case.row);
        EXPECT_EQ(rig.jukebox.CursorColumn, test_case.column);
        EXPECT_EQ(rig.jukebox.ViewStart, 1);
        EXPECT_EQ(rig.jukebox.ChosenArchive, Numbered("A", test_case.cursor));
        const std::string at =
            std::to_string(test_case.row) + "," + std::to_string(test_case.column);
        EXPECT_EQ(GridCellsIn(rig.Screen(), Highlight), std::set<std::string>{at});
        EXPECT_EQ(CellsAt(rig.Screen(), test_case.row, test_case.column, 4),
                  (CellRun{Numbered("A", test_case.cursor), Highlight}));
        EXPECT_EQ(CellsAt(rig.Screen(), 7, 5, 4).text, "A001"); // the grid never scrolled
    }
}

// Only Enter leaves: without it the picker keeps waiting for keys.
TEST(ArchivePicker, OnlyEnterLeaves)
{
    JukeboxRig rig;
    LoadArchives(rig, 3);
    rig.keys.Push({Key::Esc, "Q", Key::Down});

    EXPECT_THROW(rig.jukebox.PickArchive(), InputExhausted);
    EXPECT_EQ(rig.jukebox.ChosenArchive, "");
    EXPECT_EQ(rig.jukebox.Cursor, 2);
}

// The prompt lies over grid cells; a highlight moved there writes the name over it.
TEST(ArchivePicker, AHighlightOverThePromptWritesItsNameThere)
{
    JukeboxRig rig;
    LoadArchives(rig, 120);
    for (int key = 0; key < 6; ++key)
        rig.keys.Push(Key::Right);
    rig.keys.Push({Key::Down, Key::Down, Key::Down, Key::Up, Key::Enter});

    rig.jukebox.PickArchive();

    EXPECT_EQ(rig.jukebox.ChosenArchive, "A099");
    EXPECT_EQ(CellsAt(rig.Screen(), 10, 59, 14), (CellRun{"A100ASE SELECT", -1}));
    EXPECT_EQ(CellsAt(rig.Screen(), 10, 59, 4), (CellRun{"A100", Plain}));
    EXPECT_EQ(CellsAt(rig.Screen(), 9, 59, 4), (CellRun{"A099", Highlight}));
}

} // namespace
