// tests/support/phase_fixtures.h: the working area of the jukebox's phase tests: its two pictures,
// directory listings as the shell writes them, member listings as the ZIP tool writes them, runs
// stopped at a chosen key wait, and runs of screen cells to compare.
#pragma once

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/support/jukebox_rig.h"

// Pictures of blanks in colours the jukebox never writes: every cell it writes stands out, and a
// row's text is only what the jukebox wrote there.
inline const ScreenModel GridPicture = FilledScreen(' ', 0x19);    // TRUVONE1.PIC
inline const ScreenModel ClosingPicture = FilledScreen(' ', 0x5D); // TRUVONEX.PIC

inline void AddPictures(JukeboxRig& rig)
{
    rig.files.Add("TRUVONE1.PIC", ScreenImageFile(GridPicture));
    rig.files.Add("TRUVONEX.PIC", ScreenImageFile(ClosingPicture));
}

// Each line followed by CR LF.
inline std::string DosLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::string PaddedTo(std::string text, std::size_t width)
{
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// A name as the catalogue holds it: padded with blanks to 8 characters.
inline std::string CatalogueName(const std::string& name)
{
    return PaddedTo(name, 8);
}

// A numbered name: Numbered("A", 7) is "A007".
inline std::string Numbered(const char* prefix, int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s%03d", prefix, number);
    return name;
}

// One archive's line of a directory listing, its size written with a thousands separator.
inline std::string DirLine(const std::string& base_name)
{
    return PaddedTo(base_name, 8) + " ZIP     12,345 01-02-95  10:00a";
}

// The shell's listing of *.ZIP: header lines, one line per archive, summary lines.
inline std::string DirListing(const std::vector<std::string>& base_names,
                              const std::string& directory = "C:\\MUSIC")
{
    std::vector<std::string> lines = {" Volume in drive C has no label",
                                      " Directory of " + directory, ""};
    for (const std::string& name : base_names)
        lines.push_back(DirLine(name));
    lines.push_back("        " + std::to_string(base_names.size()) + " file(s)     24,690 bytes");
    lines.push_back("                 1,048,576 bytes free");
    return DosLines(lines);
}

// One member's line of the ZIP tool's verbose listing: the name last, after two blanks.
inline std::string MemberLine(const std::string& member)
{
    return "     812  Stored       812   0%  01-02-95  10:00  1a2b3c4d  " + member;
}

// The ZIP tool's verbose listing of an archive: header, a line per member, totals last.
inline std::string ZipToolListing(const std::vector<std::string>& members)
{
    std::vector<std::string> lines = {
        "Searching ZIP: SONGS.ZIP", "",
        "  Length  Method      Size  Ratio  Date      Time   CRC-32    Name",
        "  ------  ------      ----  -----  ----      ----   ------    ----"};
    for (const std::string& member : members)
        lines.push_back(MemberLine(member));
    lines.push_back("  ------              ----  ---                            -------");
    lines.push_back("     812               812   0%                            " +
                    std::to_string(members.size()) + " files");
    return DosLines(lines);
}

// Runs run(rig) on a fresh rig again and again, with one more key queued each time, and returns
// the screen's top line as it stood at each key wait: a run that waits for a key with none left
// stops there. Ends with the first run that needs no more keys than it was given.
template <class Run> std::vector<std::string> TopLinesAtKeyWaits(Run&& run, int most_waits = 20)
{
    std::vector<std::string> lines;
    for (int keys = 0; keys <= most_waits; ++keys) {
        JukeboxRig rig;
        for (int key = 0; key < keys; ++key)
            rig.keys.Push("x");
        try {
            run(rig);
            return lines;
        } catch (const InputExhausted&) {
            lines.push_back(TrimTrailingBlanks(rig.RowText(1)));
        }
    }
    lines.push_back("(still waiting for keys)");
    return lines;
}

// A run of cells on one row: their characters, and their attribute when all share one (else -1).
struct CellRun {
    std::string text;
    int attribute = -1;
    bool operator==(const CellRun&) const = default;
};

inline CellRun CellsAt(const ScreenModel& screen, int row, int column, std::size_t length)
{
    CellRun run{"", screen.Attribute(row, column)};
    for (std::size_t at = 0; at < length; ++at) {
        const int in_column = column + static_cast<int>(at);
        run.text.push_back(static_cast<char>(screen.Character(row, in_column)));
        if (screen.Attribute(row, in_column) != run.attribute) run.attribute = -1;
    }
    return run;
}

inline void PrintTo(const CellRun& run, std::ostream* out)
{
    *out << '"' << run.text << "\" in attribute " << run.attribute;
}

// Where the grid shows a cell in this attribute, as "row,column" of the grid cells' first column.
inline std::set<std::string> GridCellsIn(const ScreenModel& screen, std::uint8_t attribute)
{
    std::set<std::string> cells;
    for (int row = 7; row <= 22; ++row) {
        for (int column = 5; column <= 68; column += 9) {
            if (screen.Attribute(row, column) == attribute)
                cells.insert(std::to_string(row) + "," + std::to_string(column));
        }
    }
    return cells;
}
