// console/terminal_codes.cpp: terminal codes from terminfo, or plain ANSI.
#include "console/terminal_codes.h"

#include "console/terminfo_calls.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

std::string Decimal(int number)
{
    return std::to_string(number);
}

std::string DirectColour(int selector, int colour)
{
    std::uint32_t rgb = CgaColours[static_cast<std::size_t>(colour)];
    return "\x1b[" + Decimal(selector) + ";2;" + Decimal(static_cast<int>(rgb >> 16)) + ";" +
           Decimal(static_cast<int>((rgb >> 8) & 0xFF)) + ";" +
           Decimal(static_cast<int>(rgb & 0xFF)) + "m";
}

std::string AnsiForeground(int ansi)
{
    return "\x1b[" + Decimal(ansi < 8 ? 30 + ansi : 90 + ansi - 8) + "m";
}

void SetDirectColours(TerminalCodes& codes)
{
    for (int colour = 0; colour < 16; ++colour)
        codes.foreground[static_cast<std::size_t>(colour)] = DirectColour(38, colour);
    for (int colour = 0; colour < 8; ++colour)
        codes.background[static_cast<std::size_t>(colour)] = DirectColour(48, colour);
    codes.bright_by_bold = false;
}

} // namespace

TerminalCodes AnsiTerminalCodes(ColourDepth depth)
{
    TerminalCodes codes;
    codes.move_to.reserve(25 * 80);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            codes.move_to.push_back("\x1b[" + Decimal(row) + ";" + Decimal(column) + "H");
    for (int count = 1; count <= 80; ++count) {
        codes.move_right[static_cast<std::size_t>(count)] = "\x1b[" + Decimal(count) + "C";
        codes.erase[static_cast<std::size_t>(count)] = "\x1b[" + Decimal(count) + "X";
    }
    codes.reset_attributes = "\x1b[0m";
    codes.start_blink = "\x1b[5m";
    codes.start_bold = "\x1b[1m";
    codes.start_reverse = "\x1b[7m";
    codes.hide_cursor = "\x1b[?25l";
    codes.show_cursor = "\x1b[?25h";
    codes.beep = "\a";
    codes.clear_whole_screen = "\x1b[H\x1b[J";
    codes.to_line_start = "\r";
    codes.erase_line = "\x1b[K";
    codes.enter_own_screen = "\x1b[?1049h";
    codes.leave_own_screen = "\x1b[?1049l";
    for (int colour = 0; colour < 16; ++colour) {
        int ansi = CgaToAnsi[static_cast<std::size_t>(colour)];
        codes.foreground[static_cast<std::size_t>(colour)] =
            AnsiForeground(depth == ColourDepth::Eight ? ansi % 8 : ansi);
    }
    for (int colour = 0; colour < 8; ++colour)
        codes.background[static_cast<std::size_t>(colour)] =
            "\x1b[" + Decimal(40 + CgaToAnsi[static_cast<std::size_t>(colour)]) + "m";
    codes.bright_by_bold = depth == ColourDepth::Eight || depth == ColourDepth::None;
    if (depth == ColourDepth::Direct) SetDirectColours(codes);
    if (depth == ColourDepth::None) {
        codes.foreground = {};
        codes.background = {};
        codes.monochrome = true;
    }
    return codes;
}

namespace {

// Terminfo's padding, "$<5>" or "$<2.5*/>", asks a slow serial line for a pause: the terminal
// driver waits it out, it is never sent. Left in, it would show on screen as text.
std::string WithoutPadding(std::string_view code)
{
    std::string bytes;
    std::size_t at = 0;
    while (at < code.size()) {
        if (code.substr(at, 2) == "$<") {
            std::size_t end = at + 2;
            while (end < code.size() && (std::isdigit(static_cast<unsigned char>(code[end])) != 0 ||
                                         code[end] == '.' || code[end] == '*' || code[end] == '/'))
                ++end;
            if (end > at + 2 && end < code.size() && code[end] == '>') {
                at = end + 1;
                continue;
            }
        }
        bytes += code[at++];
    }
    return bytes;
}

const char* Capability(const char* name)
{
    char* value = Terminfo()->tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

std::string Parameterised(const char* capability, int first)
{
    const char* result = Terminfo()->tiparm(capability, first);
    return result != nullptr ? WithoutPadding(result) : std::string();
}

} // namespace

TerminalCodes TerminfoTerminalCodes(const char* term_name, int fd, bool direct_colour)
{
    const TerminfoCalls* terminfo = Terminfo();
    int error = 0;
    if (terminfo == nullptr || terminfo->setupterm(term_name, fd, &error) != 0) {
        return AnsiTerminalCodes(direct_colour ? ColourDepth::Direct : ColourDepth::Sixteen);
    }
    term* loaded = *terminfo->cur_term; // everything is copied out, then it is let go
    int colour_count = terminfo->tigetnum("colors");
    const char* foreground_template = Capability("setaf");
    const char* background_template = Capability("setab");
    bool terminfo_colours =
        foreground_template != nullptr && background_template != nullptr && colour_count >= 8;
    // An entry without colours says so whatever COLORTERM claims (it is often left over from
    // the terminal the user came from).
    ColourDepth depth = colour_count < 8                        ? ColourDepth::None
                        : direct_colour                         ? ColourDepth::Direct
                        : terminfo_colours && colour_count < 16 ? ColourDepth::Eight
                                                                : ColourDepth::Sixteen;
    TerminalCodes codes = AnsiTerminalCodes(depth);

    if (const char* move_template = Capability("cup")) {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                if (const char* moved = terminfo->tiparm(move_template, row - 1, column - 1))
                    codes.move_to[static_cast<std::size_t>((row - 1) * 80 + column - 1)] =
                        WithoutPadding(moved);
    }
    const char* right_template = Capability("cuf");
    const char* right_one = Capability("cuf1");
    const char* erase_template = Capability("ech");
    bool erase_in_colour =
        terminfo->tigetflag("bce") > 0; // erased cells take the background colour
    for (int count = 1; count <= 80; ++count) {
        auto at = static_cast<std::size_t>(count);
        if (count == 1 && right_one != nullptr)
            codes.move_right[at] = WithoutPadding(right_one);
        else if (right_template != nullptr)
            codes.move_right[at] = Parameterised(right_template, count);
        codes.erase[at] = erase_template != nullptr && erase_in_colour
                              ? Parameterised(erase_template, count)
                              : "";
    }
    if (const char* value = Capability("sgr0")) codes.reset_attributes = WithoutPadding(value);
    if (depth == ColourDepth::None) {
        // The attributes are all shown by modes here: only those the entry has are sent, and
        // the highlight (a background) takes reverse video, standout, or at least bold.
        codes.start_blink = codes.start_bold = codes.start_reverse = "";
        if (const char* value = Capability("smso")) codes.start_reverse = WithoutPadding(value);
        if (const char* value = Capability("rev")) codes.start_reverse = WithoutPadding(value);
    }
    if (const char* value = Capability("blink")) codes.start_blink = WithoutPadding(value);
    if (const char* value = Capability("bold")) codes.start_bold = WithoutPadding(value);
    if (codes.start_reverse.empty()) codes.start_reverse = codes.start_bold;
    if (const char* value = Capability("civis")) codes.hide_cursor = WithoutPadding(value);
    if (const char* value = Capability("cnorm")) codes.show_cursor = WithoutPadding(value);
    if (const char* value = Capability("bel")) codes.beep = WithoutPadding(value);
    if (const char* value = Capability("cr")) codes.to_line_start = WithoutPadding(value);
    if (const char* value = Capability("el")) codes.erase_line = WithoutPadding(value);
    const char* enter_own = Capability("smcup");
    const char* leave_own = Capability("rmcup");
    codes.enter_own_screen = enter_own && leave_own ? WithoutPadding(enter_own) : "";
    codes.leave_own_screen = enter_own && leave_own ? WithoutPadding(leave_own) : "";
    // Home and erase to the end: unlike "clear", this leaves the scrollback alone.
    if (const char* value = Capability("ed"))
        codes.clear_whole_screen = codes.MoveTo(1, 1) + WithoutPadding(value);
    if (terminfo_colours && depth != ColourDepth::Direct) {
        for (int colour = 0; colour < 16; ++colour) {
            int ansi = CgaToAnsi[static_cast<std::size_t>(colour)];
            codes.foreground[static_cast<std::size_t>(colour)] =
                Parameterised(foreground_template, depth == ColourDepth::Eight ? ansi % 8 : ansi);
        }
        for (int colour = 0; colour < 8; ++colour)
            codes.background[static_cast<std::size_t>(colour)] =
                Parameterised(background_template, CgaToAnsi[static_cast<std::size_t>(colour)]);
    }
    terminfo->del_curterm(loaded);
    return codes;
}

std::optional<std::string> TerminalRefusal(const char* term_name)
{
    if (term_name == nullptr || *term_name == '\0') return std::nullopt;
    const std::string name(term_name);
    const std::string refusal = "TERM=" + name +
                                " names a terminal that cannot move its cursor; the jukebox "
                                "needs one that can (such as xterm or linux), at least 80x25";
    if (name == "dumb") return refusal; // even where terminfo has no entry for it
    const TerminfoCalls* terminfo = Terminfo();
    int error = 0;
    if (terminfo == nullptr || terminfo->setupterm(term_name, -1, &error) != 0) return std::nullopt;
    term* loaded = *terminfo->cur_term;
    const bool moves_cursor = Capability("cup") != nullptr;
    terminfo->del_curterm(loaded);
    if (moves_cursor) return std::nullopt;
    return refusal;
}
