// jukebox/picker_moves.cpp: what the two pickers share: the key read, the four cursor keys' moves
// of the highlight, and the colours of a highlighted or plain cell.
#include "jukebox/jukebox.h"

// "Poll again while empty" without spinning: sleeps until a key is ready, then polls again.
void Jukebox::ReadPickerKey()
{
    while (true) {
        Step([&] { KeyText = console_.PollKey(); });
        if (!Holds([&] { return KeyText.empty(); })) break;
        console_.WaitUntilKeyReady();
    }
    Step([&] { KeyCode = FirstCharCode(Right(KeyText, 1)); });
}

void Jukebox::MoveUp(Picker picker)
{
    if (!Holds([&] { return CursorRow > GridTopRow; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor - 1).empty(); })) return;
    MoveHighlight(-1, 0, -1, picker);
}

void Jukebox::MoveDown(Picker picker)
{
    if (!Holds([&] { return CursorRow < GridBottomRow; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor + 1).empty(); })) return;
    MoveHighlight(1, 0, 1, picker);
}

// No test of the neighbour's name: an entry a grid column earlier always exists.
void Jukebox::MoveLeft(Picker picker)
{
    if (!Holds([&] { return CursorColumn > GridFirstColumn; })) return;
    MoveHighlight(0, -GridColumnStep, -GridRows, picker);
}

void Jukebox::MoveRight(Picker picker)
{
    if (!Holds([&] { return CursorColumn < GridLastColumn; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor + GridRows).empty(); })) return;
    MoveHighlight(0, GridColumnStep, GridRows, picker);
}

void Jukebox::MoveHighlight(Integer row_step, Integer column_step, Integer cursor_step,
                            Picker picker)
{
    SetPlainColour(picker);
    Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
    Step([&] {
        CursorRow += row_step;
        CursorColumn += column_step;
    });
    Step([&] { console_.MoveCursor(CursorRow, CursorColumn); });
    Step([&] { Cursor += cursor_step; });
    SetMovedHighlightColour(picker);
    Step([&] { console_.WriteText(EntryTable.Name(Cursor), true); });
}

// Marked songs show black on green; a marked song under a moved highlight black on red.
void Jukebox::SetPlainColour(Picker picker)
{
    Step([&] {
        if (picker == Picker::Songs && EntryTable.Mark(Cursor) == "X") {
            SetColour(MarkedColour);
        } else {
            SetColour(PlainColour);
        }
    });
}

void Jukebox::SetMovedHighlightColour(Picker picker)
{
    Step([&] {
        if (picker == Picker::Songs && EntryTable.Mark(Cursor) == "X") {
            SetColour(MarkedHighlightColour);
        } else {
            SetColour(HighlightColour);
        }
    });
}

void Jukebox::SetFreshHighlightColour()
{
    Step([&] {
        if (EntryTable.Mark(Cursor) == "X") {
            SetColour(MarkedColour);
        } else {
            SetColour(HighlightColour);
        }
    });
}
