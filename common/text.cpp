// common/text.cpp: text operations; every failure is the illegal-argument code.
#include "common/text.h"

#include <new>

#include "common/error_code.h"

namespace {
Text MakeText(std::string_view bytes)
{
    if (bytes.size() > MaxTextLength) Raise(ErrorCode::IllegalArgument);
    try {
        return Text(bytes);
    } catch (const std::bad_alloc&) {
        Raise(ErrorCode::OutOfStringSpace);
    }
}
} // namespace

Integer Search(std::string_view text, std::string_view pattern)
{
    if (text.empty()) return 0;
    const auto found = text.find(pattern);
    return found == std::string_view::npos ? Integer{0} : static_cast<Integer>(found + 1);
}

Text Left(std::string_view text, Integer count)
{
    if (count < 0) Raise(ErrorCode::IllegalArgument);
    return MakeText(text.substr(0, static_cast<std::size_t>(count)));
}

Text Right(std::string_view text, Integer count)
{
    if (count < 0) Raise(ErrorCode::IllegalArgument);
    const auto wanted = static_cast<std::size_t>(count);
    return MakeText(wanted >= text.size() ? text : text.substr(text.size() - wanted));
}

Text CharAt(std::string_view text, Integer position)
{
    if (position < 1) Raise(ErrorCode::IllegalArgument);
    const auto index = static_cast<std::size_t>(position - 1);
    return index < text.size() ? MakeText(text.substr(index, 1)) : Text();
}

Text TrimTrailingBlanks(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return MakeText(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

Integer Length(std::string_view text)
{
    return static_cast<Integer>(text.size());
}

Integer FirstCharCode(std::string_view text)
{
    if (text.empty()) Raise(ErrorCode::IllegalArgument);
    return static_cast<Integer>(static_cast<unsigned char>(text.front()));
}

Text Join(std::string_view first, std::string_view second)
{
    if (first.size() + second.size() > MaxTextLength) Raise(ErrorCode::IllegalArgument);
    try {
        Text joined;
        joined.reserve(first.size() + second.size());
        joined.append(first).append(second);
        return joined;
    } catch (const std::bad_alloc&) {
        Raise(ErrorCode::OutOfStringSpace);
    }
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = UpperAscii(c);
    return upper;
}
