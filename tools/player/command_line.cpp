// tools/player/command_line.cpp: what playcmf is asked to do.
#include "tools/player/command_line.h"

#include <charconv>

#include "common/tool_error.h"

namespace {

constexpr int LowestRate = 8000;
constexpr int HighestRate = 192000;

bool IsSwitch(const std::string& argument, char letter)
{
    return argument.size() == 2 && argument[0] == '/' &&
           (argument[1] == letter || argument[1] == letter + ('a' - 'A'));
}

long Number(const std::string& option, const std::string& text, long lowest, long highest)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest)
        throw ToolError(option + " wants a whole number from " + std::to_string(lowest) + " to " +
                        std::to_string(highest) + ", not \"" + text + "\"");
    return value;
}

} // namespace

PlayerOptions ParseCommandLine(const std::vector<std::string>& arguments)
{
    PlayerOptions options;
    bool have_song = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An option that takes a value: "--name value" or "--name=value".
        auto value_of = [&](const std::string& name) -> std::optional<std::string> {
            if (argument == name) {
                if (index + 1 == arguments.size()) throw ToolError(name + " wants a value");
                return arguments[++index];
            }
            if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
            return std::nullopt;
        };
        if (IsSwitch(argument, 'Q')) {
            options.quiet = true;
        } else if (argument == "--help" || argument == "-h" || IsSwitch(argument, '?')) {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--info") {
            options.info = true;
        } else if (auto wav = value_of("--wav")) {
            options.wav_path = *wav;
        } else if (auto log = value_of("--opl-log")) {
            options.opl_log_path = *log;
        } else if (auto rate = value_of("--rate")) {
            options.rate_hz = static_cast<int>(Number("--rate", *rate, LowestRate, HighestRate));
        } else if (auto seconds = value_of("--max-seconds")) {
            options.max_length = std::chrono::seconds(Number("--max-seconds", *seconds, 1, 86400));
        } else if (auto name = value_of("--emulator")) {
            const auto emulator = OplEmulatorNamed(*name);
            if (!emulator) {
                std::string known;
                for (const auto& info : OplEmulators())
                    known += (known.empty() ? "" : ", ") + std::string(info.name);
                throw ToolError("there is no emulator \"" + *name + "\" (" + known + ")");
            }
            options.emulator = *emulator;
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw ToolError("there is no option " + argument + " (see --help)");
        } else if (have_song) {
            throw ToolError("one song at a time (" + options.song + " and " + argument + ")");
        } else {
            options.song = argument;
            have_song = true;
        }
    }
    if (!have_song && !options.help && !options.version)
        throw ToolError("which song? (playcmf [/Q] SONG, or --help)");
    return options;
}

std::string UsageText()
{
    std::string text =
        "Usage: playcmf [/Q] [options] SONG\n"
        "Plays SONG (.CMF is added when it has no extension) once and returns at its end,\n"
        "or at once on Esc or q. The song is found by its short name or its real name, in\n"
        "any case. Both kinds of .CMF song play: Creative Music Files and SoundFX Macs Opera\n"
        "songs.\n"
        "\n"
        "  /Q                 quiet: print nothing at all\n"
        "  --wav FILE         render the whole song to a 16-bit stereo WAV file, as fast as\n"
        "                     the machine allows, instead of playing it\n"
        "  --rate HZ          sample rate of the sound (default 44100)\n"
        "  --opl-log FILE     write every OPL register write and every update to FILE,\n"
        "                     as fast as the machine allows, instead of playing\n"
        "  --emulator NAME    the OPL emulator:";
    for (const auto& info : OplEmulators())
        text += "\n                       " + std::string(info.name) + ": " +
                std::string(info.description);
    text += "\n"
            "  --max-seconds N    end any song after N seconds (default 1800)\n"
            "  --info             show the song's header and length, play nothing\n"
            "  --help, --version\n"
            "\n"
            "Without a sound device the song is timed silently in real time.\n"
            "\n"
            "The whole song is read before its first note. A damaged one is refused with the\n"
            "fault and its offset in the file: a cut or undefined event, a data byte with no\n"
            "status before it, a delay number longer than four bytes, a rest between two\n"
            "events of more than 1 minute, or a song longer than 1 hour.\n";
    return text;
}
