// tests/tools/compose/demo_archives_test.cpp: the three demo archives the build writes: their
// member names, dates and songs.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "tests/support/files.h"
#include "tests/tools/compose/cmf_reader.h"
#include "tests/tools/compose/source_tree.h"
#include "tools/compose/compose.h"

namespace {

namespace fs = std::filesystem;

using Members = std::map<std::string, std::vector<std::uint8_t>>;

fs::path DemoFolder()
{
    const char* bin_dir = std::getenv("JUKEBOX_BIN_DIR");
    return bin_dir == nullptr ? fs::path()
                              : fs::path(bin_dir) / ".." / "share" / "jukebox" / "demo";
}

// Every member of an archive, read with libzip; each one's date is checked on the way.
Members ReadArchive(const fs::path& path)
{
    Members members;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "libzip cannot open " << path;
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::tm date{};
        localtime_r(&stat.mtime, &date);
        EXPECT_EQ(date.tm_year + 1900, 1993) << stat.name;
        EXPECT_EQ(date.tm_mon + 1, 11) << stat.name;
        EXPECT_EQ(date.tm_mday, 20) << stat.name;
        std::vector<std::uint8_t> bytes(stat.size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        members.emplace(stat.name, std::move(bytes));
    }
    zip_close(archive);
    return members;
}

std::vector<std::uint8_t> ComposedScore(const std::string& name)
{
    const fs::path path = SourceTree() / "demo" / "scores" / name;
    return ComposeCmf(ReadWholeFile(path), path.string());
}

TEST(DemoArchives, HoldTheComposedScoresUnderShortAndLongNames)
{
    const fs::path folder = DemoFolder();
    ASSERT_TRUE(fs::exists(folder / "CLASSICS.ZIP")) << "the build writes the demo into " << folder;
    struct Archive {
        std::string file;
        std::map<std::string, std::string> songs; // member name to score
        std::size_t other_members;
    };
    const Archive archives[] = {
        {"CLASSICS.ZIP",
         {{"GREENSLV.CMF", "greensleeves.txt"},
          {"ODETOJOY.CMF", "ode_to_joy.txt"},
          {"FURELISE.CMF", "fur_elise.txt"},
          {"CANON.CMF", "canon.txt"},
          {"TWINKLE.CMF", "twinkle_variations.txt"},
          {"MOUNTAIN.CMF", "mountain_king.txt"}},
         1},
        {"folk tunes.zip",
         {{"scarborough fair.cmf", "scarborough_fair.txt"},
          {"amazing grace.cmf", "amazing_grace.txt"},
          {"frere jacques.cmf", "frere_jacques.txt"},
          {"drunken sailor.cmf", "drunken_sailor.txt"},
          {"oh susanna.cmf", "oh_susanna.txt"}},
         1},
    };
    for (const Archive& expected : archives) {
        SCOPED_TRACE(expected.file);
        const Members members = ReadArchive(folder / expected.file);
        EXPECT_EQ(members.size(), expected.songs.size() + expected.other_members);
        for (const auto& [member, score] : expected.songs) {
            SCOPED_TRACE(member);
            ASSERT_EQ(members.count(member), 1u);
            EXPECT_EQ(members.at(member), ComposedScore(score));
        }
    }
}

TEST(DemoArchives, TuneBookHasMoreSongsThanTheGridShowsAtOnce)
{
    const Members members = ReadArchive(DemoFolder() / "TUNEBOOK.ZIP");
    EXPECT_GT(members.size(), 128u);
    for (const auto& [name, bytes] : members) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.size(), 11u); // TUNEnnn.CMF
        const ReadCmf song = ReadCmfFile(bytes);
        EXPECT_EQ(song.signature, "CTMF");
        EXPECT_GE(song.Seconds(), 5.0);
        EXPECT_LE(song.Seconds(), 10.0);
    }
}

} // namespace
