// tools/player/command_line.cpp: what playcmf is asked to do.
#include "tools/player/command_line.h"

#include "common/command_line.h"
#include "common/printable_text.h"

const std::string_view PlayerUsage = "playcmf [/Q | -q] [options] SONG...";

namespace {

constexpr int LowestRate = 8000;
constexpr int HighestRate = 192000;
constexpr int SmallestBuffer = 32;
constexpr int LargestBuffer = 32768;
constexpr int MostLoops = 1000;

} // namespace

PlayerOptions ParseCommandLine(const std::vector<std::string>& arguments)
{
    PlayerOptions options;
    ArgumentReader reader(arguments);
    while (!reader.AtEnd()) {
        if (reader.DosSwitch('Q') || reader.Flag({"-q"})) {
            options.quiet = true;
        } else if (reader.Flag(HelpNames) || reader.DosSwitch('?')) {
            options.help = true;
        } else if (reader.Flag(VersionNames)) {
            options.version = true;
        } else if (reader.Flag({"--info"})) {
            options.info = true;
        } else if (reader.Flag({"--mono"})) {
            options.mono = true;
        } else if (auto wav = reader.Option({"--wav"})) {
            options.wav_path = *wav;
        } else if (auto log = reader.Option({"--opl-log"})) {
            options.opl_log_path = *log;
        } else if (auto rate = reader.Option({"--rate"})) {
            options.rate_hz =
                static_cast<int>(WholeNumber("--rate", *rate, LowestRate, HighestRate));
        } else if (auto seconds = reader.Option({"--max-seconds"})) {
            options.max_length =
                std::chrono::seconds(WholeNumber("--max-seconds", *seconds, 1, 86400));
        } else if (auto name = reader.Option({"--emulator"})) {
            if (*name == "list") {
                options.list_emulators = true;
                continue;
            }
            const auto emulator = OplEmulatorNamed(*name);
            if (!emulator) {
                std::string known;
                for (const auto& info : OplEmulators())
                    known += (known.empty() ? "" : ", ") + std::string(info.name);
                throw UsageError("there is no emulator \"" + Printable(*name) + "\" (" + known +
                                 ")");
            }
            options.emulator = *emulator;
        } else if (auto driver = reader.Option({"--driver"})) {
            if (driver->empty()) throw UsageError("--driver wants a name, or list");
            options.driver = *driver;
        } else if (auto device = reader.Option({"--device"})) {
            if (device->empty()) throw UsageError("--device wants a name, or list");
            options.device = *device;
        } else if (auto frames = reader.Option({"--buffer"})) {
            options.buffer_frames =
                static_cast<int>(WholeNumber("--buffer", *frames, SmallestBuffer, LargestBuffer));
        } else if (auto level = reader.Option({"--volume"})) {
            const auto volume = Volume::Named(*level);
            if (!volume)
                throw UsageError("--volume wants a whole number of dB from " +
                                 std::to_string(Volume::LowestDecibels) + " to " +
                                 std::to_string(Volume::HighestDecibels) + ", or mute");
            options.volume = *volume;
        } else if (auto loops = reader.Option({"--loop"})) {
            if (*loops == "forever") {
                options.loop_forever = true;
            } else {
                options.loops = static_cast<int>(WholeNumber("--loop", *loops, 1, MostLoops));
                options.loop_forever = false;
            }
        } else {
            options.songs.push_back(reader.Operand());
        }
    }
    if (options.help || options.version) return options;
    if (options.loop_forever && (options.wav_path || options.opl_log_path))
        throw UsageError("--loop forever would never end a " +
                         std::string(options.wav_path ? "WAV file" : "register log"));
    if (options.songs.empty() && !options.Lists()) throw UsageError("which song?");
    return options;
}

std::string UsageText()
{
    std::string text =
        "Usage: playcmf [/Q | -q] [options] SONG...\n"
        "Plays each SONG (.CMF is added when it has no extension) once, in order, and\n"
        "returns at the end of the last. Esc goes on with the next song; q stops them\n"
        "all; Ctrl-C stops them and ends by SIGINT (status 130). A song is found by its\n"
        "short name or its real name, in any case; SONG - reads it from standard input\n"
        "(the keys then come from the terminal). Both kinds of .CMF song play: Creative\n"
        "Music Files and SoundFX Macs Opera songs.\n"
        "\n"
        "Keys while a song plays (not under /Q, which keeps Esc, q and Ctrl-C alone):\n"
        "  Space              pause, and go on\n"
        "  Left, Right        jump 5 seconds back or forward\n"
        "  PgUp, PgDn         jump 30 seconds back or forward; a jump past the end goes\n"
        "                     on with the next song\n"
        "  Home               back to the start of the song\n"
        "  + and -            the volume, in steps of 2 dB from -40 dB to +6 dB; one step\n"
        "                     below -40 dB mutes\n"
        "A terminal of at least 60 columns and 24 rows shows the chip's voices while a\n"
        "song plays, on a screen of their own that is gone when playcmf ends: one row a\n"
        "voice (nine, or six and the five drums in rhythm mode) with its instrument, the\n"
        "note it holds and a bar of its level; a smaller one shows the time on one line.\n"
        "\n"
        "  /Q, -q             quiet: no display while playing (a missing sound device is\n"
        "                     still told in one line on standard error); without it, a\n"
        "                     terminal shows the song and its progress, a pipe or a file\n"
        "                     gets one line a song\n"
        "  --driver NAME      the audio driver (SDL's); --driver list lists them\n"
        "  --device NAME      the sound device of the driver; --device list lists them\n"
        "  --buffer FRAMES    the sound device's buffer, 32 to 32768 frames (default 512)\n"
        "  --rate HZ          sample rate of the sound, 8000 to 192000 (default 44100)\n"
        "  --mono             one channel instead of two\n"
        "  --volume DB        the volume at the start, -40 to 6 dB, or mute (default 0);\n"
        "                     for --wav too\n"
        "  --loop N           play the songs N times over\n"
        "  --loop forever     play the songs over until q (Esc goes on with the next)\n"
        "  --wav FILE         render the songs to one 16-bit WAV file, as fast as the\n"
        "                     machine allows, instead of playing them; FILE - is standard\n"
        "                     output\n"
        "                     (playcmf --wav - SONG | aplay)\n"
        "  --opl-log FILE     write every OPL register write and every update to FILE,\n"
        "                     as fast as the machine allows, instead of playing\n"
        "  --emulator NAME    the OPL emulator (--emulator list lists the names):";
    for (const auto& info : OplEmulators())
        text += "\n                       " + std::string(info.name) + ": " +
                std::string(info.description);
    text += "\n"
            "  --max-seconds N    end any song after N seconds (default 1800)\n"
            "  --info             show each song's header and length, play nothing\n"
            "  -h, --help         show this text\n"
            "  -V, --version      show the version and the licence\n"
            "\n"
            "Without a sound device the songs are timed silently in real time.\n"
            "The chip runs at its own 49716 Hz, resampled once by libsoxr (high quality).\n"
            "\n"
            "The whole song is read before its first note. A damaged one is refused with the\n"
            "fault and its offset in the file: an undefined event, a data byte with no status\n"
            "before it, a delay number longer than four bytes, a rest between two events of\n"
            "more than 1 minute, more than 1 minute of rests in a row with no note sounding\n"
            "(they count together), or a song longer than 1 hour. A Creative Music File cut\n"
            "short plays up to its last whole event, with one line that says so (none under\n"
            "/Q); one cut before its first whole event is refused.\n"
            "\n"
            "Exit status: 0 when the songs played, 1 when one could not be read or played\n"
            "(or --info found one damaged), 2 for a command line that makes no sense.\n";
    return text;
}
