// jukebox/jukebox.cpp: the start of the run, the order of the phases and the reset near the end.
#include "jukebox/jukebox.h"

Jukebox::Jukebox(Console& console, Host& host)
    : Flow([this](ErrorCode code) { return ErrorRecovery(code); }), console_(console), host_(host)
{
}

// Error recovery is in force from construction on; the entry table starts with every cell empty.
void Jukebox::Run()
{
    // Each screen reaches the terminal whole, when the run next waits (for a key, a command, a
    // pause) or ends, rather than one write for every text drawn on the way.
    const Console::Batch batch(console_);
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

// A run that died (killed, a power cut) leaves its work files behind, and so does one whose last
// erase failed; those its record proves its own are removed, each told in one line saying which
// of the two left it, and a key lets the user read them.
void Jukebox::RemoveLeftovers()
{
    const std::vector<Leftover> removed = host_.RemoveLeftoverWorkFiles();
    if (removed.empty()) return;
    Step([&] { SetColour(PlainColour); });
    Step([&] { console_.ClearScreen(); });
    for (const Leftover& file : removed) {
        Step([&] {
            console_.WriteText("REMOVED " + file.name +
                                   (file.run_ended ? ", LEFT BY A RUN THAT COULD NOT ERASE IT"
                                                   : ", LEFT BEHIND BY A RUN THAT DID NOT END"),
                               true);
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
        Step([&] { SetColour(PlainColour); });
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
