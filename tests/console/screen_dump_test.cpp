// tests/console/screen_dump_test.cpp: each shown screen written to a file, whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/screen_dump.h"
#include "tests/fakes/recording_display.h"
#include "tests/support/work_area.h"

namespace {

TEST(ScreenDump, WritesTheShownScreenAndCursorAndPassesItOn)
{
    const WorkArea folder;
    const std::string path = (folder.Path() / "screen").string();
    RecordingDisplay behind;
    ScreenDump dump(behind, path);
    EXPECT_EQ(ReadScreenDump(path), std::nullopt);

    ScreenModel screen{};
    screen.Character(25, 80) = 0xDB;
    screen.Attribute(25, 80) = 0x9E;
    screen.Character(1, 1) = 'A';
    dump.Show(screen, {24, 3, true});
    auto read = ReadScreenDump(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->screen.bytes, screen.bytes);
    EXPECT_EQ(read->cursor.row, 24);
    EXPECT_EQ(read->cursor.column, 3);
    EXPECT_TRUE(read->cursor.visible);
    EXPECT_EQ(behind.shows, 1);
    EXPECT_EQ(behind.screen.Character(1, 1), 'A');
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

} // namespace
