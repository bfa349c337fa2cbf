// host/channel_names.cpp: the checks of a name given to the channels: refused characters, the
// drive letter, dots and wildcards.
#include "host/channel_names.h"

#include "common/error_code.h"

namespace {

// The characters the host refuses in a name, besides control characters; a colon is allowed
// only after a drive letter.
bool IsRefusedCharacter(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
    constexpr std::string_view Refused = "\"+,:;<=>[]|";
    return Refused.find(c) != std::string_view::npos;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool HasWildcards(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

std::string CheckedName(std::string_view name, Wildcards wildcards)
{
    const bool has_drive = name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]);
    const std::string_view rest = has_drive ? name.substr(2) : name;
    for (const char c : rest)
        if (IsRefusedCharacter(c)) Raise(ErrorCode::BadFileName);
    if (has_drive && name[0] != 'C' && name[0] != 'c') Raise(ErrorCode::DeviceUnavailable);

    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find_first_of("/\\", start);
        const std::string_view part =
            rest.substr(start, end == std::string_view::npos ? end : end - start);
        const bool last = end == std::string_view::npos;
        if (part.find('.') != part.rfind('.')) Raise(ErrorCode::BadFileName);
        if (HasWildcards(part) && (!last || wildcards == Wildcards::Refused))
            Raise(ErrorCode::BadFileName);
        if (last) {
            if (part.empty() && !rest.empty()) Raise(ErrorCode::BadFileName);
            break;
        }
        start = end + 1;
    }
    return std::string(rest);
}
