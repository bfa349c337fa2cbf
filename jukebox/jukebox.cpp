// jukebox/jukebox.cpp: the start of the run, the order of the phases and the reset near the end.
#include "jukebox/jukebox.h"

Jukebox::Jukebox(Console& console, Host& host)
    : Flow([this](ErrorCode code) { return ErrorRecovery(code); }), console_(console), host_(host)
{
}

// Error recovery is in force from construction on; the entry table starts with every cell empty.
void Jukebox::Run()
{
    EnterPhase(static_cast<std::uint16_t>(Phase::Start));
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
    for (Text* text : {&ChosenArchive, &KeyText, &LineItem, &ListingCommand, &SongText, &SongName,
                       &SongFile, &ExtractCommand, &EraseCommand}) {
        text->clear();
    }
    SwitchRecoveryOff();
}
