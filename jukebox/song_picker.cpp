// jukebox/song_picker.cpp: the catalogue in the grid, Enter to mark and unmark songs, sideways
// scrolling by one grid column, and Esc to start playing.
#include "jukebox/jukebox.h"

// Draws the grid, then handles keys until Esc returns, leaving the choice as "X" marks in
// EntryTable, which PlaySongs reads. Cursor is the table row, CursorRow and CursorColumn its cell
// on screen; the three have to change together, or keys would act on another entry than the one
// lit. DrawGrid counts in Cursor, so a redraw is followed by setting Cursor again.
void Jukebox::PickSongs()
{
    EnterPhase(Phase::SongPicker);
    Step([&] { ViewStart = 1; });
    DrawGrid();
    Step([&] { Cursor = ViewStart; });
    Step([&] { CursorColumn = GridFirstColumn; });
    Step([&] { CursorRow = GridTopRow; });
    Step([&] { console_.MoveCursor(GridTopRow, GridFirstColumn); });
    Step([&] { SetColour(HighlightColour); });
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
    while (true) {
        ReadPickerKey();
        switch (KeyCode) {
        case KeyUp: MoveUp(Picker::Songs); break;
        case KeyDown: MoveDown(Picker::Songs); break;
        case KeyLeft:
            // The scroll test runs after the move part, whether or not the move happened.
            MoveLeft(Picker::Songs);
            if (!Holds([&] { return CursorColumn == GridFirstColumn; })) break;
            // ViewStart runs 1, 17, 33 and so on, so this holds once the view has scrolled by at
            // least one grid column.
            if (!Holds([&] { return ViewStart >= GridRows; })) break;
            Step([&] { SavedCursor = Cursor; });
            Step([&] { ViewStart -= GridRows; });
            DrawGrid();
            Step([&] { Cursor = SavedCursor; });
            // The colour depends on the mark at Cursor, so the saved row must be back first.
            SetFreshHighlightColour();
            // The entry stays the same while its cell shifts: row 17 is in the first column with
            // ViewStart 17, in the second with ViewStart 1.
            Step([&] { CursorColumn += GridColumnStep; });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        case KeyRight:
            MoveRight(Picker::Songs);
            if (!Holds([&] { return CursorColumn == GridLastColumn; })) break;
            // The top entry of the grid column to the right must be within the list.
            if (!Holds([&] { return GridBottomRow + 1 - CursorRow + Cursor <= ListEnd; })) break;
            // With ViewStart 1, entry 116 is at screen row 10 of the last column: 22 + 1 - 10 +
            // 116 = 129, so scrolling needs a ListEnd of 129 or more.
            Step([&] { SavedCursor = Cursor; });
            Step([&] { ViewStart += GridRows; });
            DrawGrid();
            Step([&] { Cursor = SavedCursor; });
            SetFreshHighlightColour();
            Step([&] { CursorColumn -= GridColumnStep; });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        case KeyEsc: return;
        case KeyEnter:
            if (Holds([&] { return EntryTable.Mark(Cursor) == "X"; })) {
                Step([&] { EntryTable.SetMark(Cursor, ""); });
                Step([&] { SetColour(HighlightColour); });
                Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
                Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
                break;
            }
            Step([&] { EntryTable.SetMark(Cursor, "X"); });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            // A fresh mark shows green; red appears only when the highlight moves onto a marked
            // song.
            Step([&] { SetColour(MarkedColour); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        default: break;
        }
    }
}
