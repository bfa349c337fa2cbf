// tests/console/screen_image_test.cpp: screen image files placed onto the console's cells by
// segment and offset, the failures and what they leave on screen, and where images are found.
#include "console/screen_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/error_code.h"
#include "console/console.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"

namespace {

// The header (kind marker, segment, offset, length; words low byte first) and the data bytes.
std::string ImageFile(std::uint16_t segment, std::uint16_t offset, std::uint16_t length,
                      const std::string& data, char marker = '\xFD')
{
    std::string file{marker};
    for (const std::uint16_t word : {segment, offset, length}) {
        file.push_back(static_cast<char>(word & 0xFF));
        file.push_back(static_cast<char>(word >> 8));
    }
    return file + data;
}

// Data bytes 1, 2, 3, ...: none of them is the blank or the attribute the screen starts with.
std::string Numbered(std::size_t count)
{
    std::string data;
    for (std::size_t i = 0; i < count; ++i)
        data.push_back(static_cast<char>(1 + i % 250));
    return data;
}

ErrorCode FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "no failure";
    return ErrorCode{};
}

class ScreenImageTest : public ::testing::Test {
protected:
    ScreenImageTest()
    {
        console.SetColour(2, 1);
        console.ClearScreen(); // every cell a blank in 12h
        before = console.Screen();
    }

    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console{display, keys};
    FakeFileSystem files;
    ScreenImageLoader loader{console, files, {"DATA"}};
    ScreenModel before;
};

TEST_F(ScreenImageTest, WholeScreenReplacesEveryCellAndLeavesPositionAndColours)
{
    const std::string cells = Numbered(4000);
    files.Add("TRUVONE1.PIC", ImageFile(0xB800, 0, 4000, cells));
    console.SetColour(14, 1);
    console.MoveCursor(5, 10);

    loader.LoadScreenImage("TRUVONE1.PIC");

    EXPECT_EQ(std::string(console.Screen().bytes.begin(), console.Screen().bytes.end()), cells);
    EXPECT_EQ(display.screen.bytes, console.Screen().bytes); // shown, not only stored
    EXPECT_EQ(files.OpenFiles(), 0u);
    console.WriteText("AB", false);
    EXPECT_EQ(console.Screen().Character(5, 10), 'A');
    EXPECT_EQ(console.Screen().Attribute(5, 10), 0x1E);
    EXPECT_EQ(console.Screen().Character(5, 11), 'B');
    EXPECT_EQ(console.Column(), 12);
}

struct PlacementCase {
    const char* what;
    std::string file;
    std::size_t first_changed, end_changed; // screen bytes [first, end) get data bytes ...
    std::size_t first_data;                 // ... from this one on
    std::optional<ErrorCode> failure;
};

TEST_F(ScreenImageTest, PlacesTheBytesReadByAddressAndSkipsWhatLiesOutsideTheCells)
{
    const std::string data = Numbered(4000);
    const PlacementCase cases[] = {
        {"half the data of a whole screen", ImageFile(0xB800, 0, 4000, data.substr(0, 2000)), 0,
         2000, 0, ErrorCode::BadFileMode},
        {"header only", ImageFile(0xB800, 0, 10, ""), 0, 0, 0, ErrorCode::BadFileMode},
        {"header cut short", ImageFile(0xB800, 0, 10, "").substr(0, 6), 0, 0, 0,
         ErrorCode::BadFileMode},
        {"length 0, bytes after it", ImageFile(0xB800, 0, 0, "ignored"), 0, 0, 0, std::nullopt},
        {"bytes after the data", ImageFile(0xB800, 0, 4, data.substr(0, 10)), 0, 4, 0,
         std::nullopt},
        {"marker not FDh", ImageFile(0xB800, 0, 4, data.substr(0, 4), '\x00'), 0, 4, 0,
         std::nullopt},
        {"odd offset: attribute first", ImageFile(0xB800, 1, 3, data.substr(0, 3)), 1, 4, 0,
         std::nullopt},
        {"running past the last cell", ImageFile(0xB800, 3996, 8, data.substr(0, 8)), 3996, 4000, 0,
         std::nullopt},
        {"starting below the cells", ImageFile(0xB7FF, 0x000C, 8, data.substr(0, 8)), 0, 4, 4,
         std::nullopt},
        {"the same address in another segment", ImageFile(0xB000, 0x8000, 4, data.substr(0, 4)), 0,
         4, 0, std::nullopt},
        {"wholly outside", ImageFile(0xA000, 0, 100, data.substr(0, 100)), 0, 0, 0, std::nullopt},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        console.Screen() = before;
        files.Add("PART.PIC", test_case.file);
        if (test_case.failure) {
            EXPECT_EQ(FailureOf([&] { loader.LoadScreenImage("PART.PIC"); }), *test_case.failure);
        } else {
            EXPECT_NO_THROW(loader.LoadScreenImage("PART.PIC"));
        }
        ScreenModel expected = before;
        for (std::size_t at = test_case.first_changed; at < test_case.end_changed; ++at) {
            expected.bytes[at] = static_cast<std::uint8_t>(
                data[test_case.first_data + at - test_case.first_changed]);
        }
        EXPECT_EQ(console.Screen().bytes, expected.bytes);
        EXPECT_EQ(files.OpenFiles(), 0u);
    }
}

TEST_F(ScreenImageTest, HalfAWholeScreenPaintsTheFirstThousandCells)
{
    files.Add("HALF.PIC", ImageFile(0xB800, 0, 4000, std::string(2000, '\xDB')));
    EXPECT_EQ(FailureOf([&] { loader.LoadScreenImage("HALF.PIC"); }), ErrorCode::BadFileMode);
    EXPECT_EQ(console.Screen().Character(12, 80), 0xDB);
    EXPECT_EQ(console.Screen().Character(13, 40), 0xDB);
    EXPECT_EQ(console.Screen().Attribute(13, 40), 0xDB);
    EXPECT_EQ(console.Screen().Character(13, 41), ' ');
    EXPECT_EQ(console.Screen().Attribute(13, 41), 0x12);
    EXPECT_EQ(display.screen.bytes, console.Screen().bytes);
}

struct RefusalCase {
    const char* what;
    std::function<void(FakeFileSystem&)> refuse;
    const char* name;
    ErrorCode code;
};

TEST_F(ScreenImageTest, RefusalsBecomeTheirCodesAndLeaveTheScreenAsItWas)
{
    const RefusalCase cases[] = {
        {"no such file", [](FakeFileSystem&) {}, "NOTHERE.PIC", ErrorCode::FileNotFound},
        {"no such directory", [](FakeFileSystem&) {}, "NOWHERE/PICTURE.PIC",
         ErrorCode::PathNotFound},
        {"access refused", [](FakeFileSystem& fs) { fs.RefuseOpen("PICTURE.PIC", EACCES); },
         "PICTURE.PIC", ErrorCode::PathFileAccessError},
        {"a directory of that name", [](FakeFileSystem& fs) { fs.AddDirectory("FOLDER.PIC"); },
         "FOLDER.PIC", ErrorCode::PathFileAccessError},
        {"locked", [](FakeFileSystem& fs) { fs.RefuseOpen("PICTURE.PIC", EWOULDBLOCK); },
         "PICTURE.PIC", ErrorCode::PermissionDenied},
        {"hardware fault on open", [](FakeFileSystem& fs) { fs.RefuseOpen("PICTURE.PIC", EIO); },
         "PICTURE.PIC", ErrorCode::DeviceIoError},
        {"hardware fault on read", [](FakeFileSystem& fs) { fs.FailReads("PICTURE.PIC", EIO); },
         "PICTURE.PIC", ErrorCode::DeviceIoError},
        {"other read failure", [](FakeFileSystem& fs) { fs.FailReads("PICTURE.PIC", EINVAL); },
         "PICTURE.PIC", ErrorCode::BadFileMode},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        FakeFileSystem refusing;
        refusing.Add("PICTURE.PIC", ImageFile(0xB800, 0, 4000, Numbered(4000)));
        test_case.refuse(refusing);
        ScreenImageLoader refused_loader(console, refusing, {"DATA"});
        EXPECT_EQ(FailureOf([&] { refused_loader.LoadScreenImage(test_case.name); }),
                  test_case.code);
        EXPECT_EQ(console.Screen().bytes, before.bytes);
        EXPECT_EQ(refusing.OpenFiles(), 0u);
    }
}

// A picture of the working directory's own, named as the jukebox asks for it, is shown in place
// of the jukebox's copy; neither costs a listing of the working directory, however full that is.
// A picture there under another spelling counts only where the jukebox has none.
TEST_F(ScreenImageTest, TheWorkingDirectorysPictureComesBeforeTheJukeboxsOwn)
{
    const std::string users = ImageFile(0xB800, 0, 2, "U\x1F");
    const std::string twin = ImageFile(0xB800, 0, 2, "T\x1F");
    const std::string shipped = ImageFile(0xB800, 0, 2, "S\x1F");
    const auto first_character = [&] { return console.Screen().Character(1, 1); };

    files.Add("truvone1.pic", twin);
    loader.LoadScreenImage("TRUVONE1.PIC"); // found by its alias where the jukebox has none
    EXPECT_EQ(first_character(), 'T');

    files.Add("DATA/TRUVONE1.PIC", shipped);
    const std::size_t listings = files.Listings();
    loader.LoadScreenImage("TRUVONE1.PIC");
    EXPECT_EQ(first_character(), 'S');
    files.Add("TRUVONE1.PIC", users);
    loader.LoadScreenImage("TRUVONE1.PIC");
    EXPECT_EQ(first_character(), 'U');
    EXPECT_EQ(files.Listings(), listings);

    // A name with a directory is taken as it stands.
    files.AddDirectory("OTHER");
    EXPECT_EQ(FailureOf([&] { loader.LoadScreenImage("OTHER/TRUVONE1.PIC"); }),
              ErrorCode::FileNotFound);
}

} // namespace
