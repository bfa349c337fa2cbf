// jukebox/playback_run.cpp: each marked song extracted, played and erased in table order; then
// the reset, the catalogue erased, the closing picture and the end.
#include "jukebox/jukebox.h"

void Jukebox::PlaySongs()
{
    EnterPhase(Phase::PlaybackRun);
    Step([&] { SetColour(PictureColour); });
    Step([&] { console_.ClearScreen(); });
    Step([&] { host_.LoadScreenImage("TRUVONE1.PIC"); });
    const Integer last_row = ListEnd; // the bound is taken once
    for (Row = 1; Row <= last_row; ++Row) {
        if (!Holds([&] { return EntryTable.Mark(Row) == "X"; })) continue;
        Step([&] { SetColour(HiddenColour); });
        Step([&] { console_.ClearScreen(); }); // the ZIP tool's messages stay unseen
        Step([&] { SongText = TrimTrailingBlanks(EntryTable.Name(Row)); });
        Step([&] { SongFile = Join(SongText, ".CMF"); });
        Step([&] { ExtractCommand = Join(Join(Join("PKUNZIP ", ChosenArchive), " "), SongFile); });
        // A song file the user had before the run is played as it is and never erased; nor is
        // a directory or a link of that name, which the ZIP tool leaves alone as well. Only the
        // file that the ZIP tool reports it created is erased, and only while the name still
        // leads to it.
        SongFileWasThere = host_.NameInUse(SongFile);
        if (!SongFileWasThere) host_.ExpectWorkFile(SongFile);
        Step([&] { host_.RunCommand(ExtractCommand); });
        Step([&] { SetColour(PictureColour); });
        Step([&] { host_.LoadScreenImage("TRUVONE1.PIC"); });
        Step([&] { console_.MoveCursor(KeyLineRow, PlaybackKeyLineColumn); });
        Step([&] { SetColour(KeyLineColour); });
        Step([&] { console_.WriteText("ESC = NEXT SONG", false); });
        Step([&] { SetColour(PlainColour); });
        Step([&] { SongText = Join("PLAYCMF /Q ", TrimTrailingBlanks(EntryTable.Name(Row))); });
        Step([&] { console_.MoveCursor(NowPlayingRow, NowPlayingColumn); });
        Step([&] {
            console_.WriteText(Join(Join("NOW PLAYING: ", EntryTable.Name(Row)), "        "),
                               false);
        });
        Step([&] { host_.RunCommand(SongText); });
        Step([&] { EraseCommand = Join("ERASE ", SongFile); });
        if (!SongFileWasThere) Step([&] { host_.RunEraseCommand(EraseCommand, SongFile); });
    }
    Step([&] { SetColour(PictureColour); });
    Step([&] { console_.ClearScreen(); });
    Step([&] { ResetProgramState(); });

    EnterPhase(Phase::Shutdown); // recovery is off from here on
    Step([&] { host_.RunEraseCommand("ERASE PLAYER.LST", "PLAYER.LST"); });
    Step([&] { host_.LoadScreenImage("TRUVONEX.PIC"); });
    Step([&] { console_.MoveCursor(KeyLineRow, 1); });
}
