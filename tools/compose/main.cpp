// tools/compose/main.cpp: cmfcompose, the song-writing tool: a score file in, a CMF file out.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "system/host_files.h"
#include "tools/compose/compose.h"
#include "tools/compose/variations.h"

namespace {

constexpr std::string_view ProgramName = "cmfcompose";
constexpr std::string_view ShortUsage =
    "cmfcompose SCORE OUTPUT.CMF, or cmfcompose --variations COUNT SEED DIRECTORY [--prefix NAME]";

constexpr const char* Usage = R"(Usage: cmfcompose SCORE OUTPUT.CMF
       cmfcompose --variations COUNT SEED DIRECTORY [--prefix NAME]
       cmfcompose --patches | -h | --help | -V | --version

Turns a plain-text score into a Creative Music File (CTMF 1.1) for OPL2 FM
music. SCORE - reads the score from standard input; OUTPUT.CMF - writes the song
to standard output. --variations writes COUNT short songs NAME001.CMF,
NAME002.CMF ... (NAME defaults to TUNE) into DIRECTORY, each the SEED score in
another key, tempo and instrumentation. --patches lists the patch bank.
An error in a score is one line "SCORE:LINE:COLUMN: what is wrong", exit status
1; a command line that makes no sense gives status 2.

A score, one statement a line; '#' at the start of a word begins a comment:

  title "Greensleeves"   composer "Traditional"   remarks "Any text"
  tempo 96                      quarter notes a minute, 20 to 400 (default 120)
  time 3/4                      optional: bar lines | are then checked
  noteoff real                  notes end with 8n note-offs (default zero:
                                9n kk 00)
  rhythm on                     OPL rhythm mode: channels 12 to 16 are the
                                drums kick, snare, tom, cymbal, hihat (one note
                                at a time)
  patch NAME = 11 hex bytes     an own patch: 20h 40h 60h 80h E0h of the
                                modulator and carrier, interleaved, then C0h
                                (see --patches)
  voice NAME channel=1..16 patch=PATCH [level=0..-40] [vel=1..127]
             [gate=1..100] [tune=-127..127]
                                level: dB softer than the patch; vel: velocity
                                (default 100); gate: percent of each note that
                                sounds (default 90); tune: fine tuning in 1/128
                                semitone (controllers 68h/69h)
  NAME: music                   music for a voice, appended line after line
  phrase NAME: music            a named piece of music, used as @NAME
      music                     an indented line continues the music line above

Music, words separated by blanks:

  C4 F#3 Bb5 e4                 notes; C4 is middle C, '#' sharp, 'b' flat,
                                octaves 0-9
  C4:8  C4:4.  C4:2+8           lengths: 1 2 4 8 16 32 64 (12 = eighth triplet,
                                6, 24 ...), dots, ties with +; a note without
                                one keeps the last length of its voice or
                                phrase (the first is a quarter)
  C4+E4+G4:2                    a chord
  r  r:2                        a rest
  ~:8                           ties on to the note or chord before
  |                             a bar line
  @theme  @theme^5  @theme*2    a phrase, moved by semitones (^-12 down an
                                octave), repeated
  [ C4 D4 ]*3  [ ... ]^7        a group, repeated or moved
  level=-6 vel=80 gate=60 tune=8  changes for the rest of the voice
  patch=bell  mark=1            a program change; a marker (controller 66h)
  speed=3/2  speed=2  speed=1   notes play that many times faster from here
                                (bars are checked as written), for steps of
                                accelerando

The chip has nine voices, six beside the drums in rhythm mode: a score that
needs more notes at once is refused at the note that would need one too many.
)";

// The score's text, from the file or, for "-", from standard input.
std::string ReadScore(const std::string& path)
{
    if (path == "-") {
        std::string text(std::istreambuf_iterator<char>(std::cin), {});
        if (std::cin.bad()) throw ToolError("cannot read standard input");
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read " + Printable(path) + ": " + std::strerror(errno));
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw ToolError("cannot read " + Printable(path));
    return text;
}

// The name a score's errors carry.
std::string ScoreSource(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

void WriteStandardOutput(const std::vector<std::uint8_t>& bytes)
{
    if (IsTerminal(StandardOutputFd))
        throw ToolError("standard output is a terminal: give a file, or send it to a pipe");
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
        throw ToolError(std::string("cannot write standard output: ") + std::strerror(errno));
}

// Writes beside the target and renames, so a failed run never leaves half a song; a failure
// names the file the user gave.
void WriteSong(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    if (path == "-") {
        WriteStandardOutput(bytes);
        return;
    }
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const int opened = out ? 0 : errno;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const int failure = opened != 0 ? opened : errno;
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw ToolError("cannot write " + Printable(path.string()) + ": " +
                            std::strerror(failure));
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw ToolError("cannot write " + Printable(path.string()) + ": " + error.message());
    }
}

int PrintPatches(std::FILE* out, std::FILE* err)
{
    std::string text;
    for (const BankPatch& patch : PatchBank()) {
        char line[160];
        std::snprintf(line, sizeof line, "%-9s", std::string(patch.name).c_str());
        text += line;
        for (const std::uint8_t byte : patch.registers) {
            std::snprintf(line, sizeof line, " %02X", byte);
            text += line;
        }
        text += "  " + std::string(patch.sound) + "\n";
    }
    return PrintAnswer(ProgramName, text, out, err);
}

// A score's fault is its own line, "SCORE:LINE:COLUMN: message", without the program's name.
struct ScoreFault {
    std::string line;
};

int Compose(const std::string& score_path, const std::string& output_path)
{
    const std::string text = ReadScore(score_path);
    std::vector<std::uint8_t> song;
    try {
        song = ComposeCmf(text, ScoreSource(score_path));
    } catch (const ScoreError& error) {
        throw ScoreFault{error.what()};
    }
    WriteSong(output_path, song);
    return ExitSuccess;
}

int ComposeVariations(const std::string& count_text, const std::string& seed_path,
                      const std::string& directory, const std::string& prefix)
{
    const auto count = static_cast<int>(WholeNumber("--variations", count_text, 1, MaxVariations));
    if (prefix.empty() || prefix.size() > 5 || prefix.find_first_of("/\\. ") != std::string::npos)
        throw UsageError("the prefix is one to five characters, so that names stay 8.3");
    const std::string text = ReadScore(seed_path);
    std::vector<Score> songs;
    try {
        songs = MakeVariations(ParseScore(text, ScoreSource(seed_path)), count);
    } catch (const ScoreError& error) {
        throw ScoreFault{error.what()};
    }
    for (std::size_t i = 0; i < songs.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
        WriteSong(std::filesystem::path(directory) / (prefix + number + ".CMF"),
                  EncodeCmf(songs[i]));
    }
    return ExitSuccess;
}

int Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    ArgumentReader reader(arguments);
    bool help = false, version = false, patches = false;
    std::optional<std::string> variations, prefix;
    std::vector<std::string> operands;
    while (!reader.AtEnd()) {
        if (reader.Flag(HelpNames))
            help = true;
        else if (reader.Flag(VersionNames))
            version = true;
        else if (reader.Flag({"--patches"}))
            patches = true;
        else if (auto count = reader.Option({"--variations"}))
            variations = *count;
        else if (auto name = reader.Option({"--prefix"}))
            prefix = *name;
        else
            operands.push_back(reader.Operand());
    }
    if (help) return PrintAnswer(ProgramName, Usage, out, err);
    if (version) return PrintAnswer(ProgramName, VersionText(ProgramName), out, err);
    if (patches) return PrintPatches(out, err);
    if (variations) {
        if (operands.size() != 2) throw UsageError("--variations wants COUNT SEED DIRECTORY");
        return ComposeVariations(*variations, operands[0], operands[1], prefix.value_or("TUNE"));
    }
    if (prefix) throw UsageError("--prefix goes with --variations");
    if (operands.size() != 2) throw UsageError("a score and an output, no more and no fewer");
    return Compose(operands[0], operands[1]);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return RunTool(ProgramName, ShortUsage, stderr,
                       [&] { return Run(arguments, stdout, stderr); });
    } catch (const ScoreFault& fault) {
        std::fprintf(stderr, "%s\n", fault.line.c_str());
    } catch (const std::bad_alloc&) {
        std::fputs("cmfcompose: out of memory\n", stderr);
    }
    return ExitFailure;
}
