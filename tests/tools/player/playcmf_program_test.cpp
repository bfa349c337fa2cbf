// tests/tools/player/playcmf_program_test.cpp: the built playcmf as the jukebox and a user run
// it: songs found by short name, damaged files refused in one line, renders of the right length,
// silent timing without a device, and the real sound path through SDL's disk driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "tests/support/cmf_writer.h"
#include "tests/support/work_area.h"
#include "tests/tools/player/player_test_support.h"

namespace {

using namespace std::chrono_literals;

// The length a register log implies: one interval of 1/N seconds after each "rN.NN".
double LogSeconds(const std::string& log)
{
    double seconds = 0;
    for (const auto& line : Lines(log))
        if (!line.empty() && line[0] == 'r') seconds += 1.0 / std::stod(line.substr(1));
    return seconds;
}

TEST(Playcmf, LoadsTheSharedSongsAndRefusesTheDamagedOnesInOneLine)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const auto songs = SharedSongs();
    for (const char* name : {"2.CMF", "michaeld.cmf", "SNDTRACK.CMF", "NECRONOM.CMF"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunPlayer(songs, {"--info", name});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.out.find("Length:"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    for (const char* name : {"i-100_12.cmf", "i-100_13.cmf"}) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{name}, {"/Q", name}, {"--wav", "/dev/null", name}}) {
            const ProgramRun run = RunPlayer(songs, arguments);
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(LineCount(run.err), 1u) << run.err;
            EXPECT_EQ(run.err.rfind(std::string("playcmf: ") + name + ": ", 0), 0u) << run.err;
        }
    }
}

// A song whose music turns to an undefined status byte after its first note.
std::vector<std::uint8_t> DamagedSong(std::size_t& fault_offset)
{
    CmfSong song;
    song.events = {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {48, {0xF4}}, {48, {0x80, 60, 64}}};
    const auto bytes = CmfBytes(song);
    fault_offset = (bytes[0x08] | bytes[0x09] << 8) + 1 + 2 + 1 + 3 + 1;
    return bytes;
}

TEST(Playcmf, RefusesADamagedStreamBeforeAnySoundInOneLineWithItsOffset)
{
    WorkArea area;
    std::size_t fault_offset = 0;
    area.Write("X.CMF", AsText(DamagedSong(fault_offset)));
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "playcmf: X.CMF: undefined status byte F4 at offset 0x%zX\n", fault_offset);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"X"},
                                                      {"/Q", "X"},
                                                      {"--wav", "x.wav", "X"},
                                                      {"--opl-log", "x.log", "X.CMF"}}) {
        SCOPED_TRACE(arguments.front());
        const ProgramRun run = RunPlayer(area.Path(), arguments);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, expected);
    }
    EXPECT_FALSE(std::filesystem::exists(area.Path() / "x.wav"));

    // --info describes it, with the same sentence and what plays before the damage.
    const ProgramRun info = RunPlayer(area.Path(), {"--info", "X"});
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_EQ(info.err, "");
    std::string damaged = std::string(expected).substr(std::strlen("playcmf: X.CMF: "));
    EXPECT_NE(info.out.find("Damaged:     " + damaged), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Length:      0:00 (0.5 s) up to the damage"), std::string::npos)
        << info.out;
}

// Cut inside its end-of-track marker, a song plays to its last note and ends with status 0,
// saying so in one line unless quiet; --info shows where it is cut. Cut inside its first event
// it is refused.
TEST(Playcmf, PlaysASongCutShortUpToItsLastWholeEventAndSaysSo)
{
    WorkArea area;
    std::vector<std::uint8_t> bytes = MakeTestSong(500ms);
    bytes.pop_back(); // FF 2F 00 without its length
    area.Write("CUT.CMF", AsText(bytes));
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%zX", bytes.size() - 2);
    const std::string notice =
        std::string("playcmf: CUT.CMF is cut short at offset ") + offset + ": it plays 0:00\n";

    const ProgramRun played = RunPlayer(area.Path(), {"CUT"});
    EXPECT_EQ(played.exit_status, 0) << played.err;
    EXPECT_EQ(played.err.rfind(notice, 0), 0u) << played.err;
    const ProgramRun quiet = RunPlayer(area.Path(), {"/Q", "CUT"});
    EXPECT_EQ(quiet.exit_status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("cut short"), std::string::npos) << quiet.err;

    const ProgramRun info = RunPlayer(area.Path(), {"--info", "CUT"});
    EXPECT_EQ(info.exit_status, 0);
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find(std::string("Cut:         at offset ") + offset + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Length:      0:00 (0.5 s)\n"), std::string::npos) << info.out;

    const std::size_t music = bytes[0x08] | bytes[0x09] << 8;
    bytes.resize(music + 2); // a delay and the first byte of the first event
    area.Write("CUT.CMF", AsText(bytes));
    const ProgramRun refused = RunPlayer(area.Path(), {"/Q", "CUT"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("cut short by the end of the data at offset"), std::string::npos)
        << refused.err;
}

TEST(Playcmf, TellsTheKindOfSongByItsContentNotItsName)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const auto songs = SharedSongs();
    WorkArea area;
    // A Macs Opera song under a Creative-looking name, and the other way round.
    area.Write("CREATIVE.CMF", ReadWholeFile(songs / "NECRONOM.CMF"));
    area.Write("NECRONOM.CMF", AsText(MakeTestSong(1s)));
    const ProgramRun macs = RunPlayer(area.Path(), {"--info", "CREATIVE"});
    EXPECT_NE(macs.out.find("Macs Opera"), std::string::npos) << macs.out << macs.err;
    const ProgramRun creative = RunPlayer(area.Path(), {"--info", "necronom"});
    EXPECT_NE(creative.out.find("Creative Music File"), std::string::npos)
        << creative.out << creative.err;
}

struct LookupCase {
    std::vector<std::string> files;
    std::string asked;
    std::string found; // "" when nothing is found
};

TEST(Playcmf, FindsSongsByShortOrRealNameInAnyCase)
{
    const LookupCase cases[] = {
        {{"NECRONOM.CMF"}, "necronom", "NECRONOM.CMF"},
        {{"jazz.cmf"}, "JAZZ", "jazz.cmf"},
        {{"Michael Dance Remix.cmf"}, "MICHAE~1", "Michael Dance Remix.cmf"},
        {{"Michael Dance Remix.cmf"}, "michael dance remix.CMF", "Michael Dance Remix.cmf"},
        {{"TUNE.MID", "OTHER.CMF"}, "TUNE", ""},
        {{"JAZZ.CMF"}, "BLUES", ""},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.asked);
        WorkArea area;
        for (const auto& name : test_case.files)
            area.Write(name, AsText(MakeTestSong(1s, {.title = "I am " + name})));
        const ProgramRun run = RunPlayer(area.Path(), {"--info", test_case.asked});
        if (test_case.found.empty()) {
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(LineCount(run.err), 1u) << run.err;
            EXPECT_NE(run.err.find("there is no such song"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.exit_status, 0) << run.err;
            EXPECT_NE(run.out.find("I am " + test_case.found), std::string::npos) << run.out;
        }
    }
}

// A name that leads to no regular file is refused as what it leads to, without waiting on a
// named pipe.
TEST(Playcmf, RefusesWhatIsNoRegularFileAsWhatItIs)
{
    WorkArea area;
    std::filesystem::create_directory(area.Path() / "FOLDER.CMF");
    ASSERT_EQ(mkfifo((area.Path() / "PIPE.CMF").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", area.Path() / "DEVICE.CMF");
    const std::pair<const char*, const char*> cases[] = {
        {"FOLDER", "playcmf: FOLDER.CMF: is a directory, not a song\n"},
        {"PIPE", "playcmf: PIPE.CMF: is not a regular file, not a song\n"},
        {"DEVICE", "playcmf: DEVICE.CMF: is not a regular file, not a song\n"},
    };
    for (const auto& [asked, said] : cases) {
        SCOPED_TRACE(asked);
        const ProgramRun run = RunPlayer(area.Path(), {"--info", asked});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, said);
        EXPECT_EQ(run.out, "");
    }
}

TEST(Playcmf, WritesTheRegisterLogOfASong)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const auto songs = SharedSongs();
    WorkArea area;
    const ProgramRun run =
        RunPlayer(songs, {"/Q", "--opl-log", (area.Path() / "log").string(), "SNDTRACK"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(
        FirstDifference(Lines(area.Read("log")), Lines(ReadWholeFile(songs / "SNDTRACK.ref"))), "");
}

TEST(Playcmf, RendersEachSharedSongForTheLengthItsLogImplies)
{
    SKIP_WITHOUT_SHARED_CORPUS("cmf");
    const auto songs = SharedSongs();
    WorkArea area;
    constexpr int RateHz = 11025; // the length does not depend on the rate; the test's time does
    for (const char* name : {"2.CMF", "michaeld.cmf", "SNDTRACK.CMF", "NECRONOM.CMF"}) {
        SCOPED_TRACE(name);
        const std::string wav = (area.Path() / "song.wav").string();
        const ProgramRun run =
            RunPlayer(songs, {"/Q", "--wav", wav, "--rate", std::to_string(RateHz), "--emulator",
                              "ken", name});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const double expected = LogSeconds(
            ReadWholeFile(std::filesystem::path(songs / name).replace_extension(".ref")));
        const double seconds =
            static_cast<double>(WavSamples(area.Read("song.wav")).size() / 2) / RateHz;
        EXPECT_NEAR(seconds, expected, expected * 0.01);
    }
}

TEST(Playcmf, TimesTheSongSilentlyWithoutASoundDeviceAndSaysSoOnce)
{
    WorkArea area;
    area.Write("SHORT.CMF", AsText(MakeTestSong(1200ms)));
    for (const char* quiet_switch : {"/Q", "-q"}) {
        SCOPED_TRACE(quiet_switch);
        const ProgramRun quiet =
            RunPlayer(area.Path(), {quiet_switch, "SHORT"}, {"SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(quiet.exit_status, 0);
        EXPECT_GE(quiet.took, 1200ms); // the song's real time, at least
        EXPECT_EQ(quiet.out, "");      // quiet: no display, but the notice says why nothing sounds,
        EXPECT_EQ(quiet.err, "playcmf: no sound\n"); // short enough for the playback screen
    }

    // Into a file: the song's one line, no progress redrawn.
    const ProgramRun told = RunPlayer(area.Path(), {"SHORT"}, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(told.exit_status, 0);
    EXPECT_GE(told.took, 1200ms);
    EXPECT_EQ(LineCount(told.err), 1u) << told.err;
    EXPECT_NE(told.err.find("no sound device"), std::string::npos) << told.err;
    EXPECT_EQ(told.out, "Playing SHORT.CMF (Creative Music File, 0:01)\n");

    // No driver at all fails to open, and is timed the same way.
    const ProgramRun missing =
        RunPlayer(area.Path(), {"/Q", "SHORT"}, {"SDL_AUDIODRIVER=nosuchdriver"});
    EXPECT_EQ(missing.exit_status, 0);
    EXPECT_GE(missing.took, 1200ms);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "playcmf: no sound\n");
    const ProgramRun missing_told =
        RunPlayer(area.Path(), {"SHORT"}, {"SDL_AUDIODRIVER=nosuchdriver"});
    EXPECT_NE(missing_told.err.find("nosuchdriver"), std::string::npos) << missing_told.err;
}

// Where no terminal shows the song (a file here, a pipe in PlayerOptions), its one line carries
// the header's texts that are there. On a terminal: PlayerOnTerminal.
TEST(Playcmf, SumsASongUpInOneLineWithTheHeadersTextsThatAreThere)
{
    const struct {
        TestSongOptions texts;
        const char* line;
    } cases[] = {
        {{.title = "Night Train", .composer = "A. Driver"},
         "Playing SONG.CMF (Creative Music File, 0:00): Night Train, by A. Driver\n"},
        {{.title = "Night Train", .remarks = "For the test"},
         "Playing SONG.CMF (Creative Music File, 0:00): Night Train\n"},
        {{.composer = "A. Driver"}, "Playing SONG.CMF (Creative Music File, 0:00): by A. Driver\n"},
        {{}, "Playing SONG.CMF (Creative Music File, 0:00)\n"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.line);
        WorkArea area;
        area.Write("SONG.CMF", AsText(MakeTestSong(300ms, test_case.texts)));
        const ProgramRun run = RunPlayer(area.Path(), {"SONG"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        // Its input is no terminal either, so no key stops it and none is offered.
        EXPECT_EQ(run.out, test_case.line);
    }
}

// "-": the song comes down standard input, and is named "standard input".
TEST(Playcmf, PlaysASongPipedInAsStandardInput)
{
    WorkArea area;
    const std::string song = AsText(MakeTestSong(300ms, {.title = "Piped"}));
    const ProgramRun played = RunPlayer(area.Path(), {"-"}, {}, song);
    EXPECT_EQ(played.exit_status, 0) << played.err;
    EXPECT_EQ(played.out, "Playing standard input (Creative Music File, 0:00): Piped\n");
    const ProgramRun quiet = RunPlayer(area.Path(), {"-q", "--", "-"}, {}, song);
    EXPECT_EQ(quiet.exit_status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    const ProgramRun info = RunPlayer(area.Path(), {"--info", "-"}, {}, song);
    EXPECT_EQ(info.exit_status, 0) << info.err;
    EXPECT_EQ(info.out.rfind("File:        standard input\n", 0), 0u) << info.out;

    const ProgramRun refused = RunPlayer(area.Path(), {"-"}, {}, "not a song at all");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("playcmf: standard input: not a CMF song", 0), 0u) << refused.err;
    EXPECT_EQ(LineCount(refused.err), 1u) << refused.err;
}

// Without the silence around the song: SDL hands the device silence while it is still paused,
// before the first buffer of the song, and after the song's end.
std::vector<std::int16_t> WithoutSilenceAround(const std::vector<std::int16_t>& samples)
{
    auto first =
        std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
    if (first == samples.end()) return {};
    // Whole frames: a frame's left sample may be the zero one.
    const auto from = (first - samples.begin()) / 2 * 2;
    const auto to = samples.rend() - last;
    return {samples.begin() + from, samples.begin() + to};
}

TEST(Playcmf, PlaysThroughSdlTheSamplesItRenders)
{
    WorkArea area;
    area.Write("SONG.CMF", AsText(MakeTestSong(1s, {.note_offs = NoteOffStyle::NoteOffEvents})));
    const std::string disk = (area.Path() / "disk.raw").string();
    const ProgramRun played = RunPlayer(area.Path(), {"/Q", "SONG"},
                                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk});
    ASSERT_EQ(played.exit_status, 0) << played.err;
    EXPECT_EQ(played.out + played.err, "");
    EXPECT_GE(played.took, 1s);
    const ProgramRun rendered = RunPlayer(area.Path(), {"/Q", "--wav", "song.wav", "SONG"});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;

    // The disk driver writes what the device was given: the same 16-bit stereo frames.
    const std::string raw = area.Read("disk.raw");
    std::vector<std::int16_t> sound(raw.size() / 2);
    std::memcpy(sound.data(), raw.data(), sound.size() * 2);
    const auto heard = WithoutSilenceAround(sound);
    const auto expected = WithoutSilenceAround(WavSamples(area.Read("song.wav")));
    const auto loud =
        std::count_if(heard.begin(), heard.end(), [](std::int16_t s) { return std::abs(s) > 100; });
    EXPECT_GT(loud, 10000);
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

TEST(Playcmf, AnswersHelpVersionAndRefusesBadCommandLinesWithStatusTwo)
{
    WorkArea area;
    const ProgramRun help = RunPlayer(area.Path(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("Usage: playcmf [/Q | -q]"), std::string::npos);
    EXPECT_NE(help.out.find("  --loop forever     play the songs over until q (Esc goes on with "
                            "the next)\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("1 minute"), std::string::npos); // the bounds of a damaged song
    EXPECT_NE(help.out.find("no note sounding\n(they count together)"), std::string::npos);
    EXPECT_NE(help.out.find("1 hour"), std::string::npos);
    const ProgramRun version = RunPlayer(area.Path(), {"-V"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("playcmf ", 0), 0u);
    EXPECT_NE(version.out.find("MIT licence"), std::string::npos);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"--no-such-option", "X"},
                                                      {"--rate", "12", "X"},
                                                      {"--emulator", "none", "X"},
                                                      {"--buffer", "8", "X"},
                                                      {"--loop", "0", "X"},
                                                      {"--loop", "forever", "--wav", "x.wav", "X"},
                                                      {"--wav"}}) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
        const ProgramRun run = RunPlayer(area.Path(), arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("(usage: playcmf "), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(area.Path() / "x.wav"));
}

} // namespace
