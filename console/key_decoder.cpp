// console/key_decoder.cpp: terminal bytes into the key presses of the console's keyboard.
#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"

namespace {

constexpr std::uint8_t Escape = 0x1B;

// The modifier of an xterm-style sequence (its second parameter, 1 + a bit set of shift 1,
// alt 2, ctrl 4) picks one of a key's four scan codes; Alt wins over Ctrl over Shift.
enum Modifier { Plain = 0, Shift = 1, Ctrl = 2, Alt = 3 };
using ScanCodes = std::array<std::uint8_t, 4>; // plain, shift, ctrl, alt

constexpr ScanCodes UpKey{72, 72, 141, 152}, DownKey{80, 80, 145, 160}, LeftKey{75, 75, 115, 155},
    RightKey{77, 77, 116, 157}, HomeKey{71, 71, 119, 151}, EndKey{79, 79, 117, 159},
    PageUpKey{73, 73, 132, 153}, PageDownKey{81, 81, 118, 161}, InsertKey{82, 82, 146, 162},
    DeleteKey{83, 83, 147, 163}, F11Key{133, 135, 137, 139}, F12Key{134, 136, 138, 140};

constexpr ScanCodes FunctionKey(int number) // F1 to F10
{
    return {static_cast<std::uint8_t>(58 + number), static_cast<std::uint8_t>(83 + number),
            static_cast<std::uint8_t>(93 + number), static_cast<std::uint8_t>(103 + number)};
}

Modifier ModifierOf(int parameter)
{
    int bits = parameter > 1 ? parameter - 1 : 0;
    if (bits & 2) return Alt;
    if (bits & 4) return Ctrl;
    if (bits & 1) return Shift;
    return Plain;
}

std::string Extended(std::uint8_t scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

// Alt with a letter or digit: ESC and the character, as a terminal's meta key sends them.
std::optional<std::uint8_t> AltScanCode(std::uint8_t character)
{
    constexpr std::string_view Letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    constexpr std::uint8_t LetterScans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                            33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    character = static_cast<std::uint8_t>(UpperAscii(static_cast<char>(character)));
    if (auto at = Letters.find(static_cast<char>(character)); at != std::string_view::npos)
        return LetterScans[at];
    if (character >= '1' && character <= '9')
        return static_cast<std::uint8_t>(119 + character - '0');
    if (character == '0') return 129;
    if (character == '-') return 130;
    if (character == '=') return 131;
    return std::nullopt;
}

// What the bytes at the front make: a key (with the bytes it takes), bytes to drop, or not yet
// enough bytes to tell.
struct Parse {
    enum Kind { Incomplete, Key, Drop } kind;
    std::size_t length = 0;
    std::string key;
};

Parse NeedMore()
{
    return {Parse::Incomplete, 0, {}};
}

Parse DropBytes(std::size_t length)
{
    return {Parse::Drop, length, {}};
}

Parse KeyOf(const ScanCodes& codes, Modifier modifier, std::size_t length)
{
    return {Parse::Key, length, Extended(codes[modifier])};
}

// The keys whose sequences end in a letter, after ESC [ or ESC O.
std::optional<ScanCodes> LetterKey(std::uint8_t final_byte)
{
    switch (final_byte) {
    case 'A': return UpKey;
    case 'B': return DownKey;
    case 'C': return RightKey;
    case 'D': return LeftKey;
    case 'H': return HomeKey;
    case 'F': return EndKey;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return FunctionKey(final_byte - 'P' + 1);
    default: return std::nullopt;
    }
}

// ESC [ parameters intermediates final, and the Linux console's ESC [ [ A to E for F1 to F5.
Parse ParseControlSequence(const std::deque<std::uint8_t>& bytes)
{
    if (bytes.size() < 3) return NeedMore();
    if (bytes[2] == '[') {
        if (bytes.size() < 4) return NeedMore();
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            return KeyOf(FunctionKey(bytes[3] - 'A' + 1), Plain, 4);
        return DropBytes(4);
    }
    std::vector<int> parameters{0};
    bool private_marker = false;
    std::size_t at = 2;
    for (; at < bytes.size(); ++at) {
        std::uint8_t byte = bytes[at];
        if (byte >= '0' && byte <= '9') {
            parameters.back() = std::min(parameters.back() * 10 + (byte - '0'), 10000);
        } else if (byte == ';') {
            parameters.push_back(0);
        } else if (byte >= 0x3A && byte <= 0x3F) {
            private_marker = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            private_marker = true; // intermediates: no key of ours has them
        } else {
            break;
        }
    }
    if (at == bytes.size()) return NeedMore();
    std::uint8_t final_byte = bytes[at];
    if (final_byte < 0x40 || final_byte > 0x7E) return DropBytes(at); // broken off: drop it
    const std::size_t length = at + 1;
    if (private_marker || parameters.size() > 2) return DropBytes(length); // none of our keys
    Modifier modifier = ModifierOf(parameters.size() > 1 ? parameters[1] : 1);
    if (auto codes = LetterKey(final_byte)) return KeyOf(*codes, modifier, length);
    if (final_byte != '~') return DropBytes(length);
    switch (parameters[0]) {
    case 1:
    case 7: return KeyOf(HomeKey, modifier, length);
    case 2: return KeyOf(InsertKey, modifier, length);
    case 3: return KeyOf(DeleteKey, modifier, length);
    case 4:
    case 8: return KeyOf(EndKey, modifier, length);
    case 5: return KeyOf(PageUpKey, modifier, length);
    case 6: return KeyOf(PageDownKey, modifier, length);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return KeyOf(FunctionKey(parameters[0] - 10), modifier, length);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return KeyOf(FunctionKey(parameters[0] - 11), modifier, length);
    case 23: return KeyOf(F11Key, modifier, length);
    case 24: return KeyOf(F12Key, modifier, length);
    default: return DropBytes(length);
    }
}

// ESC O final, with an optional modifier digit before the final (ESC O 2 P).
Parse ParseSingleShift(const std::deque<std::uint8_t>& bytes)
{
    std::size_t at = 2;
    int modifier_parameter = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        modifier_parameter = std::min(modifier_parameter * 10 + (bytes[at] - '0'), 10000);
        ++at;
    }
    if (at == bytes.size()) return NeedMore();
    Modifier modifier = ModifierOf(modifier_parameter);
    const std::size_t length = at + 1;
    if (auto codes = LetterKey(bytes[at])) return KeyOf(*codes, modifier, length);
    if (bytes[at] < 0x20 || bytes[at] > 0x7E) return DropBytes(at); // broken off: drop it
    return DropBytes(length);
}

Parse ParseEscape(const std::deque<std::uint8_t>& bytes)
{
    if (bytes.size() < 2) return NeedMore();
    std::uint8_t second = bytes[1];
    if (second == '[') return ParseControlSequence(bytes);
    if (second == 'O') return ParseSingleShift(bytes);
    if (second > 0x20 && second < 0x7F) {
        if (auto scan_code = AltScanCode(second)) return {Parse::Key, 2, Extended(*scan_code)};
        return DropBytes(2);
    }
    // Another ESC, a control or a non-ASCII byte cannot follow in a sequence: the Esc was alone.
    return {Parse::Key, 1, std::string(1, '\x1b')};
}

// A character typed beyond ASCII, sent as UTF-8: its code page 437 code, if it has one.
Parse ParseUtf8(const std::deque<std::uint8_t>& bytes)
{
    const auto length = static_cast<std::size_t>(Utf8SequenceLength(bytes[0]));
    if (length == 0) return DropBytes(1);
    for (std::size_t at = 1; at < length; ++at) {
        if (at == bytes.size()) return NeedMore();
        if ((bytes[at] & 0xC0) != 0x80) return DropBytes(at);
    }
    std::string utf8(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    std::string code = Utf8ToCp437(utf8, 0);
    if (code.size() != 1 || code[0] == '\0') return DropBytes(length);
    return {Parse::Key, length, code};
}

} // namespace

void KeyDecoder::Feed(std::uint8_t byte, Clock::time_point arrived)
{
    pending_.push_back(byte);
    last_byte_ = arrived;
    Decode(false);
}

std::optional<std::string> KeyDecoder::Next(Clock::time_point now)
{
    if (ready_.empty() && !pending_.empty() && now - last_byte_ >= LoneEscapeWait) Decode(true);
    if (ready_.empty()) return std::nullopt;
    std::string key = std::move(ready_.front());
    ready_.pop_front();
    return key;
}

std::optional<KeyDecoder::Clock::duration> KeyDecoder::TimeToDecide(Clock::time_point now) const
{
    if (pending_.empty()) return std::nullopt;
    return std::max<Clock::duration>(Clock::duration::zero(), last_byte_ + LoneEscapeWait - now);
}

void KeyDecoder::Decode(bool escape_timed_out)
{
    while (!pending_.empty()) {
        std::uint8_t first = pending_.front();
        Parse parse;
        if (first == Escape)
            parse = ParseEscape(pending_);
        else if (first >= 0x80)
            parse = ParseUtf8(pending_);
        else if (first == 0)
            parse = {Parse::Key, 1, Extended(3)}; // Ctrl-@ gives character 0 and scan code 3
        else if (first == 0x7F)
            parse = {Parse::Key, 1, "\b"}; // the terminal's Backspace key
        else
            parse = {Parse::Key, 1, std::string(1, static_cast<char>(first))};

        if (parse.kind == Parse::Incomplete) {
            if (!escape_timed_out) return;
            // Nothing more came: an Esc alone is the Esc key, a cut-off sequence is dropped.
            if (pending_.size() == 1 && first == Escape)
                parse = {Parse::Key, 1, std::string(1, '\x1b')};
            else
                parse = DropBytes(pending_.size());
        }
        if (parse.kind == Parse::Key) ready_.push_back(std::move(parse.key));
        pending_.erase(pending_.begin(),
                       pending_.begin() +
                           static_cast<std::ptrdiff_t>(std::max<std::size_t>(parse.length, 1)));
    }
}
