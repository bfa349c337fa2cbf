// jukebox/archive_discovery.cpp: the working area's ZIP archives into EntryTable.
#include "jukebox/jukebox.h"

void Jukebox::DiscoverArchives()
{
    EnterPhase(Phase::ArchiveDiscovery);
    host_.ExpectWorkFile("ZEBL");
    Step([&] { host_.RunCommand("DIR *.ZIP > ZEBL"); });
    Step([&] { host_.OpenChannel(ArchiveListingChannel, "ZEBL", ChannelMode::Input); });
    Step([&] { SetColour(PlainColour); });
    Step([&] { console_.ClearScreen(); });
    Step([&] { Cursor = 1; });
    while (true) {
        Step([&] { LineItem = host_.ReadItem(ArchiveListingChannel); });
        // The item read when the end shows is the listing's summary line: never examined.
        if (Holds([&] { return host_.AtEnd(ArchiveListingChannel); })) {
            Step([&] { host_.CloseChannel(ArchiveListingChannel); });
            Step([&] { host_.DeleteWorkFile("ZEBL"); });
            break;
        }
        if (Holds([&] { return Search(LineItem, "ZIP") > 0; })) {
            Step([&] { EntryTable.SetName(Cursor, TrimTrailingBlanks(Left(LineItem, 8))); });
            Step([&] { ++Cursor; });
        }
        if (Holds([&] { return Cursor == NameMarkTable::LastRow + 1; })) {
            Step([&] { host_.CloseChannel(ArchiveListingChannel); });
            Step([&] { host_.DeleteWorkFile("ZEBL"); });
            break;
        }
    }
    Step([&] { ListEnd = Cursor; });
}
