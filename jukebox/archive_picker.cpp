// jukebox/archive_picker.cpp: the archive names in the grid, a highlight moved by the cursor keys,
// and Enter to pick one. The picker shows the first screen only: it never scrolls.
#include "jukebox/jukebox.h"

void Jukebox::PickArchive()
{
    EnterPhase(Phase::ArchivePicker);
    Step([&] { Cursor = 1; });
    Step([&] { ViewStart = 1; });
    DrawGrid();
    Step([&] { console_.MoveCursor(KeyLineRow, ListKeyLineColumn); });
    Step([&] { SetColour(KeyLineColour); });
    Step([&] {
        console_.WriteText(
            "                       ENTER = SELECT ZIP FILE                             ", false);
    });
    Step([&] { CursorColumn = GridFirstColumn; });
    Step([&] { CursorRow = GridTopRow; });
    Step([&] { console_.MoveCursor(GridTopRow, GridFirstColumn); });
    Step([&] { SetColour(HighlightColour); });
    Step([&] { Cursor = 1; });
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
    Step([&] { console_.MoveCursor(PromptTopRow, PromptColumn); });
    Step([&] { SetColour(KeyLineColour); });
    Step([&] { console_.WriteText("PLEASE SELECT", false); });
    Step([&] { console_.MoveCursor(PromptTopRow + 1, PromptColumn); });
    Step([&] { console_.WriteText("YOUR ZIPPED", false); });
    Step([&] { console_.MoveCursor(PromptTopRow + 2, PromptColumn); });
    Step([&] { console_.WriteText("SONG FILE", false); });
    Step([&] { SetColour(HighlightColour); });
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
