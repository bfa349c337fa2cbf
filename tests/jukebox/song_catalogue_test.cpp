// tests/jukebox/song_catalogue_test.cpp: the songs cut from the ZIP tool's listing lines, the
// catalogue file written and read back into the entry table, and the two reading loops' end rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/phase_fixtures.h"

namespace {

const std::string ListingCommand = "PKUNZIP -vn SONGS > DSKFILES";

// The chosen archive SONGS, whose listing the ZIP tool writes into DSKFILES; the screen as the
// tool starts goes to shown, when given.
void ArrangeArchive(JukeboxRig& rig, const std::string& listing, ScreenModel* shown = nullptr)
{
    AddPictures(rig);
    rig.jukebox.ChosenArchive = "SONGS";
    rig.processes.Script(ListingCommand, {[&rig, listing, shown] {
                             if (shown != nullptr) *shown = rig.Screen();
                             rig.files.Add("DSKFILES", listing);
                         }});
}

std::string CatalogueLines(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    for (const std::string& name : names)
        lines.push_back('"' + name + '"');
    return DosLines(lines);
}

std::vector<std::string> StoredNames(const Jukebox& jukebox)
{
    std::vector<std::string> names;
    for (Integer row = 1; row <= jukebox.ListEnd; ++row)
        names.push_back(jukebox.EntryTable.Name(row));
    return names;
}

struct ParseCase {
    const char* what;
    std::vector<std::string> items; // parsed one after another
    std::vector<std::string> catalogue;
    std::vector<std::string> messages;
};

const ParseCase ParseCases[] = {
    {"an item that is just the file name", {"AB.CMF"}, {"AB      "}, {"UNSPECIFIED ERROR"}},
    {"two blanks before the file name", {MemberLine("JAZZ.CMF")}, {"JAZZ    "}, {}},
    {"an eight-character base name", {"812 ABCDEFGH.CMF"}, {"ABCDEFGH"}, {}},
    {"the extension in the middle: the item's last characters",
     {MemberLine("JAZZ.CMF.BAK")},
     {".CMF    "},
     {}},
    {"a long name first: eight blanks",
     {MemberLine("LONGNAME1.CMF")},
     {"        "},
     {"UNSPECIFIED ERROR"}},
    {"a long name after a song: that song again",
     {MemberLine("JAZZ.CMF"), MemberLine("LONGNAME1.CMF")},
     {"JAZZ    ", "JAZZ    "},
     {}},
};

TEST(ParseListingLine, WritesOnePaddedNamePerItem)
{
    for (const auto& test_case : ParseCases) {
        SCOPED_TRACE(test_case.what);
        std::string catalogue;
        const auto messages = TopLinesAtKeyWaits([&](JukeboxRig& rig) {
            rig.channels.OpenChannel(Jukebox::CatalogueOutChannel, "PLAYER.LST",
                                     ChannelMode::Output);
            for (const std::string& item : test_case.items) {
                rig.jukebox.LineItem = item;
                rig.jukebox.ParseListingLine();
            }
            rig.channels.CloseChannel(Jukebox::CatalogueOutChannel);
            catalogue = rig.files.Contents("PLAYER.LST").value_or("(no file)");
        });
        EXPECT_EQ(catalogue, CatalogueLines(test_case.catalogue));
        EXPECT_EQ(messages, test_case.messages);
    }
}

TEST(SongCatalogue, WritesTheCatalogueAndLoadsItIntoTheTable)
{
    JukeboxRig rig;
    ScreenModel shown_while_listing;
    ArrangeArchive(rig, ZipToolListing({"JAZZ.CMF", "README.TXT", "BLUES.CMF", "ABCDEFGH.CMF"}),
                   &shown_while_listing);
    // Rows the catalogue does not reach keep the archive names.
    rig.jukebox.EntryTable.SetName(4, "ARCHIVE4");

    rig.jukebox.CatalogueSongs();

    EXPECT_EQ(rig.processes.CommandLines(), std::vector<std::string>{ListingCommand});
    EXPECT_EQ(shown_while_listing.bytes, ClosingPicture.bytes);
    EXPECT_EQ(rig.files.Contents("PLAYER.LST"),
              CatalogueLines({"JAZZ    ", "BLUES   ", "ABCDEFGH"}));
    EXPECT_FALSE(rig.files.Has("DSKFILES"));
    EXPECT_EQ(rig.jukebox.ListEnd, 3);
    EXPECT_EQ(StoredNames(rig.jukebox),
              (std::vector<std::string>{"JAZZ    ", "BLUES   ", "ABCDEFGH"}));
    EXPECT_EQ(rig.jukebox.EntryTable.Name(4), "ARCHIVE4");
    EXPECT_EQ(rig.Screen().bytes, FilledScreen(' ', 0x07).bytes);
    // Every channel is closed again: the catalogue can be erased.
    EXPECT_NO_THROW(rig.channels.DeleteFiles("PLAYER.LST"));
}

struct EndCase {
    const char* what;
    std::string listing;
    std::vector<std::string> catalogue;
    std::vector<std::string> names; // rows 1 to ListEnd
    std::vector<std::string> messages;
};

const EndCase EndCases[] = {
    {"the listing's last line is dropped, even a song's",
     DosLines({MemberLine("JAZZ.CMF"), MemberLine("BLUES.CMF")}),
     {"JAZZ    "},
     {"JAZZ    "},
     {}},
    {"the listing's last line without its line end",
     DosLines({MemberLine("JAZZ.CMF"), MemberLine("BLUES.CMF")}) + MemberLine("SOUL.CMF"),
     {"JAZZ    ", "BLUES   "},
     {"JAZZ    ", "BLUES   "},
     {}},
    {"a lower-case extension is no song: the listing's last item is the only entry",
     DosLines({MemberLine("jazz.cmf"), "1 file"}),
     {},
     {"1 file"},
     {"INPUT PAST END OF FILE"}},
    {"an empty listing: the item read before the phase is the only entry",
     "",
     {},
     {"DIR SUMMARY"},
     {"INPUT PAST END OF FILE", "INPUT PAST END OF FILE"}},
};

TEST(SongCatalogue, DropsTheListingsLastItemAndKeepsTheCataloguesLast)
{
    for (const auto& test_case : EndCases) {
        SCOPED_TRACE(test_case.what);
        std::string catalogue;
        std::vector<std::string> names;
        const auto messages = TopLinesAtKeyWaits([&](JukeboxRig& rig) {
            ArrangeArchive(rig, test_case.listing);
            rig.jukebox.LineItem = "DIR SUMMARY"; // what archive discovery read last
            rig.jukebox.CatalogueSongs();
            catalogue = rig.files.Contents("PLAYER.LST").value_or("(no file)");
            names = StoredNames(rig.jukebox);
        });
        EXPECT_EQ(catalogue, CatalogueLines(test_case.catalogue));
        EXPECT_EQ(names, test_case.names);
        EXPECT_EQ(messages, test_case.messages);
    }
}

// The table ends at row 300: a longer catalogue is read up to there and no further.
TEST(SongCatalogue, StopsReadingTheCatalogueAtTheTablesLastRow)
{
    for (const int songs : {300, 301}) {
        SCOPED_TRACE(songs);
        JukeboxRig rig;
        std::vector<std::string> members, names;
        for (int number = 1; number <= songs; ++number) {
            members.push_back(Numbered("S", number) + ".CMF");
            names.push_back(CatalogueName(Numbered("S", number)));
        }
        ArrangeArchive(rig, ZipToolListing(members));

        rig.jukebox.CatalogueSongs();

        EXPECT_EQ(rig.files.Contents("PLAYER.LST"), CatalogueLines(names));
        names.resize(300);
        EXPECT_EQ(rig.jukebox.ListEnd, 300);
        EXPECT_EQ(StoredNames(rig.jukebox), names);
        EXPECT_NO_THROW(rig.channels.DeleteFiles("PLAYER.LST"));
        EXPECT_EQ(rig.RowText(1), std::string(80, ' '));
    }
}

} // namespace
