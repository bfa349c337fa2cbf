// tools/compose/main.cpp: cmfcompose, the song-writing tool: a score file in, a CMF file out.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/compose/compose.h"
#include "tools/compose/variations.h"

namespace {

constexpr const char* Version = "cmfcompose 1.0.0";

constexpr const char* Usage = R"(Usage: cmfcompose SCORE OUTPUT.CMF
       cmfcompose --variations COUNT SEED DIRECTORY [--prefix NAME]
       cmfcompose --patches | --help | --version

Turns a plain-text score into a Creative Music File (CTMF 1.1) for OPL2 FM music.
--variations writes COUNT short songs NAME001.CMF, NAME002.CMF ... (NAME defaults to
TUNE) into DIRECTORY, each the SEED score in another key, tempo and instrumentation.
An error in a score is one line "SCORE:LINE:COLUMN: what is wrong", exit status 1.

A score, one statement a line; '#' at the start of a word begins a comment:

  title "Greensleeves"          composer "Traditional"        remarks "Any text"
  tempo 96                      quarter notes a minute, 20 to 400 (default 120)
  time 3/4                      optional: bar lines | are then checked
  noteoff real                  notes end with 8n note-offs (default zero: 9n kk 00)
  rhythm on                     OPL rhythm mode: channels 12 to 16 are the drums
                                kick, snare, tom, cymbal, hihat (one note at a time)
  patch NAME = 11 hex bytes     an own patch: 20h 40h 60h 80h E0h of the modulator
                                and carrier, interleaved, then C0h (see --patches)
  voice NAME channel=1..16 patch=PATCH [level=0..-40] [vel=1..127] [gate=1..100]
             [tune=-127..127]   level: dB softer than the patch; vel: velocity (default
                                100); gate: percent of each note that sounds (default 90);
                                tune: fine tuning in 1/128 semitone (controllers 68h/69h)
  NAME: music                   music for a voice, appended line after line
  phrase NAME: music            a named piece of music, used as @NAME
      music                     an indented line continues the music line above

Music, words separated by blanks:

  C4 F#3 Bb5 e4                 notes; C4 is middle C, '#' sharp, 'b' flat, octaves 0-9
  C4:8  C4:4.  C4:2+8           lengths: 1 2 4 8 16 32 64 (12 = eighth triplet, 6, 24 ...),
                                dots, ties with +; a note without one keeps the last
                                length of its voice or phrase (the first is a quarter)
  C4+E4+G4:2                    a chord
  r  r:2                        a rest
  ~:8                           ties on to the note or chord before
  |                             a bar line
  @theme  @theme^5  @theme*2    a phrase, moved by semitones (^-12 down an octave), repeated
  [ C4 D4 ]*3  [ ... ]^7        a group, repeated or moved
  level=-6 vel=80 gate=60 tune=8  changes for the rest of the voice
  patch=bell  mark=1            a program change; a marker (controller 66h)
  speed=3/2  speed=2  speed=1   notes play that many times faster from here (bars are
                                checked as written), for steps of accelerando

The chip has nine voices, six beside the drums in rhythm mode: a score that needs
more notes at once is refused at the note that would need one too many.
)";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "cmfcompose: %s\n", message.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::string& text, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = "cannot read " + path;
        return false;
    }
    return true;
}

// Writes beside the target and renames, so a failed run never leaves half a song.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               std::string& problem)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            problem = "cannot write " + partial.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        problem = "cannot write " + path.string() + ": " + error.message();
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

int PrintPatches()
{
    for (const BankPatch& patch : PatchBank()) {
        std::printf("%-9s", std::string(patch.name).c_str());
        for (const std::uint8_t byte : patch.registers)
            std::printf(" %02X", byte);
        std::printf("  %s\n", std::string(patch.sound).c_str());
    }
    return 0;
}

int Compose(const std::string& score_path, const std::string& output_path)
{
    std::string text, problem;
    if (!ReadFile(score_path, text, problem)) return Fail(problem);
    std::vector<std::uint8_t> song;
    try {
        song = ComposeCmf(text, score_path);
    } catch (const ScoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (!WriteFile(output_path, song, problem)) return Fail(problem);
    return 0;
}

int ComposeVariations(const std::vector<std::string>& arguments)
{
    std::string prefix = "TUNE";
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--prefix" && i + 1 < arguments.size()) {
            prefix = arguments[++i];
        } else {
            operands.push_back(arguments[i]);
        }
    }
    if (operands.size() != 3) return Fail("--variations wants COUNT SEED DIRECTORY (see --help)");
    char* end = nullptr;
    const long count = std::strtol(operands[0].c_str(), &end, 10);
    if (*end != '\0' || count < 1 || count > MaxVariations) {
        return Fail("the count of variations is a number from 1 to " +
                    std::to_string(MaxVariations));
    }
    if (prefix.empty() || prefix.size() > 5 || prefix.find_first_of("/\\. ") != std::string::npos) {
        return Fail("the prefix is one to five characters, so that names stay 8.3");
    }
    std::string text, problem;
    if (!ReadFile(operands[1], text, problem)) return Fail(problem);
    std::vector<Score> songs;
    try {
        songs = MakeVariations(ParseScore(text, operands[1]), static_cast<int>(count));
    } catch (const ScoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const std::filesystem::path directory = operands[2];
    for (std::size_t i = 0; i < songs.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
        if (!WriteFile(directory / (prefix + number + ".CMF"), EncodeCmf(songs[i]), problem)) {
            return Fail(problem);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::puts(Version);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--patches") return PrintPatches();
    if (!arguments.empty() && arguments[0] == "--variations") {
        return ComposeVariations({arguments.begin() + 1, arguments.end()});
    }
    if (arguments.size() != 2 || arguments[0].starts_with("--")) {
        return Fail("usage: cmfcompose SCORE OUTPUT.CMF (see --help)");
    }
    return Compose(arguments[0], arguments[1]);
}
