// jukebox/song_picker.cpp: the catalogue in the grid, Enter to mark and unmark songs, sideways
// scrolling by one grid column, and Esc to start playing.
#include "jukebox/jukebox.h"

void Jukebox::PickSongs()
{
    EnterPhase(Phase::SongPicker);
    Step([&] { ViewStart = 1; });
    DrawGrid();
    Step([&] { Cursor = ViewStart; });
    Step([&] { CursorColumn = 5; });
    Step([&] { CursorRow = 7; });
    Step([&] { console_.MoveCursor(7, 5); });
    Step([&] { console_.SetColour(0, 7); });
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
    while (true) {
        ReadPickerKey();
        switch (KeyCode) {
        case KeyUp: MoveUp(Picker::Songs); break;
        case KeyDown: MoveDown(Picker::Songs); break;
        case KeyLeft:
            // The scroll test runs after the move part, whether or not the move happened.
            MoveLeft(Picker::Songs);
            if (!Holds([&] { return CursorColumn == 5; })) break;
            if (!Holds([&] { return ViewStart >= 16; })) break;
            Step([&] { SavedCursor = Cursor; });
            Step([&] { ViewStart -= 16; });
            DrawGrid();
            Step([&] { Cursor = SavedCursor; });
            SetFreshHighlightColour();
            Step([&] { CursorColumn += 9; });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        case KeyRight:
            MoveRight(Picker::Songs);
            if (!Holds([&] { return CursorColumn == 68; })) break;
            // The top entry of the grid column to the right must be within the list.
            if (!Holds([&] { return 23 - CursorRow + Cursor <= ListEnd; })) break;
            Step([&] { SavedCursor = Cursor; });
            Step([&] { ViewStart += 16; });
            DrawGrid();
            Step([&] { Cursor = SavedCursor; });
            SetFreshHighlightColour();
            Step([&] { CursorColumn -= 9; });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        case KeyEsc: return;
        case KeyEnter:
            if (Holds([&] { return EntryTable.Mark(Cursor) == "X"; })) {
                Step([&] { EntryTable.SetMark(Cursor, ""); });
                Step([&] { console_.SetColour(0, 7); });
                Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
                Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
                break;
            }
            Step([&] { EntryTable.SetMark(Cursor, "X"); });
            Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
            Step([&] { console_.SetColour(0, 10); });
            Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
            break;
        default: break;
        }
    }
}
