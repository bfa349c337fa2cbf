// tests/e2e/short_name_agreement_test.cpp: in a folder of 5,000 entries whose names compete for
// their aliases, the jukebox's lookup, the shell's DIR, pkunzip and playcmf all find each file
// under the alias that aliases over the whole folder give it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/short_names.h"
#include "system/file_system.h"
#include "system/posix_file_system.h"
#include "tests/support/cmf_writer.h"
#include "tests/support/crowded_folder.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FolderSize = 5000;
constexpr std::size_t ArchivesAsked = 12; // real archives among the folder's .zip names
constexpr std::size_t SongsAsked = 12;    // real songs among its .cmf names

// Runs a program of the build in the folder.
ProgramRun RunIn(const fs::path& directory, const std::string& program,
                 std::vector<std::string> arguments)
{
    return RunProgram(
        {.program = BinDir() / program, .arguments = std::move(arguments), .directory = directory});
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() &&
           SameNameIgnoringCase(text.substr(text.size() - end.size()), end);
}

class CrowdedMusicFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new WorkArea;
        names_ = new std::vector<std::string>(CrowdedFolderNames(FolderSize));
        archives_ = new std::vector<std::string>;
        songs_ = new std::vector<std::string>;
        for (const std::string& name : *names_) {
            const fs::path path = folder_->Path() / name;
            // A name holding a '\' is asked for by its alias only; as given it reads as a path.
            const bool askable = name.find('\\') == std::string::npos;
            if (askable && EndsWithIgnoringCase(name, ".zip") &&
                archives_->size() < ArchivesAsked) {
                archives_->push_back(name);
                WriteZip(path, {{"SONG.CMF", "x"}});
            } else if (askable && EndsWithIgnoringCase(name, ".cmf") && !name.starts_with('-') &&
                       songs_->size() < SongsAsked) {
                songs_->push_back(name);
                // The title tells which file a lookup opened.
                WriteCmf(path, MakeTestSong(std::chrono::milliseconds(10), {.title = name}));
            } else {
                std::ofstream(path, std::ios::binary);
            }
        }
        whole_ = new std::vector<ShortName>(AssignAliases(*names_));
    }
    static void TearDownTestSuite()
    {
        delete whole_;
        delete songs_;
        delete archives_;
        delete names_;
        delete folder_;
    }

    // The entry aliases over the whole folder find for wanted.
    static std::optional<ShortName> Expected(std::string_view wanted)
    {
        const auto found = FindName(*whole_, wanted);
        if (!found) return std::nullopt;
        return (*whole_)[*found];
    }

    // Each of these names as it is, in lower case, and by its alias in both cases.
    static std::vector<std::string> QuestionsAbout(const std::vector<std::string>& names)
    {
        std::vector<std::string> questions;
        for (const std::string& name : names) {
            const std::string alias = Expected(name)->alias;
            for (const std::string& question : {name, Lower(name), alias, Lower(alias)})
                questions.push_back(question);
        }
        return questions;
    }

    static WorkArea* folder_;
    static std::vector<std::string>* names_;
    static std::vector<std::string>* archives_;
    static std::vector<std::string>* songs_;
    static std::vector<ShortName>* whole_;
};

WorkArea* CrowdedMusicFolder::folder_ = nullptr;
std::vector<std::string>* CrowdedMusicFolder::names_ = nullptr;
std::vector<std::string>* CrowdedMusicFolder::archives_ = nullptr;
std::vector<std::string>* CrowdedMusicFolder::songs_ = nullptr;
std::vector<ShortName>* CrowdedMusicFolder::whole_ = nullptr;

TEST_F(CrowdedMusicFolder, TheJukeboxsLookupFindsEachFileUnderItsAlias)
{
    PosixFileSystem files(folder_->Path().string());
    std::vector<std::string> aliases;
    for (const ShortName& name : *whole_)
        aliases.push_back(name.alias);
    for (const std::string& wanted : LookupQuestions(*names_, aliases, 211)) {
        SCOPED_TRACE(wanted);
        const auto expected = Expected(wanted);
        const Lookup lookup = LookUp(files, wanted);
        ASSERT_EQ(lookup.error, 0);
        ASSERT_EQ(lookup.entry.has_value(), expected.has_value());
        if (!expected) continue;
        EXPECT_EQ(lookup.entry->name, expected->real_name);
        EXPECT_EQ(lookup.entry->kind, EntryKind::RegularFile);
        EXPECT_EQ(lookup.alias, expected->alias);
    }
}

TEST_F(CrowdedMusicFolder, TheShellsDirListsEachFileUnderItsAlias)
{
    for (const std::string pattern : {"*.*", "*.ZIP", "GRE*.CMF"}) {
        SCOPED_TRACE(pattern);
        const ProgramRun run = RunIn(folder_->Path(), "jukebox-shell", {"/C", "DIR " + pattern});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // Entry lines: alias base and extension in fixed fields, then the size and the time.
        std::map<std::string, std::size_t> listed;
        std::size_t line_start = 0;
        for (std::size_t end; (end = run.out.find("\r\n", line_start)) != std::string::npos;
             line_start = end + 2) {
            const std::string line = run.out.substr(line_start, end - line_start);
            if (line.size() < 46 || line[8] != ' ' || line.find(" Directory of") == 0) continue;
            std::string alias = line.substr(0, 8);
            alias.erase(alias.find_last_not_of(' ') + 1);
            std::string extension = line.substr(9, 3);
            extension.erase(extension.find_last_not_of(' ') + 1);
            if (!extension.empty()) alias += "." + extension;
            ++listed[alias];
        }
        std::size_t expected_count = 0;
        for (const ShortName& name : *whole_) {
            if (name.real_name.starts_with('.')) continue; // hidden files are never listed
            const bool matches = pattern == "*.*" ||
                                 (pattern == "*.ZIP" && name.alias.ends_with(".ZIP")) ||
                                 (pattern == "GRE*.CMF" && name.alias.starts_with("GRE") &&
                                  name.alias.ends_with(".CMF"));
            if (!matches) continue;
            ++expected_count;
            EXPECT_EQ(listed[name.alias], 1u) << name.real_name << " as " << name.alias;
        }
        EXPECT_EQ(listed.size(), expected_count);
        EXPECT_GT(expected_count, pattern == "*.*" ? 4000u : 200u);
    }
}

TEST_F(CrowdedMusicFolder, PkunzipOpensEachArchiveUnderItsAlias)
{
    ASSERT_EQ(archives_->size(), ArchivesAsked);
    for (const std::string& wanted : QuestionsAbout(*archives_)) {
        SCOPED_TRACE(wanted);
        const ProgramRun run = RunIn(folder_->Path(), "pkunzip", {"-vn", wanted});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "Archive:  " + Expected(wanted)->alias);
    }
}

TEST_F(CrowdedMusicFolder, PlaycmfOpensEachSongUnderItsAlias)
{
    ASSERT_EQ(songs_->size(), SongsAsked);
    for (const std::string& wanted : QuestionsAbout(*songs_)) {
        SCOPED_TRACE(wanted);
        const ProgramRun run = RunIn(folder_->Path(), "playcmf", {"--info", wanted});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.out.find("Title:       " + Expected(wanted)->real_name + "\n"),
                  std::string::npos)
            << run.out;
    }
}

} // namespace
