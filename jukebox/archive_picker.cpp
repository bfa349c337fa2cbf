// jukebox/archive_picker.cpp: the archive names in the grid, a highlight moved by the cursor keys,
// and Enter to pick one. The picker shows the first screen only: it never scrolls.
#include "jukebox/jukebox.h"

void Jukebox::PickArchive()
{
    EnterPhase(Phase::ArchivePicker);
    Step([&] { Cursor = 1; });
    Step([&] { ViewStart = 1; });
    DrawGrid();
    Step([&] { console_.MoveCursor(24, 5); });
    Step([&] { console_.SetColour(14, 0); });
    Step([&] {
        console_.WriteText(
            "                       ENTER = SELECT ZIP FILE                             ", false);
    });
    Step([&] { CursorColumn = 5; });
    Step([&] { CursorRow = 7; });
    Step([&] { console_.MoveCursor(7, 5); });
    Step([&] { console_.SetColour(0, 7); });
    Step([&] { Cursor = 1; });
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
    Step([&] { console_.MoveCursor(10, 60); });
    Step([&] { console_.SetColour(14, 0); });
    Step([&] { console_.WriteText("PLEASE SELECT", false); });
    Step([&] { console_.MoveCursor(11, 60); });
    Step([&] { console_.WriteText("YOUR ZIPPED", false); });
    Step([&] { console_.MoveCursor(12, 60); });
    Step([&] { console_.WriteText("SONG FILE", false); });
    Step([&] { console_.SetColour(0, 7); });
    while (true) {
        ReadPickerKey();
        switch (KeyCode) {
        case KeyUp: MoveUp(Picker::Archives); break;
        case KeyDown: MoveDown(Picker::Archives); break;
        case KeyLeft: MoveLeft(Picker::Archives); break;
        case KeyRight: MoveRight(Picker::Archives); break;
        case KeyEnter: Step([&] { ChosenArchive = EntryTable.Name(Cursor); }); return;
        default: break;
        }
    }
}
