// jukebox/jukebox.h: the jukebox's shared state and its phases, run once from start to end.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "console/console.h"
#include "jukebox/entry_table.h"
#include "jukebox/flow.h"
#include "jukebox/host.h"

// Phase numbers, shown as the first group of a failure's location in the last-resort report.
enum class Phase : std::uint16_t {
    Start = 1,
    ArchiveDiscovery = 2,
    ArchivePicker = 3,
    SongCatalogue = 4,
    SongPicker = 5,
    PlaybackRun = 6,
    Shutdown = 7,
    NameGrid = 8,
    ListingLine = 9,
};

class Jukebox : private Flow {
public:
    Jukebox(Console& console, Host& host);

    // All phases in order, to the closing picture. Failures with no recovery in force leave as
    // UnrecoveredFailure, for main's last-resort report.
    void Run();

    // The shared state, all of it living for the whole run.
    NameMarkTable EntryTable;  // rows 0..300, columns Name and Mark
    Integer ListEnd = 0;
    Integer ViewStart = 0;
    Integer Cursor = 0;
    Integer CursorRow = 0;
    Integer CursorColumn = 0;
    Integer SavedCursor = 0;
    Integer Row = 0;  // the shared row counter of the grid and the playback loop
    Text ChosenArchive;
    Text KeyText;
    Integer KeyCode = 0;
    Text LineItem;
    Text ListingCommand;
    Text SongText;
    Text SongName;
    Text SongFile;
    Text ExtractCommand;
    Text EraseCommand;

    // The phases, each in its own file; public so that tests can run one at a time.
    void DiscoverArchives();
    void PickArchive();
    void CatalogueSongs();
    void PickSongs();
    void PlaySongs();  // ends with the shutdown
    void DrawGrid();
    void ParseListingLine();

    bool RecoveryOn() const { return Flow::RecoveryOn(); }

private:
    Resume ErrorRecovery(ErrorCode code);
    void ResetProgramState();

    Console& console_;
    Host& host_;
};
