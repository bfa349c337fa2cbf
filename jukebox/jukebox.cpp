// jukebox/jukebox.cpp: the start of the run, the order of the phases and the reset near the end.
#include "jukebox/jukebox.h"

Jukebox::Jukebox(Console& console, Host& host)
    : Flow([this](ErrorCode code) { return ErrorRecovery(code); }), console_(console), host_(host)
{
}

// Error recovery is in force from construction on; the entry table starts with every cell empty.
void Jukebox::Run()
{
    EnterPhase(Phase::Start);
    RemoveLeftovers();
    if (!WorkFilesAreFree()) return;
    DiscoverArchives();
    PickArchive();
    CatalogueSongs();
    PickSongs();
    PlaySongs();
}

void Jukebox::ResetProgramState()
{
    host_.CloseAllChannels();
    EntryTable = NameMarkTable();
    ListEnd = ViewStart = Cursor = CursorRow = CursorColumn = SavedCursor = Row = KeyCode = 0;
    ListingPosition = ListingCounter = 0;
    SongFileWasThere = false;
    for (Text* text : {&ChosenArchive, &KeyText, &LineItem, &ListingCommand, &SongText, &SongName,
                       &SongFile, &ExtractCommand, &EraseCommand}) {
        text->clear();
    }
    SwitchRecoveryOff();
}

// A run that died (killed, a power cut) leaves its work files behind; those its record proves
// unchanged are removed, each told in one line, and a key lets the user read them.
void Jukebox::RemoveLeftovers()
{
    const std::vector<std::string> removed = host_.RemoveLeftoverWorkFiles();
    if (removed.empty()) return;
    Step([&] { console_.SetColour(7, 0); });
    Step([&] { console_.ClearScreen(); });
    for (const std::string& name : removed) {
        Step([&] {
            console_.WriteText("REMOVED " + name + ", LEFT BEHIND BY A RUN THAT DID NOT END", true);
        });
    }
    Step([&] { console_.WriteText("PRESS ANY KEY", true); });
    Step([&] { console_.WaitKey(); });
}

// The jukebox writes and later erases "ZEBL", "DSKFILES" and "PLAYER.LST" in the user's
// directory. A file of the user's under one of those names would be lost, and a directory or a
// symbolic link there would fail step after step, so the jukebox leaves at once, touching
// nothing, while anything of those names is there.
bool Jukebox::WorkFilesAreFree()
{
    for (const char* name : {"ZEBL", "DSKFILES", "PLAYER.LST"}) {
        if (!host_.NameInUse(name)) continue;
        Step([&] { console_.SetColour(7, 0); });
        Step([&] { console_.ClearScreen(); });
        Step([&] {
            console_.WriteText(Text("THE FILE ") + name +
                                   " IS IN THE WAY: MOVE IT AWAY FIRST. PRESS ANY KEY",
                               true);
        });
        Step([&] { console_.WaitKey(); });
        return false;
    }
    return true;
}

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
    if (!Holds([&] { return CursorRow > 7; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor - 1).empty(); })) return;
    MoveHighlight(-1, 0, -1, picker);
}

void Jukebox::MoveDown(Picker picker)
{
    if (!Holds([&] { return CursorRow < 22; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor + 1).empty(); })) return;
    MoveHighlight(1, 0, 1, picker);
}

// No test of the neighbour's name: an entry 16 rows earlier always exists.
void Jukebox::MoveLeft(Picker picker)
{
    if (!Holds([&] { return CursorColumn > 5; })) return;
    MoveHighlight(0, -9, -16, picker);
}

void Jukebox::MoveRight(Picker picker)
{
    if (!Holds([&] { return CursorColumn < 68; })) return;
    if (!Holds([&] { return !EntryTable.Name(Cursor + 16).empty(); })) return;
    MoveHighlight(0, 9, 16, picker);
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
            console_.SetColour(0, 10);
        } else {
            console_.SetColour(7, 0);
        }
    });
}

void Jukebox::SetMovedHighlightColour(Picker picker)
{
    Step([&] {
        if (picker == Picker::Songs && EntryTable.Mark(Cursor) == "X") {
            console_.SetColour(0, 4);
        } else {
            console_.SetColour(0, 7);
        }
    });
}

void Jukebox::SetFreshHighlightColour()
{
    Step([&] {
        if (EntryTable.Mark(Cursor) == "X") {
            console_.SetColour(0, 10);
        } else {
            console_.SetColour(0, 7);
        }
    });
}
