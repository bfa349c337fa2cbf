// tests/host/private_area_test.cpp: the private working area for a music directory that cannot
// be written: links named by alias to its archives and pictures only, in a fresh 0700 directory
// under a base nobody else can write in, entered and removed through its descriptor, and areas
// that killed runs left removed by the next.
#include "host/private_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "system/directories.h"
#include "tests/fakes/fake_exit_cleanup.h"
#include "tests/support/child_process.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class PrivateAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        if (before != nullptr) saved_ = before;
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    WorkArea music;
    WorkArea runtime;
    FakeExitCleanup cleanup;

private:
    std::optional<std::string> saved_;
};

TEST_F(PrivateAreaTest, LinksTheArchivesAndPicturesByTheirAliasesAndIsRemovedAtTheEnd)
{
    for (const char* name : {"My Songs.zip", "JAZZ.ZIP", "truvone1.pic", "notes.txt", "ZEBL"})
        std::ofstream(music.Path() / name) << name;
    fs::create_directory(music.Path() / "FOLDER.ZIP");
    int why_not = -1;
    std::string path;
    {
        const auto area = PrivateArea::Make(music.Path().string(), cleanup, why_not);
        ASSERT_NE(area, nullptr) << why_not;
        EXPECT_EQ(why_not, 0);
        path = area->Path();
        EXPECT_EQ(fs::path(path).parent_path(), runtime.Path());
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(Names(path), (std::set<std::string>{"MYSONG~1.ZIP", "JAZZ.ZIP", "TRUVONE1.PIC"}));
        EXPECT_EQ(fs::read_symlink(fs::path(path) / "MYSONG~1.ZIP"), music.Path() / "My Songs.zip");
        EXPECT_EQ(cleanup.Events(), std::vector<std::string>{"watch area " + path});
        std::ofstream(fs::path(path) / "ZEBL") << "a work file of the run"; // removed as well
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(cleanup.Events().back(), "forget area");
    EXPECT_EQ(Names(music.Path()),
              (std::set<std::string>{"My Songs.zip", "JAZZ.ZIP", "truvone1.pic", "notes.txt",
                                     "ZEBL", "FOLDER.ZIP"}));
}

TEST_F(PrivateAreaTest, RemovesTheAreasOfRunsThatAreGoneButNoOtherDirectory)
{
    const pid_t gone = EndedProcessId();
    const auto made = [&](const std::string& name, fs::perms mode) {
        const fs::path path = runtime.Path() / name;
        fs::create_directory(path);
        std::ofstream(path / "JAZZ.ZIP") << "left";
        fs::permissions(path, mode);
        return path;
    };
    const fs::path abandoned = made("jukebox-" + std::to_string(gone) + "-1", fs::perms(0700));
    const fs::path running = made("jukebox-" + std::to_string(::getppid()) + "-2", fs::perms(0700));
    const fs::path open_to_all = made("jukebox-" + std::to_string(gone) + "-3", fs::perms(0755));
    const fs::path other = made("mine-" + std::to_string(gone) + "-4", fs::perms(0700));

    int why_not = -1;
    const auto area = PrivateArea::Make(music.Path().string(), cleanup, why_not);
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(fs::exists(abandoned));
    for (const fs::path& kept : {running, open_to_all, other})
        EXPECT_TRUE(fs::exists(kept / "JAZZ.ZIP")) << kept;
}

TEST_F(PrivateAreaTest, TellsWhyNoneCanBeMade)
{
    int why_not = 0;
    EXPECT_EQ(PrivateArea::Make((music.Path() / "missing").string(), cleanup, why_not), nullptr);
    EXPECT_EQ(why_not, ENOENT);
    EXPECT_TRUE(fs::is_empty(runtime.Path()));
}

TEST_F(PrivateAreaTest, AWritableDirectoryIsNoReasonForOne)
{
    EXPECT_EQ(CreationRefusal(music.Path().string()), 0);
    EXPECT_TRUE(fs::is_empty(music.Path())); // the probe leaves nothing behind
    if (::geteuid() != 0) {
        fs::permissions(music.Path(), fs::perms(0555));
        EXPECT_EQ(CreationRefusal(music.Path().string()), EACCES);
        fs::permissions(music.Path(), fs::perms(0755));
    }
}

// The area swapped for another directory after it was made: entered and emptied through the
// descriptor it was made with, the swapped-in directory is never entered nor emptied. Swapped
// before it could even be opened (for one that is not private): that base is passed over.
TEST_F(PrivateAreaTest, IsEnteredAndRemovedThroughItsDescriptorWhateverItsPathLeadsTo)
{
    std::ofstream(music.Path() / "JAZZ.ZIP") << "jazz";
    WorkArea elsewhere;
    const fs::path moved = elsewhere.Path() / "moved";
    const fs::path back = fs::current_path();
    int why_not = -1;
    {
        const auto area = PrivateArea::Make(music.Path().string(), cleanup, why_not);
        ASSERT_NE(area, nullptr) << why_not;
        fs::rename(area->Path(), moved);
        fs::create_directory(area->Path());
        std::ofstream(fs::path(area->Path()) / "OTHER.ZIP") << "another user's";
        ASSERT_EQ(area->Enter(), 0);
        EXPECT_EQ(Names("."), std::set<std::string>{"JAZZ.ZIP"});
        fs::current_path(back);
    }
    EXPECT_TRUE(fs::is_empty(moved)); // emptied through its descriptor, where it is now
    EXPECT_EQ(Names(runtime.Path() / fs::path(*Names(runtime.Path()).begin())),
              std::set<std::string>{"OTHER.ZIP"}); // the swapped-in one is left alone

    WorkArea other_base;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> saved_tmpdir =
        tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("TMPDIR", other_base.Path().c_str(), 1);
    const auto area =
        PrivateArea::Make(music.Path().string(), cleanup, why_not, [&](const std::string& path) {
            if (fs::path(path).parent_path() != runtime.Path()) return;
            fs::rename(path, elsewhere.Path() / "taken");
            fs::create_directory(path);
            fs::permissions(path, fs::perms(0755));
        });
    if (saved_tmpdir)
        ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_NE(area, nullptr) << why_not;
    EXPECT_EQ(fs::path(area->Path()).parent_path(), other_base.Path());
}

// A base directory that others may write, without the sticky bit, lets another user swap the
// area for a directory of theirs: it is passed over for the next. As an unprivileged user,
// where the modes count (CI runs as root).
TEST_F(PrivateAreaTest, PassesOverABaseOthersMayWriteWithoutTheStickyBit)
{
    WorkArea open_place;
    fs::permissions(open_place.Path(), fs::perms(0755));
    const fs::path music_dir = open_place.Path() / "music";
    const fs::path loose = open_place.Path() / "loose";   // 0777, not sticky
    const fs::path sticky = open_place.Path() / "sticky"; // 1777
    for (const fs::path& directory : {music_dir, loose, sticky})
        fs::create_directory(directory);
    std::ofstream(music_dir / "JAZZ.ZIP") << "jazz";
    fs::permissions(music_dir, fs::perms(0755));
    fs::permissions(music_dir / "JAZZ.ZIP", fs::perms(0644));
    ::chmod(loose.c_str(), 0777);
    ::chmod(sticky.c_str(), 01777);

    const int status = WaitStatusOfChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        ::setenv("XDG_RUNTIME_DIR", loose.c_str(), 1);
        ::setenv("TMPDIR", sticky.c_str(), 1);
        FakeExitCleanup child_cleanup;
        int refused = 0;
        const auto area = PrivateArea::Make(music_dir.string(), child_cleanup, refused);
        if (area == nullptr) return 11;
        if (fs::path(area->Path()).parent_path() != sticky) return 12;
        if (!fs::is_empty(loose)) return 13;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    // 10: no unprivileged user; 11: no area; 12: made in the loose base; 13: something left there
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
