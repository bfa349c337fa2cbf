// tests/tools/zip/shared_archives_test.cpp: the built pkunzip on the shared archives, ordinary,
// Zip64 and hostile: what it lists, what it extracts, and that it leaves nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/short_names.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/shared_corpus.h"
#include "tests/tools/zip/pkunzip_runner.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;
constexpr std::uint64_t LargestMemberRead = 64ull << 20;

fs::path ZipFixtures()
{
    return SharedCorpus() / "zip";
}

// Every member's bytes as libzip reads them, by the alias the shared short-name code gives it;
// members that are directories, unreadable or larger than LargestMemberRead are left out.
Files MemberBytesByAlias(const fs::path& archive_path)
{
    int error_code = 0;
    zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &error_code);
    if (archive == nullptr) return {};
    std::vector<std::string> names;
    std::vector<zip_uint64_t> indexes;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system,
                                         &attributes);
        if (name.back() == '/' || ((attributes >> 16) & 0170000) == 0040000) continue;
        names.push_back(name);
        indexes.push_back(static_cast<zip_uint64_t>(index));
    }
    Files bytes;
    const std::vector<ShortName> aliases = AssignMemberAliases(names);
    for (std::size_t at = 0; at < names.size(); ++at) {
        zip_stat_t stat;
        if (zip_stat_index(archive, indexes[at], 0, &stat) != 0 || stat.size > LargestMemberRead) {
            continue;
        }
        zip_file_t* file = zip_fopen_index(archive, indexes[at], 0);
        if (file == nullptr) continue;
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zip_fread(file, data.data(), data.size());
        char extra;
        const bool whole =
            got == static_cast<zip_int64_t>(data.size()) && zip_fread(file, &extra, 1) == 0;
        zip_fclose(file);
        if (whole) bytes[aliases[at].alias] = data;
    }
    zip_discard(archive);
    return bytes;
}

// The alias at the end of every member line of a listing.
std::vector<std::string> ListedAliases(const std::string& listing)
{
    const std::vector<std::string> lines = CrLfLines(listing);
    std::vector<std::string> aliases;
    for (std::size_t at = 3; at + 2 < lines.size(); ++at) {
        aliases.push_back(lines[at].substr(lines[at].rfind(' ') + 1));
    }
    return aliases;
}

bool HoldsControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char character) {
        const auto code = static_cast<unsigned char>(character);
        return (code < 0x20 && character != '\r' && character != '\n') || code >= 0x7f;
    });
}

// A scratch area with one shared archive copied in.
class FixtureArea : public ScratchArea {
public:
    explicit FixtureArea(const std::string& relative_path) : source_(ZipFixtures() / relative_path)
    {
        fs::copy_file(source_, Work() / source_.filename());
    }
    std::string ArchiveName() const { return source_.filename().string(); }
    std::string BaseName() const { return source_.stem().string(); }
    Files WithArchiveAnd(const Files& added) const
    {
        Files files = added;
        files[ArchiveName()] = ReadWholeFile(source_);
        return files;
    }
    const fs::path& Source() const { return source_; }

private:
    fs::path source_;
};

TEST(SharedArchives, ListMixedNamesUnderTheirAliasesWithoutTheDirectory)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip");
    const FixtureArea area("MIXED.ZIP");
    const ProgramRun run = RunPkunzipIn(area.Work(), {"-vn", "MIXED"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> lines = CrLfLines(run.out);
    const std::vector<std::string> members(lines.begin() + 3, lines.end() - 2);
    const std::vector<std::string> expected = {
        "   21954 Stored      21954    0% 1992-03-14 12:00 4f3ee949 2FINAL~1.CMF", // extra dots
        "   23236 BZip2        2003   91% 1992-03-14 12:00 91b449df MICHAE~1.CMF", // long name
        "   15456 Deflated     2437   84% 1992-03-14 12:00 14ea3467 NECRONOM.CMF", // lower case
        "      44 Deflated       41    6% 1992-03-14 12:00 25d61799 README.TXT",   // upper case
        "   15854 Deflated     5189   67% 1992-03-14 12:00 c66f8726 SNDTRACK.CMF", // subfolder
        "      26 Stored         26    0% 1992-03-14 12:00 df944c43 TUNE.MID",
    };
    EXPECT_EQ(members, expected);
    EXPECT_EQ(lines.back(), "   76570             31650   58%                           6 files");
}

TEST(SharedArchives, ExtractEveryListedAliasToTheMembersBytes)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip", "zip/hostile");
    for (const char* archive : {"SONGS.ZIP", "MIXED.ZIP", "NOSONGS.ZIP", "EMPTY.ZIP", "BIG200.ZIP",
                                "MANY.ZIP", "hostile/ZIP64.ZIP", "hostile/ZIP64PY.ZIP"}) {
        SCOPED_TRACE(archive);
        const FixtureArea area(archive);
        const ProgramRun listing = RunPkunzipIn(area.Work(), {"-vn", area.BaseName()});
        ASSERT_EQ(listing.exit_status, 0) << listing.err;
        const std::vector<std::string> aliases = ListedAliases(listing.out);
        const Files expected = MemberBytesByAlias(area.Source());
        EXPECT_EQ(aliases.size(), expected.size());
        if (aliases.empty()) continue;

        std::vector<std::string> arguments = {area.BaseName()};
        arguments.insert(arguments.end(), aliases.begin(), aliases.end());
        const ProgramRun run = RunPkunzipIn(area.Work(), arguments);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(area.WorkFiles(), area.WithArchiveAnd(expected));
    }
}

struct HostileCase {
    const char* archive;
    std::vector<std::string> listed;     // the aliases listed; empty: listing refused
    std::vector<std::string> extracted;  // the aliases that must extract
    std::vector<std::string> refusals;   // a part of each line on stderr, in order
    std::vector<std::string> asked = {}; // the members named; empty: all those listed
    std::vector<std::string> options = {};
};

std::vector<HostileCase> HostileCases()
{
    const bool lzma = zip_compression_method_supported(ZIP_CM_LZMA, 0) != 0;
    std::vector<std::string> overlap_members;
    for (int number = 1; number <= 40; ++number) {
        overlap_members.push_back((number < 10 ? "Q0" : "Q") + std::to_string(number) + ".CMF");
    }
    return {
        {"SLIP.ZIP",
         {"ABS.CMF", "EVIL.CMF", "OK.CMF", "UP.CMF", "WIN.CMF"},
         {"ABS.CMF", "EVIL.CMF", "OK.CMF", "UP.CMF", "WIN.CMF"},
         {}},
        {"SYMLINK.ZIP",
         {"LINK.CMF", "REAL.CMF", "UP.CMF"},
         {"REAL.CMF"},
         {"LINK.CMF is a symbolic link, not a regular file",
          "UP.CMF is a symbolic link, not a regular file"}},
        {"DEVICE.ZIP",
         {"CHARDEV.CMF", "FIFO.CMF", "SETUID.CMF"},
         {"SETUID.CMF"},
         {"CHARDEV.CMF is a device file, not a regular file",
          "FIFO.CMF is a FIFO, not a regular file"}},
        {"BOMB.ZIP", {"ZEROS.CMF"}, {}, {"ZEROS.CMF is larger than the size cap"}},
        {"OVERLAP.ZIP", overlap_members, {}, {"Q01.CMF is larger than the size cap"}, {"Q01.CMF"}},
        {"OVERLAP.ZIP",
         overlap_members,
         {},
         {"Q01.CMF overlaps another member", "Q20.CMF overlaps another member"},
         {"Q01.CMF", "Q20.CMF"},
         {"--max-size", "200M"}},
        {"BADCRC.ZIP", {"BAD.CMF", "GOOD.CMF"}, {"GOOD.CMF"}, {"BAD.CMF fails its CRC-32 check"}},
        {"BADDATA.ZIP", {"BAD.CMF", "GOOD.CMF"}, {"GOOD.CMF"}, {"BAD.CMF fails its CRC-32 check"}},
        {"BADOFF.ZIP",
         {"2.CMF", "MICHAELD.CMF", "NECRONOM.CMF", "SNDTRACK.CMF"},
         {"2.CMF", "NECRONOM.CMF", "SNDTRACK.CMF"},
         {"MICHAELD.CMF is damaged"}},
        {"TRUNC.ZIP", {}, {}, {"TRUNC.ZIP: this is not a ZIP archive"}},
        {"TRUNCCD.ZIP", {}, {}, {"TRUNCCD.ZIP: the archive is damaged"}},
        {"BAD.ZIP", {}, {}, {"BAD.ZIP: this is not a ZIP archive"}},
        {"SECRET.ZIP", {"README.TXT", "SECRET.CMF"}, {"README.TXT"}, {"SECRET.CMF is encrypted"}},
        {"CTRL.ZIP",
         {"BELL__~1.CMF", "DEL_~1.CMF", "ESC___~1.CMF", "NEW_LI~1.CMF", "OK.CMF", "TAB_CR~1.CMF"},
         {"BELL__~1.CMF", "DEL_~1.CMF", "ESC___~1.CMF", "NEW_LI~1.CMF", "OK.CMF", "TAB_CR~1.CMF"},
         {}},
        {"DUP.ZIP", {"SONG.CMF", "SONG~1.CMF"}, {"SONG.CMF", "SONG~1.CMF"}, {}},
        {"CASEDUP.ZIP",
         {"TUNE.CMF", "TUNE~1.CMF", "TUNE~2.CMF"},
         {"TUNE.CMF", "TUNE~1.CMF", "TUNE~2.CMF"},
         {}},
        {"LZMA.ZIP",
         {"LZMA.CMF", "PLAIN.CMF"},
         lzma ? std::vector<std::string>{"LZMA.CMF", "PLAIN.CMF"}
              : std::vector<std::string>{"PLAIN.CMF"},
         lzma ? std::vector<std::string>{}
              : std::vector<std::string>{"LZMA.CMF is compressed with LZMA, which this tool "
                                         "cannot decode"}},
    };
}

TEST(SharedArchives, HostileArchivesGiveOnlyTheirSoundMembersAndNothingElseAnywhere)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/hostile");
    const bool had_absolute = fs::exists("/tmp/abs.CMF");
    for (const auto& test_case : HostileCases()) {
        SCOPED_TRACE(test_case.archive);
        const FixtureArea area(std::string("hostile/") + test_case.archive);
        const ProgramRun listing = RunPkunzipIn(area.Work(), {"-vn", area.BaseName()});
        EXPECT_FALSE(HoldsControlBytes(listing.out + listing.err));
        if (test_case.listed.empty()) {
            EXPECT_EQ(listing.exit_status, 1);
            EXPECT_EQ(listing.out, "");
            ASSERT_EQ(test_case.refusals.size(), 1u);
            EXPECT_NE(listing.err.find(test_case.refusals.front()), std::string::npos)
                << listing.err;
            const ProgramRun run = RunPkunzipIn(area.Work(), {area.BaseName(), "SONG.CMF"});
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(area.WorkFiles(), area.WithArchiveAnd({}));
            continue;
        }
        EXPECT_EQ(listing.exit_status, 0) << listing.err;
        const std::vector<std::string> listed = ListedAliases(listing.out);
        EXPECT_EQ(listed, test_case.listed);

        std::vector<std::string> arguments = test_case.options;
        arguments.push_back(area.BaseName());
        const std::vector<std::string>& asked = test_case.asked.empty() ? listed : test_case.asked;
        arguments.insert(arguments.end(), asked.begin(), asked.end());
        const ProgramRun run = RunPkunzipIn(area.Work(), arguments);
        EXPECT_EQ(run.exit_status, test_case.refusals.empty() ? 0 : 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(HoldsControlBytes(run.err));
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), test_case.refusals.size()) << run.err;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            EXPECT_NE(lines[at].find(test_case.refusals[at]), std::string::npos) << lines[at];
        }

        const Files members = MemberBytesByAlias(area.Source());
        Files expected;
        for (const auto& alias : test_case.extracted)
            expected[alias] = members.at(alias);
        EXPECT_EQ(area.WorkFiles(), area.WithArchiveAnd(expected));
        EXPECT_EQ(area.OuterNames(), std::vector<std::string>{"work"});
        for (const auto& alias : test_case.extracted) {
            struct stat status {};
            ASSERT_EQ(lstat((area.Work() / alias).c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_mode & 07111, 0u) << alias; // no set-uid, set-gid, sticky or x
        }
    }
    if (!had_absolute) {
        EXPECT_FALSE(fs::exists("/tmp/abs.CMF"));
    }
}

struct LegacyFile {
    const char* name;
    std::size_t size;
    std::uint32_t crc32;
};
// The members of the DOS-era archives, as their README records them.
constexpr LegacyFile LegacyFiles[] = {
    {"TEST.ANS", 68, 0x5ce2f707},   {"TEST.ASC", 13, 0x7ef91c5d},
    {"TEST.TXT", 14, 0xb8d80e3c},   {"TEST.BMP", 750054, 0x64c6e850},
    {"TEST.GIF", 2646, 0x195a28a8}, {"TEST.PCX", 29530, 0xe63058f8},
    {"TEST.PNG", 4163, 0xdfafce04}, {"TEST.JPG", 16461, 0x134961cd},
};

TEST(SharedArchives, DosEraArchivesExtractWithTheLengthsAndCrcsPkzipRecorded)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/legacy");
    for (const char* archive : {"RED1.ZIP", "RED2.ZIP", "RED3.ZIP", "RED4.ZIP", "SHRINK.ZIP",
                                "IMPLODE.ZIP", "PKZ110MX.ZIP", "IMPL8K.ZIP"}) {
        SCOPED_TRACE(archive);
        const FixtureArea area(std::string("legacy/") + archive);
        const ProgramRun listing = RunPkunzipIn(area.Work(), {"-vn", area.BaseName()});
        ASSERT_EQ(listing.exit_status, 0) << listing.err;
        std::vector<std::string> arguments = {area.BaseName()};
        const std::vector<std::string> aliases = ListedAliases(listing.out);
        arguments.insert(arguments.end(), aliases.begin(), aliases.end());
        const ProgramRun run = RunPkunzipIn(area.Work(), arguments);
        EXPECT_EQ(run.exit_status, 0) << run.err;

        const Files files = area.WorkFiles();
        EXPECT_EQ(files.size(), aliases.size() + 1);
        for (const auto& alias : aliases) {
            const auto known =
                std::find_if(std::begin(LegacyFiles), std::end(LegacyFiles),
                             [&](const LegacyFile& file) { return alias == file.name; });
            ASSERT_NE(known, std::end(LegacyFiles)) << alias;
            ASSERT_EQ(files.count(alias), 1u) << alias;
            const std::string& bytes = files.at(alias);
            EXPECT_EQ(bytes.size(), known->size) << alias;
            EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size())),
                      known->crc32)
                << alias;
        }
    }
}

TEST(SharedArchives, TheSmallSongComesOutWhateverPathItWasStoredUnder)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/hostile", "cmf");
    const FixtureArea area("hostile/SLIP.ZIP");
    const ProgramRun run = RunPkunzipIn(area.Work(), {"slip", "ok.cmf", "../evil.CMF"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string song = ReadWholeFile(SharedCorpus() / "cmf" / "SNDTRACK.CMF");
    EXPECT_EQ(area.WorkFiles(), area.WithArchiveAnd({{"OK.CMF", song}, {"EVIL.CMF", song}}));
}

TEST(SharedArchives, ASignalDuringAnExtractionLeavesNothingBehind)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/hostile");
    const FixtureArea area("hostile/BOMB.ZIP");
    // The member is 200 MB of zeros: it is still being written, into a file without a name that
    // pkunzip holds open, when the signal comes.
    const auto writing_unnamed = [&](pid_t pkunzip) {
        std::error_code unreadable;
        for (const auto& fd :
             fs::directory_iterator("/proc/" + std::to_string(pkunzip) + "/fd", unreadable)) {
            std::error_code gone;
            const std::string target = fs::read_symlink(fd.path(), gone).string();
            if (!gone && target.starts_with(area.Work().string() + "/#")) return true;
        }
        return false;
    };
    bool seen = false;
    const ProgramRun run =
        RunProgram({.program = PkunzipPath(),
                    .arguments = {"--max-size", "1G", "BOMB", "ZEROS.CMF"},
                    .directory = area.Work(),
                    .while_running = [&](RunningProgram& pkunzip) {
                        while (!seen && !pkunzip.Ended()) {
                            seen = writing_unnamed(pkunzip.Pid());
                            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        if (seen) pkunzip.Signal(SIGTERM);
                    }});
    ASSERT_TRUE(seen) << "pkunzip ended before its file was seen being written";
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_EQ(area.WorkNames(), std::vector<std::string>{"BOMB.ZIP"});
}

} // namespace
