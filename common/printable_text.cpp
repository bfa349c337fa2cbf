// common/printable_text.cpp: names made safe for a terminal.
#include "common/printable_text.h"

std::string Printable(std::string_view text)
{
    std::string shown(text);
    for (char& character : shown) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 0x20 || code > 0x7e) character = '?';
    }
    return shown;
}
