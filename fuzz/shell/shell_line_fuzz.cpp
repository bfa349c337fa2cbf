// fuzz/shell/shell_line_fuzz.cpp: any bytes as a command line and as a real name. A line falls
// into words without blanks and at most one output file; a shown name never holds what would
// split the jukebox's items or make it take a bogus archive name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/shell/dir_listing.h"
#include "tools/shell/shell_error.h"
#include "tools/shell/shell_line.h"

namespace {

void Require(bool holds)
{
    if (!holds) std::abort();
}

bool HasBlank(std::string_view text)
{
    return text.find_first_of(" \t") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ShellLine line = ParseShellLine(bytes);
        for (const std::string& word : line.words)
            Require(!word.empty() && !HasBlank(word) && word.find('>') == std::string::npos);
        if (line.output_file) {
            Require(!line.words.empty() && !line.output_file->empty());
            Require(!HasBlank(*line.output_file) &&
                    line.output_file->find('>') == std::string::npos);
        }
    } catch (const ShellError&) {
        Require(bytes.find('>') != std::string_view::npos);
    }

    const std::string shown = ShownRealName(bytes);
    Require(shown.size() == bytes.size());
    Require(shown.find("ZIP") == std::string::npos);
    for (const char c : shown)
        Require(c >= 32 && c < 127 && c != ',');
    return 0;
}
