// tests/tools/zip/temporary_file_test.cpp: the temporary file of an extraction: unnamed and gone
// unless committed, gone after a signal, and never replacing what is there.
#include "tools/zip/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/answering_link.h"
#include "tests/support/child_process.h"
#include "tests/tools/zip/pkunzip_runner.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::time_t Stamp = 700574400; // 1992-03-14 12:00:00 UTC

struct Directory {
    explicit Directory(const ScratchArea& area)
        : fd(open(area.Work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    UniqueFd fd;
};

TEST(TemporaryFile, LeavesNothingUnlessCommitted)
{
    ScratchArea area;
    const Directory directory(area);
    {
        TemporaryFile file(directory.fd.Get(), "JAZZ.CMF");
        file.Write(reinterpret_cast<const std::uint8_t*>("half"), 4);
        // Written without a name: nothing of it can be left, however pkunzip ends.
        EXPECT_TRUE(area.WorkFiles().empty());
        EXPECT_TRUE(file.Name().empty());
    }
    EXPECT_TRUE(area.WorkFiles().empty());
}

TEST(TemporaryFile, CommitGivesTheNameAPlainFileAndTheDate)
{
    ScratchArea area;
    const Directory directory(area);
    TemporaryFile file(directory.fd.Get(), "JAZZ.CMF");
    file.Write(reinterpret_cast<const std::uint8_t*>("jazz"), 4);
    file.Commit(Stamp);
    EXPECT_EQ(area.WorkFiles(), (std::map<std::string, std::string>{{"JAZZ.CMF", "jazz"}}));

    struct stat status {};
    ASSERT_EQ(stat((area.Work() / "JAZZ.CMF").c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ(status.st_mtime, Stamp);
}

TEST(TemporaryFile, NeverReplacesAFileOrALinkOfItsName)
{
    ScratchArea area;
    const Directory directory(area);
    area.Put("JAZZ.CMF", "mine");
    ASSERT_EQ(symlink("../OUTSIDE.CMF", (area.Work() / "LINK.CMF").c_str()), 0);
    for (const char* name : {"JAZZ.CMF", "LINK.CMF"}) {
        SCOPED_TRACE(name);
        TemporaryFile file(directory.fd.Get(), name);
        file.Write(reinterpret_cast<const std::uint8_t*>("new"), 3);
        EXPECT_THROW(file.Commit(Stamp), ToolError);
    }
    EXPECT_EQ(area.WorkFiles(),
              (std::map<std::string, std::string>{{"JAZZ.CMF", "mine"}, {"LINK.CMF", "<link>"}}));
    EXPECT_EQ(area.OuterNames(), std::vector<std::string>{"work"});
}

// Where the file system makes no unnamed files, a jukebox that started pkunzip hears of the
// hidden name before the file is made, and of the file before it takes its name.
TEST(TemporaryFile, AHiddenOneIsAnnouncedToTheJukeboxBeforeItIsMade)
{
    ScratchArea area;
    AnsweringLink link;
    const int status = WaitStatusOfChild([&] {
        const auto equals = link.Entry().find('=');
        ::setenv("JUKEBOX_LINK_FD", link.Entry().substr(equals + 1).c_str(), 1);
        const Directory directory(area);
        TemporaryFile file(directory.fd.Get(), "JAZZ.CMF", true);
        if (file.Name().empty() || !area.WorkFiles().count(file.Name())) return 1;
        file.Write(reinterpret_cast<const std::uint8_t*>("jazz"), 4);
        [[maybe_unused]] const UniqueFd kept = file.Commit(Stamp);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> reported = link.Reported();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0].starts_with("temporary .pkunzip-")) << reported[0];
    EXPECT_EQ(reported[1], "JAZZ.CMF");
    EXPECT_EQ(area.WorkFiles(), (std::map<std::string, std::string>{{"JAZZ.CMF", "jazz"}}));
}

TEST(TemporaryFile, IsRemovedWhenASignalEndsTheProgram)
{
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal_number);
        ScratchArea area;
        const int status = WaitStatusOfChild([&] {
            InstallTemporaryFileCleanup();
            const Directory directory(area);
            TemporaryFile file(directory.fd.Get(), "JAZZ.CMF");
            file.Write(reinterpret_cast<const std::uint8_t*>("half"), 4);
            kill(getpid(), signal_number);
            return 0; // not reached: the signal ends the child
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(area.WorkFiles().empty());
    }
}

} // namespace
