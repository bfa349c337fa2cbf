// tests/jukebox/archive_discovery_test.cpp: the archive names taken from the shell's directory
// listing, the listing file closed and erased whichever way the reading ends, and the failures
// met on the way.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/phase_fixtures.h"

namespace {

const std::string ListingCommand = "DIR *.ZIP > ZEBL";

void ScriptListing(JukeboxRig& rig, const std::string& listing)
{
    rig.processes.Script(ListingCommand, {[&rig, listing] { rig.files.Add("ZEBL", listing); }});
}

// The names stored before ListEnd.
std::vector<std::string> StoredNames(const Jukebox& jukebox)
{
    std::vector<std::string> names;
    for (Integer row = 1; row < jukebox.ListEnd; ++row)
        names.push_back(jukebox.EntryTable.Name(row));
    return names;
}

std::vector<std::string> NumberedArchives(int count)
{
    std::vector<std::string> names;
    for (int number = 1; number <= count; ++number)
        names.push_back(Numbered("A", number));
    return names;
}

const std::string Summary = "        1 file(s)     12,345 bytes";

struct ListingCase {
    const char* what;
    std::string listing;
    std::vector<std::string> names;
};

const ListingCase ListingCases[] = {
    {"an empty directory", DirListing({}), {}},
    {"base names of one to eight characters",
     DirListing({"A", "SONGS", "ABCDEFGH"}),
     {"A", "SONGS", "ABCDEFGH"}},
    {"the listing's order, nothing sorted or merged",
     DirListing({"ZED", "ALPHA", "ZED"}),
     {"ZED", "ALPHA", "ZED"}},
    {"an item of just ZIP",
     DosLines({" Volume in drive C has no label", "ZIP", DirLine("JAZZ"), Summary}),
     {"ZIP", "JAZZ"}},
    {"a directory path holding ZIP", DirListing({"SONGS"}, "/x/ZIPS"), {"Director", "SONGS"}},
    {"sizes split into items at their thousands separators",
     DosLines({"BIG      ZIP  1,234,567 01-02-95  10:00a",
               "SMALL    ZIP        999 01-02-95  10:00a", Summary}),
     {"BIG", "SMALL"}},
    {"the last line is never examined",
     DosLines({DirLine("JAZZ"), "LAST     ZIP        999 01-02-95  10:00a"}),
     {"JAZZ"}},
    {"a last line without its line end", DirListing({"JAZZ"}) + "ZIP", {"JAZZ"}},
};

TEST(ArchiveDiscovery, TakesTheNamesOfTheItemsHoldingZip)
{
    for (const auto& test_case : ListingCases) {
        SCOPED_TRACE(test_case.what);
        JukeboxRig rig;
        ScriptListing(rig, test_case.listing);

        rig.jukebox.DiscoverArchives();

        EXPECT_EQ(StoredNames(rig.jukebox), test_case.names);
        EXPECT_EQ(rig.jukebox.ListEnd, static_cast<Integer>(test_case.names.size() + 1));
        EXPECT_EQ(rig.jukebox.EntryTable.Name(rig.jukebox.ListEnd), "");
        EXPECT_FALSE(rig.files.Has("ZEBL"));
        EXPECT_EQ(rig.Screen().bytes, FilledScreen(' ', 0x07).bytes); // cleared, no message
        EXPECT_EQ(rig.processes.CommandLines(), std::vector<std::string>{ListingCommand});
    }
}

// The 300th name ends the reading: the rest of the listing is never read, and the file is closed
// and erased all the same.
TEST(ArchiveDiscovery, StopsAfterTheThreeHundredthName)
{
    for (const int archives : {300, 301, 320}) {
        SCOPED_TRACE(archives);
        JukeboxRig rig;
        ScriptListing(rig, DirListing(NumberedArchives(archives)));

        rig.jukebox.DiscoverArchives();

        EXPECT_EQ(StoredNames(rig.jukebox), NumberedArchives(300));
        EXPECT_EQ(rig.jukebox.ListEnd, 301);
        EXPECT_FALSE(rig.files.Has("ZEBL"));
        EXPECT_EQ(rig.RowText(1), std::string(80, ' '));
    }
}

TEST(ArchiveDiscovery, AnEmptyDirectoryLeavesTheEmptyNameToPick)
{
    JukeboxRig rig;
    AddPictures(rig);
    ScriptListing(rig, DirListing({}));
    rig.keys.Push(ScriptedKeys::Enter);

    rig.jukebox.DiscoverArchives();
    rig.jukebox.PickArchive();

    EXPECT_EQ(rig.jukebox.ListEnd, 1);
    EXPECT_EQ(rig.jukebox.ChosenArchive, "");
    // The highlight writes the empty name: the picture still shows in the first cell.
    EXPECT_EQ(CellsAt(rig.Screen(), 7, 5, 8), CellsAt(GridPicture, 7, 5, 8));
    EXPECT_TRUE(GridCellsIn(rig.Screen(), 0x70).empty());
}

struct FailureCase {
    const char* what;
    void (*arrange)(JukeboxRig&);
    std::vector<std::string> messages; // the top line at each key wait, in order
    std::vector<std::string> names;
    bool listing_left;
};

const FailureCase FailureCases[] = {
    // The run made no listing, so its erase is passed over without a word.
    {"no interpreter: nothing to list, open, read or test, and nothing to erase",
     [](JukeboxRig& rig) { rig.processes.RefuseProgram("jukebox-shell", ENOENT); },
     {"UNSPECIFIED ERROR", "FILE NOT FOUNDROR", "UNSPECIFIED ERROR", "UNSPECIFIED ERROR"},
     {},
     false},
    {"an empty listing: the first read fails and the end shows",
     [](JukeboxRig& rig) { ScriptListing(rig, ""); },
     {"INPUT PAST END OF FILE"},
     {},
     false},
    {"a listing that cannot be erased",
     [](JukeboxRig& rig) {
         ScriptListing(rig, DirListing({"JAZZ"}));
         rig.files.RefuseRemove("ZEBL", EBUSY);
     },
     {"PERMISSION DENIED"},
     {"JAZZ"},
     true},
    {"a listing that cannot be erased after the 300th name",
     [](JukeboxRig& rig) {
         ScriptListing(rig, DirListing(NumberedArchives(301)));
         rig.files.RefuseRemove("ZEBL", EBUSY);
     },
     {"PERMISSION DENIED"},
     NumberedArchives(300),
     true},
};

// Each failure shows its message and the phase goes on with the next step. A message is written
// over the one before it, so a shorter one leaves the tail of a longer one.
TEST(ArchiveDiscovery, FailuresAreReportedAndTheListStillEnds)
{
    for (const auto& test_case : FailureCases) {
        SCOPED_TRACE(test_case.what);
        std::vector<std::string> names;
        bool listing_left = false;
        const auto messages = TopLinesAtKeyWaits([&](JukeboxRig& rig) {
            test_case.arrange(rig);
            rig.jukebox.DiscoverArchives();
            names = StoredNames(rig.jukebox);
            listing_left = rig.files.Has("ZEBL");
        });
        EXPECT_EQ(messages, test_case.messages);
        EXPECT_EQ(names, test_case.names);
        EXPECT_EQ(listing_left, test_case.listing_left);
    }
}

// The listing is watched for the exit cleanup from before the command that writes it, and
// forgotten once erased; an erase that fails leaves it watched, so a signal still takes it away.
TEST(ArchiveDiscovery, WatchesTheListingUntilItIsErased)
{
    JukeboxRig rig;
    ScriptListing(rig, DirListing({"SONGS"}));
    rig.jukebox.DiscoverArchives();
    EXPECT_EQ(rig.cleanup.Events(), (std::vector<std::string>{"watch ZEBL", "forget ZEBL"}));
    EXPECT_TRUE(rig.cleanup.WatchedFiles().empty());

    JukeboxRig refused;
    ScriptListing(refused, DirListing({"SONGS"}));
    refused.files.RefuseRemove("ZEBL", EACCES);
    refused.keys.Push("x"); // past the message of the failed erase
    refused.jukebox.DiscoverArchives();
    ASSERT_TRUE(refused.files.Has("ZEBL"));
    EXPECT_EQ(refused.cleanup.Events(), std::vector<std::string>{"watch ZEBL"});
    EXPECT_EQ(refused.cleanup.WatchedFiles(), std::vector<std::string>{"ZEBL"});
}

} // namespace
