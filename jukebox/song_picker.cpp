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
        Step([&] { KeyText = console_.PollKey(); });
        if (Holds([&] { return KeyText.empty(); })) {
            WaitForKeyInPicker();
            continue;
        }
        Step([&] { KeyCode = FirstCharCode(Right(KeyText, 1)); });
        switch (KeyCode) {
        case KeyUp:
            if (!Holds([&] { return CursorRow > 7; })) break;
            if (!Holds([&] { return !EntryTable.Name(Cursor - 1).empty(); })) break;
            MoveHighlight(-1, 0, -1, Picker::Songs);
            break;
        case KeyDown:
            if (!Holds([&] { return CursorRow < 22; })) break;
            if (!Holds([&] { return !EntryTable.Name(Cursor + 1).empty(); })) break;
            MoveHighlight(1, 0, 1, Picker::Songs);
            break;
        case KeyLeft:
            // The scroll test runs after the move part, whether or not the move happened.
            if (Holds([&] { return CursorColumn > 5; })) MoveHighlight(0, -9, -16, Picker::Songs);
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
            if (Holds([&] { return CursorColumn < 68; }) &&
                Holds([&] { return !EntryTable.Name(Cursor + 16).empty(); })) {
                MoveHighlight(0, 9, 16, Picker::Songs);
            }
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
