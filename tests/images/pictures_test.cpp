// tests/images/pictures_test.cpp: the two built pictures leave plain where the jukebox writes,
// and the picture tool turns sources into cells or refuses them with the line at fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t HeaderBytes = 7;
const std::string WholeScreenHeader = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};

struct Area {
    int first_row, last_row, first_column, last_column;
};

struct PictureCase {
    const char* file;
    std::vector<Area> plain; // where the jukebox's own texts go
};

const PictureCase PictureCases[] = {
    {"TRUVONE1.PIC", {{7, 22, 5, 75}, {24, 24, 5, 79}}},
    {"TRUVONEX.PIC", {{24, 25, 1, 80}}},
};

TEST(Pictures, AreWholeScreensThatLeavePlainWhereTheJukeboxWrites)
{
    const char* bin_dir = std::getenv("JUKEBOX_BIN_DIR");
    if (bin_dir == nullptr) GTEST_SKIP() << "JUKEBOX_BIN_DIR is not set";
    for (const auto& picture : PictureCases) {
        SCOPED_TRACE(picture.file);
        const std::string image = ReadWholeFile(fs::path(bin_dir) / picture.file);
        ASSERT_EQ(image.size(), HeaderBytes + 4000);
        EXPECT_EQ(image.substr(0, HeaderBytes), WholeScreenHeader);
        for (const Area& area : picture.plain) {
            for (int row = area.first_row; row <= area.last_row; ++row) {
                for (int column = area.first_column; column <= area.last_column; ++column) {
                    const std::size_t at = HeaderBytes + 2 * ((row - 1) * 80 + (column - 1));
                    const auto character = static_cast<unsigned char>(image[at]);
                    const auto attribute = static_cast<unsigned char>(image[at + 1]);
                    EXPECT_TRUE(character == ' ' && (attribute == 0x07 || attribute == 0x00))
                        << "row " << row << ", column " << column;
                }
            }
        }
    }
}

// Runs the picture tool on a source; returns its exit status and what it said.
struct ToolRun {
    int status;
    std::string message;
    std::string image; // the output file, empty when none was written
};

ToolRun MakePicture(const std::string& source)
{
    const WorkArea area;
    area.Write("picture.txt", source);
    const fs::path output = area.Path() / "PICTURE.PIC";
    const ProgramRun tool = RunProgram(
        {.program = MAKE_PICTURE, .arguments = {(area.Path() / "picture.txt").string(), output}});
    ToolRun run{};
    run.status = tool.exit_status;
    run.message = tool.out + tool.err;
    run.image = fs::exists(output) ? ReadWholeFile(output) : std::string();
    return run;
}

// A source with the given first picture line and first colour line; everything else blank.
std::string Source(const std::string& legend, const std::string& first_picture_line,
                   const std::string& first_colour_line)
{
    std::string source =
        "# a test picture\n\nlegend\n" + legend + "picture\n" + first_picture_line + "\n";
    for (int row = 2; row <= 25; ++row)
        source += "\n";
    source += "colours\n" + first_colour_line + "\n";
    for (int row = 2; row <= 25; ++row)
        source += std::string(80, '.') + "\n";
    return source;
}

TEST(MakePicture, TurnsCharactersIntoCodePage437AndLettersIntoAttributes)
{
    const ToolRun run = MakePicture(Source(
        ". 07\nB 1E yellow on blue\n", "\u2554\u2550\u266a\u2588A", "BB.B" + std::string(76, '.')));
    ASSERT_EQ(run.status, 0) << run.message;
    ASSERT_EQ(run.image.size(), HeaderBytes + 4000);
    EXPECT_EQ(run.image.substr(0, HeaderBytes), WholeScreenHeader);
    const std::string first_cells = {'\xC9', '\x1E', '\xCD', '\x1E', '\x0D', '\x07',
                                     '\xDB', '\x1E', 'A',    '\x07', ' ',    '\x07'};
    EXPECT_EQ(run.image.substr(HeaderBytes, first_cells.size()), first_cells);
    EXPECT_EQ(run.image.substr(HeaderBytes + 2 * 80, 2), std::string(" \x07")); // a blank line
}

struct RefusedCase {
    const char* what;
    std::string source;
    const char* message; // a part of what the tool says
};

TEST(MakePicture, RefusesASourceItCannotReadAndWritesNothing)
{
    const std::string dots(80, '.');
    const RefusedCase cases[] = {
        {"unknown letter", Source(". 07\n", "", "Z" + dots.substr(1)),
         ":32: column 1: the letter Z is not in the legend"},
        {"short colour line", Source(". 07\n", "", dots.substr(1)),
         ":32: 79 colour letters, not 80"},
        {"long picture line", Source(". 07\n", std::string(81, 'x'), dots),
         ":6: more than 80 characters"},
        {"no such glyph", Source(". 07\n", "price \u20ac", dots),
         ":6: column 7: U+20AC is not a glyph of code page 437"},
        {"not UTF-8", Source(". 07\n", "\xC3(", dots), ":6: not UTF-8 at byte 1"},
        {"bad legend", Source(". 7\n", "", dots), ":4: not a legend line"},
        {"letter twice", Source(". 07\n. 1F\n", "", dots),
         ":5: the letter . is in the legend twice"},
        {"cut short", "legend\n. 07\npicture\n", "ends before the 25 lines of the picture"},
        {"text after", Source(". 07\n", "", dots) + "more\n",
         ":57: more text after the 25 colour lines"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        const ToolRun run = MakePicture(test_case.source);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.message.find(test_case.message), std::string::npos) << run.message;
        EXPECT_TRUE(run.image.empty());
    }
}

} // namespace
