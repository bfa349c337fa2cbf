// tests/host/posix_created_files_test.cpp: the link between the jukebox and its commands over a
// real socket pair: a command's report of a file it created arrives with the open file, and a
// command sees the jukebox gone once the jukebox's end is closed.
#include "host/posix_created_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "system/host_files.h"
#include "system/jukebox_link.h"
#include "tests/support/work_area.h"

namespace {

// Runs body in a child process with the environment entries of start; its exit status. While it
// runs, the jukebox's end is served as the process runner serves it.
template <typename Body> int InChild(const ProgramStart& start, Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (const std::string& entry : start.environment) {
            const auto equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        pollfd watched{start.watched_descriptor, POLLIN, 0};
        if (::poll(&watched, 1, 20) > 0 && start.on_watched_ready) start.on_watched_ready();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The report comes before the file has its name, and the command names it only once the
// jukebox has heard of it and answered.
TEST(PosixCreatedFiles, ACommandsReportArrivesWithTheVeryFileBeforeItsName)
{
    WorkArea area;
    const std::string path = (area.Path() / "SONG.CMF").string();
    PosixCreatedFileInbox inbox;
    std::vector<std::string> heard;
    inbox.OnReport([&](std::string_view name, const FileStatus& status) {
        heard.push_back(std::string(name) +
                        (std::filesystem::exists(path) ? " named" : " unnamed") + " " +
                        std::to_string(status.links));
    });
    ProgramStart start;
    inbox.Prepare(start, std::nullopt);
    ASSERT_GE(start.shared_descriptor, 3);
    ASSERT_EQ(start.environment.size(), 1u);
    EXPECT_EQ(start.environment[0], "JUKEBOX_LINK_FD=" + std::to_string(start.shared_descriptor));

    EXPECT_EQ(InChild(start,
                      [&] {
                          if (JukeboxLink::JukeboxGone()) return 2;
                          const UniqueFd directory = OpenDirectoryAt(HereFd, area.Path());
                          const UniqueFd fd = MakeUnnamedFileAt(directory.Get(), 0644);
                          if (!JukeboxLink::ReportCreatedFile(fd.Get(), "SONG.CMF")) return 3;
                          return NameUnnamedFileAt(fd.Get(), directory.Get(), "SONG.CMF");
                      }),
              0);
    EXPECT_EQ(heard, std::vector<std::string>{"SONG.CMF unnamed 0"});
    std::vector<CreatedFile> created = inbox.Collect();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].name, "SONG.CMF");
    struct stat named {};
    ASSERT_EQ(::stat(path.c_str(), &named), 0);
    const auto status = created[0].file->Status();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->identity, (FileIdentity{static_cast<std::uint64_t>(named.st_dev),
                                              static_cast<std::uint64_t>(named.st_ino)}));
    EXPECT_TRUE(inbox.Collect().empty()); // each report once
}

TEST(PosixCreatedFiles, ACommandWithoutTheLinkOrWithAFalseOneReportsNothing)
{
    PosixCreatedFileInbox inbox;
    for (const char* entry : {"JUKEBOX_LINK_FD=0", "JUKEBOX_LINK_FD=x", "JUKEBOX_LINK_FD=999"}) {
        SCOPED_TRACE(entry);
        ProgramStart start;
        start.environment = {entry};
        EXPECT_EQ(InChild(start,
                          [] {
                              if (JukeboxLink::Descriptor() != -1) return 1;
                              // Without the link a file may take its name at once.
                              if (!JukeboxLink::ReportCreatedFile(1, "NOTHING")) return 1;
                              return JukeboxLink::JukeboxGone() ? 1 : 0;
                          }),
                  0);
    }
    EXPECT_TRUE(inbox.Collect().empty());
}

TEST(PosixCreatedFiles, AnEraseIsHeldToItsOneFileAndTheShellReadsTheSameIdentity)
{
    PosixCreatedFileInbox inbox;
    ProgramStart start;
    const FileIdentity song{2049, 1234567};
    inbox.Prepare(start, song);
    ASSERT_EQ(start.environment.size(), 2u);
    EXPECT_EQ(start.environment[0], "JUKEBOX_ERASE_IDENTITY=2049:1234567");
    EXPECT_EQ(InChild(start, [&] { return JukeboxLink::EraseIdentity() == song ? 0 : 1; }), 0);
}

TEST(PosixCreatedFiles, ACommandSeesTheJukeboxGoneOnceItsEndIsClosedAndNamesNothing)
{
    int go[2];
    int checked[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(checked), 0);
    auto inbox = std::make_unique<PosixCreatedFileInbox>();
    ProgramStart start;
    inbox->Prepare(start, std::nullopt);
    const int kept = ::dup(start.shared_descriptor); // as a command inherits it
    const pid_t child = ::fork();
    if (child == 0) {
        // As across exec: the jukebox's own end does not reach the command.
        ::close(inbox->ReceivingDescriptor());
        ::close(start.shared_descriptor);
        ::close(go[1]);
        ::setenv("JUKEBOX_LINK_FD", std::to_string(kept).c_str(), 1);
        const bool alive_before = !JukeboxLink::JukeboxGone();
        char byte = 0;
        [[maybe_unused]] const ssize_t put = ::write(checked[1], &byte, 1);
        [[maybe_unused]] const ssize_t got = ::read(go[0], &byte, 1);
        const bool gone_after = JukeboxLink::JukeboxGone();
        // Nobody can take note of a file any more: it must never get its name.
        const UniqueFd unnamed = MakeUnnamedFileAt(HereFd, 0600);
        const bool refused = !JukeboxLink::ReportCreatedFile(unnamed.Get(), "SONG.CMF");
        ::_exit((alive_before ? 0 : 2) + (gone_after ? 0 : 4) + (refused ? 0 : 8));
    }
    ::close(kept);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(checked[0], &byte, 1), 1);
    inbox.reset(); // the jukebox is gone
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(checked[0]);
    ::close(checked[1]);
    ASSERT_TRUE(WIFEXITED(status));
    // 2: seen gone too early, 4: never seen gone, 8: allowed to name a file with nobody to know it
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
