// images/make_picture.cpp: turns a picture source (a legend of colour letters, 25 lines of
// characters, 25 lines of colour letters) into a whole-screen image file for the jukebox.
//
//     make_picture SOURCE.txt OUTPUT.PIC
//
// The source is UTF-8. Before the picture, blank lines and lines beginning with '#' are
// comments. "legend" starts the legend: one line per letter, "L HH description", HH the cell
// attribute in hex. "picture" is followed by exactly 25 lines of at most 80 characters, each a
// glyph of code page 437 (a shorter line ends in blanks). "colours" is followed by exactly 25
// lines of exactly 80 legend letters. After them, only comments.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "console/screen_model.h"

namespace {

// One sentence about what is wrong, and the source line it is on (0: the file as a whole).
struct SourceError : std::runtime_error {
    SourceError(std::size_t at_line, const std::string& message)
        : std::runtime_error(message), line(at_line)
    {
    }
    std::size_t line;
};

struct SourceLine {
    std::size_t number;
    std::string text;
};

std::vector<SourceLine> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(0, "cannot be read");
    std::vector<SourceLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back({lines.size() + 1, text});
    }
    return lines;
}

bool IsComment(std::string_view text)
{
    return text.empty() || text.front() == '#';
}

[[noreturn]] void NotUtf8(const SourceLine& line, std::size_t at)
{
    throw SourceError(line.number, "not UTF-8 at byte " + std::to_string(at + 1));
}

// The code points of one line; a byte sequence that is not UTF-8 is an error.
std::vector<char32_t> DecodeUtf8(const SourceLine& line)
{
    std::vector<char32_t> code_points;
    const std::string& text = line.text;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t extra = 0;
        char32_t code_point = lead;
        char32_t smallest = 0; // anything below is an overlong form
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) {
                extra = 1, code_point = lead & 0x1F, smallest = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                extra = 2, code_point = lead & 0x0F, smallest = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                extra = 3, code_point = lead & 0x07, smallest = 0x10000;
            } else {
                NotUtf8(line, at);
            }
        }
        if (text.size() - at <= extra) NotUtf8(line, at);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) NotUtf8(line, at);
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (code_point < smallest || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            NotUtf8(line, at);
        }
        code_points.push_back(code_point);
        at += extra + 1;
    }
    return code_points;
}

std::optional<std::uint8_t> HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
    return std::nullopt;
}

std::string CodePointName(char32_t code_point)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
    return name;
}

class PictureSource {
public:
    explicit PictureSource(std::vector<SourceLine> lines) : lines_(std::move(lines)) {}

    ScreenModel Build()
    {
        SkipComments();
        ExpectKeyword("legend");
        ReadLegend();
        ExpectKeyword("picture");
        ScreenModel screen;
        for (int row = 1; row <= ScreenRows; ++row)
            ReadCharacters(NextLine("picture"), row, screen);
        ExpectKeyword("colours");
        for (int row = 1; row <= ScreenRows; ++row)
            ReadColours(NextLine("colours"), row, screen);
        SkipComments();
        if (next_ < lines_.size()) {
            throw SourceError(lines_[next_].number, "more text after the 25 colour lines");
        }
        return screen;
    }

private:
    void SkipComments()
    {
        while (next_ < lines_.size() && IsComment(lines_[next_].text))
            ++next_;
    }

    const SourceLine& NextLine(std::string_view section)
    {
        if (next_ >= lines_.size()) {
            throw SourceError(0, "ends before the 25 lines of the " + std::string(section));
        }
        return lines_[next_++];
    }

    void ExpectKeyword(std::string_view keyword)
    {
        const SourceLine& line = NextLine(keyword);
        if (line.text != keyword) {
            throw SourceError(line.number, "\"" + std::string(keyword) + "\" expected here");
        }
    }

    void ReadLegend()
    {
        while (next_ < lines_.size() && lines_[next_].text != "picture") {
            const SourceLine& line = lines_[next_++];
            if (IsComment(line.text)) continue;
            const std::string& text = line.text;
            const char letter = text[0];
            const std::optional<std::uint8_t> high =
                text.size() >= 4 ? HexDigit(text[2]) : std::nullopt;
            const std::optional<std::uint8_t> low =
                text.size() >= 4 ? HexDigit(text[3]) : std::nullopt;
            if (letter <= ' ' || letter >= 127 || text[1] != ' ' || !high || !low ||
                (text.size() > 4 && text[4] != ' ')) {
                throw SourceError(line.number,
                                  "not a legend line (a letter, a blank, two hex digits)");
            }
            const auto attribute = static_cast<std::uint8_t>(*high * 16 + *low);
            if (!legend_.emplace(letter, attribute).second) {
                throw SourceError(line.number,
                                  std::string("the letter ") + letter + " is in the legend twice");
            }
        }
    }

    void ReadCharacters(const SourceLine& line, int row, ScreenModel& screen) const
    {
        const std::vector<char32_t> code_points = DecodeUtf8(line);
        if (code_points.size() > ScreenColumns) {
            throw SourceError(line.number, "more than 80 characters");
        }
        for (int column = 1; column <= ScreenColumns; ++column) {
            const auto index = static_cast<std::size_t>(column - 1);
            const char32_t code_point = index < code_points.size() ? code_points[index] : U' ';
            const std::optional<std::uint8_t> glyph = CodePointToCp437(code_point);
            if (!glyph) {
                throw SourceError(line.number, "column " + std::to_string(column) + ": " +
                                                   CodePointName(code_point) +
                                                   " is not a glyph of code page 437");
            }
            screen.Character(row, column) = *glyph;
        }
    }

    void ReadColours(const SourceLine& line, int row, ScreenModel& screen) const
    {
        if (line.text.size() != ScreenColumns) {
            throw SourceError(line.number,
                              std::to_string(line.text.size()) + " colour letters, not 80");
        }
        for (int column = 1; column <= ScreenColumns; ++column) {
            const char letter = line.text[static_cast<std::size_t>(column - 1)];
            const auto found = legend_.find(letter);
            if (found == legend_.end()) {
                throw SourceError(line.number, "column " + std::to_string(column) +
                                                   ": the letter " + letter +
                                                   " is not in the legend");
            }
            screen.Attribute(row, column) = found->second;
        }
    }

    std::vector<SourceLine> lines_;
    std::size_t next_ = 0;
    std::map<char, std::uint8_t> legend_;
};

// A whole screen: kind marker FDh, segment B800h, offset 0, length 4,000, then the cells.
std::string ImageFile(const ScreenModel& screen)
{
    std::string file = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
    file.append(screen.bytes.begin(), screen.bytes.end());
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_picture SOURCE.txt OUTPUT.PIC\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string output = argv[2];
    try {
        const std::string image = ImageFile(PictureSource(ReadLines(source)).Build());
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::remove(output.c_str());
            std::fprintf(stderr, "make_picture: %s: cannot be written\n", output.c_str());
            return 1;
        }
    } catch (const SourceError& error) {
        if (error.line == 0) {
            std::fprintf(stderr, "make_picture: %s %s\n", source.c_str(), error.what());
        } else {
            std::fprintf(stderr, "make_picture: %s:%zu: %s\n", source.c_str(), error.line,
                         error.what());
        }
        return 1;
    }
    return 0;
}
