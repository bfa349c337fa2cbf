// tests/jukebox/name_grid_test.cpp: the list screen DrawGrid paints, compared whole: picture,
// status line, the names from ViewStart column by column up to ListEnd, each in its mark's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/jukebox_rig.h"

namespace {

const std::string StatusLine =
    "ESC = PLAY SONGS           ENTER = SELECT SONG           ARROW KEYS MOVE";
constexpr std::uint8_t Plain = 0x07, Marked = 0x20, Yellow = 0x0E;

// The background: a picture that shows through wherever the grid writes nothing.
const ScreenModel Picture = FilledScreen(0xB0, 0x19);

// Every table row holds a name, also those after ListEnd, which must not be drawn; every fifth
// row is marked.
void FillTable(Jukebox& jukebox, Integer named_rows)
{
    for (Integer row = 1; row <= named_rows; ++row) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d    ", row);
        jukebox.EntryTable.SetName(row, name);
        if (row % 5 == 0) jukebox.EntryTable.SetMark(row, "X");
    }
}

// What the screen shows after DrawGrid, worked out cell by cell from the grid's geometry.
ScreenModel ExpectedScreen(ScreenModel screen, const Jukebox& jukebox)
{
    PutText(screen, 24, 5, StatusLine, Yellow);
    const int last = std::min(jukebox.ListEnd, static_cast<Integer>(jukebox.ViewStart + 127));
    for (int entry = jukebox.ViewStart; entry <= last; ++entry) {
        const int place = entry - jukebox.ViewStart;
        PutText(screen, 7 + place % 16, 5 + 9 * (place / 16),
                jukebox.EntryTable.Name(static_cast<Integer>(entry)),
                jukebox.EntryTable.Mark(static_cast<Integer>(entry)) == "X" ? Marked : Plain);
    }
    return screen;
}

struct GridCase {
    const char* what;
    Integer named_rows, view_start, list_end;
    Integer cursor_after;        // one past the last row drawn
    int row_after, column_after; // the console's position afterwards
};

const GridCase GridCases[] = {
    {"no entries", 0, 1, 0, 1, 24, 77},
    {"one entry", 1, 1, 1, 2, 8, 1},
    {"the empty row after three archives", 3, 1, 4, 5, 11, 1},
    {"17 entries: one in the second column", 40, 1, 17, 18, 8, 1},
    {"128 entries: every cell", 200, 1, 128, 129, 23, 1},
    {"129 entries: the last one off the screen", 200, 1, 129, 129, 23, 1},
    {"scrolled by a column", 60, 17, 41, 42, 16, 1},
    {"a view starting just past the list", 60, 33, 32, 33, 24, 77},
};

TEST(NameGrid, PaintsPictureStatusLineAndTheNamesInTheirColours)
{
    for (const auto& grid : GridCases) {
        SCOPED_TRACE(grid.what);
        JukeboxRig rig;
        rig.files.Add("TRUVONE1.PIC", ScreenImageFile(Picture));
        FillTable(rig.jukebox, grid.named_rows);
        rig.jukebox.ViewStart = grid.view_start;
        rig.jukebox.ListEnd = grid.list_end;

        rig.jukebox.DrawGrid();

        EXPECT_EQ(rig.Screen().bytes, ExpectedScreen(Picture, rig.jukebox).bytes);
        EXPECT_EQ(rig.jukebox.Cursor, grid.cursor_after);
        EXPECT_EQ(rig.console.Row(), grid.row_after);
        EXPECT_EQ(rig.console.Column(), grid.column_after);
        EXPECT_EQ(rig.console.TextAttribute(), Plain);
    }
}

TEST(NameGrid, ACellTakesItsColourFromItsOwnMarkOnly)
{
    JukeboxRig rig;
    rig.files.Add("TRUVONE1.PIC", ScreenImageFile(Picture));
    FillTable(rig.jukebox, 3);
    rig.jukebox.EntryTable.SetMark(1, "X");
    rig.jukebox.ViewStart = 1;
    rig.jukebox.ListEnd = 3;

    rig.jukebox.DrawGrid();

    EXPECT_EQ(rig.Screen().Attribute(7, 5), Marked);
    EXPECT_EQ(rig.Screen().Attribute(7, 12), Marked);
    EXPECT_EQ(rig.Screen().Attribute(8, 5), Plain); // after a marked one, plain again
    EXPECT_EQ(rig.Screen().Attribute(7, 13), 0x19); // a name's cells only
}

// Without its picture the grid still comes: recovery reports the missing file, waits for a key,
// and the routine goes on over the cleared screen.
TEST(NameGrid, AMissingPictureIsReportedAndTheGridStillDrawn)
{
    JukeboxRig rig;
    FillTable(rig.jukebox, 20);
    rig.jukebox.ViewStart = 1;
    rig.jukebox.ListEnd = 20;
    rig.keys.Push("x");

    rig.jukebox.DrawGrid();

    ScreenModel cleared = FilledScreen(' ', Plain);
    PutText(cleared, 1, 1, "FILE NOT FOUND", Plain);
    PutText(cleared, 2, 1, "PRESS ANY KEY TO CONTINUE", Plain);
    EXPECT_EQ(rig.Screen().bytes, ExpectedScreen(cleared, rig.jukebox).bytes);
    EXPECT_EQ(rig.keys.Pending(), 0u);
    EXPECT_EQ(rig.jukebox.Cursor, 21);
}

} // namespace
