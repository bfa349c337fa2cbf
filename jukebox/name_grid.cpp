// jukebox/name_grid.cpp: the list screen repainted: the background picture, the song picker's
// status line, and up to 128 entries from ViewStart, column by column, each in its mark's colour.
#include "jukebox/jukebox.h"

// Cursor is the running index and is left one past the last row drawn. The status line is the
// song picker's also when the archive picker calls; that picker writes its own over it.
void Jukebox::DrawGrid()
{
    SubroutinePhase phase(*this, Phase::NameGrid);
    Step([&] { SetColour(PlainColour); });
    Step([&] { console_.ClearScreen(); });
    Step([&] { host_.LoadScreenImage("TRUVONE1.PIC"); });
    Step([&] { console_.MoveCursor(KeyLineRow, ListKeyLineColumn); });
    Step([&] { SetColour(KeyLineColour); });
    Step([&] {
        console_.WriteText(
            "ESC = PLAY SONGS           ENTER = SELECT SONG           ARROW KEYS MOVE", false);
    });
    Step([&] { SetColour(PlainColour); });
    Step([&] { Cursor = ViewStart; });
    for (Integer column = GridFirstColumn; column <= GridLastColumn; column += GridColumnStep) {
        for (Row = GridTopRow; Row <= GridBottomRow; ++Row) {
            // An equality: the row ListEnd itself is still drawn.
            if (Holds([&] { return Cursor == ListEnd + 1; })) return;
            if (Holds([&] { return EntryTable.Mark(Cursor) == "X"; })) {
                Step([&] { SetColour(MarkedColour); });
            } else {
                Step([&] { SetColour(PlainColour); });
            }
            Step([&] { console_.MoveCursor(Row, column); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            Step([&] { ++Cursor; });
        }
    }
}
