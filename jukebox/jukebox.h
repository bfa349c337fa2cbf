// jukebox/jukebox.h: the jukebox's shared state and its phases, run once from start to end.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "console/console.h"
#include "jukebox/entry_table.h"
#include "jukebox/flow.h"
#include "jukebox/host.h"
#include "jukebox/screen_layout.h"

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

// Key codes of the pickers: the last character of the key's text.
constexpr Integer KeyUp = 72, KeyDown = 80, KeyLeft = 75, KeyRight = 77, KeyEnter = 13, KeyEsc = 27;

class Jukebox : private Flow {
public:
    Jukebox(Console& console, Host& host);

    // All phases in order, to the closing picture. Failures with no recovery in force leave as
    // UnrecoveredFailure, for main's last-resort report.
    void Run();

    // The shared state, all of it living for the whole run.
    NameMarkTable EntryTable; // rows 0..300, columns Name and Mark
    Integer ListEnd = 0;
    Integer ViewStart = 0;
    Integer Cursor = 0;
    Integer CursorRow = 0;
    Integer CursorColumn = 0;
    Integer SavedCursor = 0;
    Integer Row = 0; // the shared row counter of the grid and the playback loop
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
    Integer ListingPosition = 0; // P and J of the listing-line parser
    Integer ListingCounter = 0;
    bool SongFileWasThere = false; // the song file's name was in use before the extraction

    // The phases, each in its own file; public so that tests can run one at a time.
    void DiscoverArchives();
    void PickArchive();
    void CatalogueSongs();
    void PickSongs();
    void PlaySongs(); // ends with the shutdown
    void DrawGrid();
    void ParseListingLine();

    bool RecoveryOn() const { return Flow::RecoveryOn(); }

    // The channels of the listing files and the catalogue.
    static constexpr Integer ArchiveListingChannel = 5;
    static constexpr Integer SongListingChannel = 1;
    static constexpr Integer CatalogueOutChannel = 2;
    static constexpr Integer CatalogueInChannel = 4;

private:
    // A subroutine's steps are located in its own phase; the caller's phase comes back on return.
    class SubroutinePhase {
    public:
        SubroutinePhase(Flow& flow, Phase phase) : flow_(flow), saved_(flow.CurrentPhase())
        {
            flow_.EnterPhase(static_cast<std::uint16_t>(phase));
        }
        ~SubroutinePhase() { flow_.EnterPhase(saved_); }
        SubroutinePhase(const SubroutinePhase&) = delete;
        SubroutinePhase& operator=(const SubroutinePhase&) = delete;

    private:
        Flow& flow_;
        std::uint16_t saved_;
    };
    void EnterPhase(Phase phase) { Flow::EnterPhase(static_cast<std::uint16_t>(phase)); }
    bool WorkFilesAreFree();
    void RemoveLeftovers();

    // The pickers' highlight move: the highlighted cell repainted plain, the position and
    // Cursor moved by the given amounts, the new cell painted in the moved-highlight colour.
    enum class Picker { Archives, Songs };
    // The pickers' key loop: polls, sleeping while no key is ready, and sets KeyCode.
    void ReadPickerKey();
    // The move part of the four cursor keys: the tests of the position and of the neighbour's
    // name, then the move.
    void MoveUp(Picker picker);
    void MoveDown(Picker picker);
    void MoveLeft(Picker picker);
    void MoveRight(Picker picker);
    void MoveHighlight(Integer row_step, Integer column_step, Integer cursor_step, Picker picker);
    void SetPlainColour(Picker picker);
    void SetMovedHighlightColour(Picker picker);
    void SetFreshHighlightColour(); // right after a mark or a scroll
    void SetColour(CellColour colour) { console_.SetColour(colour.foreground, colour.background); }

    Resume ErrorRecovery(ErrorCode code);
    void ResetProgramState();

    Console& console_;
    Host& host_;
};
