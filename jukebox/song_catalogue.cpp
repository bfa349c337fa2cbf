// jukebox/song_catalogue.cpp: the chosen archive's songs, listed by the ZIP tool, written to the
// catalogue file "PLAYER.LST" and read back into EntryTable; with the listing-line parser.
#include "jukebox/jukebox.h"

void Jukebox::CatalogueSongs()
{
    EnterPhase(Phase::SongCatalogue);
    Step([&] { SetColour(PlainColour); });
    Step([&] { console_.ClearScreen(); });
    Step([&] { host_.LoadScreenImage("TRUVONEX.PIC"); });
    Step([&] { ListingCommand = Join(Join("PKUNZIP -vn ", ChosenArchive), " > DSKFILES"); });
    host_.ExpectWorkFile("DSKFILES");
    Step([&] { host_.RunCommand(ListingCommand); });
    Step([&] { host_.OpenChannel(SongListingChannel, "DSKFILES", ChannelMode::Input); });
    host_.ExpectWorkFile("PLAYER.LST");
    host_.CreateWorkFile("PLAYER.LST");
    Step([&] { host_.OpenChannel(CatalogueOutChannel, "PLAYER.LST", ChannelMode::Output); });
    host_.AdoptChannelFile(CatalogueOutChannel, "PLAYER.LST");
    while (true) {
        Step([&] { LineItem = host_.ReadItem(SongListingChannel); });
        // The item read when the end shows is the ZIP tool's totals line: dropped.
        if (Holds([&] { return host_.AtEnd(SongListingChannel); })) {
            Step([&] { host_.CloseChannel(SongListingChannel); });
            Step([&] { host_.CloseChannel(CatalogueOutChannel); });
            Step([&] { host_.DeleteWorkFile("DSKFILES"); });
            break;
        }
        if (Holds([&] { return Search(LineItem, ".CMF") > 0; })) ParseListingLine();
    }
    Step([&] { host_.OpenChannel(CatalogueInChannel, "PLAYER.LST", ChannelMode::Input); });
    Step([&] { Cursor = 1; });
    while (true) {
        Step([&] { LineItem = host_.ReadItem(CatalogueInChannel); });
        // Every catalogue line is a song, the last one too.
        if (Holds([&] { return host_.AtEnd(CatalogueInChannel); })) {
            Step([&] { EntryTable.SetName(Cursor, LineItem); });
            Step([&] { host_.CloseChannel(CatalogueInChannel); });
            break;
        }
        Step([&] { EntryTable.SetName(Cursor, LineItem); });
        // The table ends at row 300: a longer catalogue is cut there.
        if (Holds([&] { return Cursor == NameMarkTable::LastRow; })) {
            Step([&] { host_.CloseChannel(CatalogueInChannel); });
            break;
        }
        Step([&] { ++Cursor; });
    }
    Step([&] { console_.ClearScreen(); });
    Step([&] { ListEnd = Cursor; });
}

// The song's file name is searched for as a blank at most 9 characters before ".CMF", then taken
// from the end of the item. SongText keeps what the previous call left when no blank is found.
void Jukebox::ParseListingLine()
{
    SubroutinePhase phase(*this, Phase::ListingLine);
    Step([&] { ListingPosition = Search(LineItem, ".CMF"); });
    Step([&] { ListingCounter = 1; });
    while (true) {
        if (Holds([&] { return ListingCounter > 9; })) break;
        if (Holds([&] { return CharAt(LineItem, ListingPosition - ListingCounter) == " "; })) {
            Step([&] { SongText = Right(LineItem, 3 + ListingCounter); });
            break;
        }
        Step([&] { ++ListingCounter; });
    }
    Step([&] { ListingPosition = Length(SongText); });
    Step([&] { SongName = Left(SongText, ListingPosition - 4); });
    if (Holds([&] { return Length(SongName) < 8; })) {
        Step([&] { ListingPosition = 8 - Length(SongName); });
        Step([&] { SongName = Join(SongName, Left("        ", ListingPosition)); });
    }
    Step([&] { host_.WriteLine(CatalogueOutChannel, Join(Join("\"", SongName), "\"")); });
}
