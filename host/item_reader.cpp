// host/item_reader.cpp: the items of an input channel: quoted or plain, up to a comma or a line
// end, with the blanks and line feeds around them dropped.
#include "host/item_reader.h"

#include "common/error_code.h"

namespace {

void Append(std::string& raw, char byte)
{
    // A text holds at most MaxTextLength bytes; the raw text of a quoted item one more, its quote.
    if (raw.size() > MaxTextLength) Raise(ErrorCode::OutOfStringSpace);
    raw += byte;
}

// After a quoted item, or an item stopped by the end of the data: blanks, then one comma or
// one line end.
void ConsumeAfterItem(Channel& channel)
{
    std::optional<char> byte = TakeByte(channel);
    while (byte == Blank)
        byte = TakeByte(channel);
    if (!byte || *byte == Comma) return;
    if (*byte == CarriageReturn) {
        if (const auto next = TakeByte(channel); next && *next != LineFeed) PutBack(channel);
        return;
    }
    PutBack(channel);
}

} // namespace

std::string RawItem(Channel& channel)
{
    std::optional<char> byte = TakeByte(channel);
    while (byte == Blank)
        byte = TakeByte(channel);
    if (!byte) Raise(ErrorCode::InputPastEnd);

    std::string raw;
    if (*byte == Quote) {
        raw += Quote;
        while ((byte = TakeByte(channel)) && *byte != Quote)
            if (*byte != Nul) Append(raw, *byte);
        ConsumeAfterItem(channel);
        return raw;
    }

    // A line feed is dropped, and so is one CR right after dropped line feeds, so lines ended
    // by LF alone run together.
    bool after_line_feed = false;
    for (; byte; byte = TakeByte(channel)) {
        const char c = *byte;
        if (c == Comma) return raw;
        if (c == CarriageReturn) {
            if (after_line_feed) {
                after_line_feed = false;
                continue;
            }
            if (const auto next = TakeByte(channel); next && *next != LineFeed) PutBack(channel);
            return raw;
        }
        after_line_feed = c == LineFeed;
        if (c != LineFeed && c != Nul) Append(raw, c);
    }
    ConsumeAfterItem(channel);
    return raw;
}

Text ItemOf(std::string_view raw)
{
    constexpr char Skipped[] = {Blank, Tab, LineFeed};
    const std::size_t start = raw.find_first_not_of(std::string_view(Skipped, sizeof Skipped));
    if (start == std::string_view::npos) return {};
    const std::string_view rest = raw.substr(start);
    if (rest.front() == Quote) {
        const std::string_view quoted = rest.substr(1);
        return Text(quoted.substr(0, quoted.find(Quote)));
    }
    return TrimTrailingBlanks(rest.substr(0, rest.find(Comma)));
}
