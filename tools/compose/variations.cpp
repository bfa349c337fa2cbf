// tools/compose/variations.cpp: keys, tempi, instruments and textures for each variation.
#include "tools/compose/variations.h"

#include <algorithm>
#include <set>
#include <string>

#include "tools/compose/patch_bank.h"

namespace {

// Steps through the cycle of keys, tempi and textures at different rates, so that neighbours in
// the collection differ in more than one way.
constexpr int KeyMoves[] = {0, 5, -3, 2, 7, -5, 3};
constexpr int TempoPercents[] = {100, 115, 90, 130, 108};
enum class Texture { Full, NoDrums, TuneUp };
constexpr Texture Textures[] = {Texture::Full, Texture::NoDrums, Texture::Full, Texture::TuneUp};

std::vector<const BankPatch*> MelodicPatches()
{
    std::vector<const BankPatch*> patches;
    for (const BankPatch& patch : PatchBank()) {
        if (patch.family == PatchFamily::Keys || patch.family == PatchFamily::Sustained) {
            patches.push_back(&patch);
        }
    }
    return patches;
}

std::uint8_t MoveKey(int key, int semitones)
{
    key += semitones;
    while (key > 127)
        key -= 12;
    while (key < 0)
        key += 12;
    return static_cast<std::uint8_t>(key);
}

std::string Signed(int value)
{
    return (value > 0 ? "+" : "") + std::to_string(value);
}

Score MakeVariation(const Score& seed, int number, const std::vector<const BankPatch*>& pool)
{
    const int index = number - 1;
    const int move = KeyMoves[index % std::size(KeyMoves)];
    const int percent = TempoPercents[(index / std::size(KeyMoves)) % std::size(TempoPercents)];
    const Texture texture = Textures[(index / 3) % std::size(Textures)];
    Score song = seed;
    song.rhythm_mode = seed.rhythm_mode && texture != Texture::NoDrums;
    song.tempo_bpm = std::clamp(seed.tempo_bpm * percent / 100, 20, 400);
    song.title = seed.title + " " + std::to_string(number);
    std::string played_by; // each instrument once, however often the voices change to it
    std::set<std::string> named;
    int melodic_voice = 0;
    song.voices.clear();
    for (const Voice& seed_voice : seed.voices) {
        const bool drum = IsDrumVoice(seed, seed_voice);
        if (drum && texture == Texture::NoDrums) continue;
        Voice voice = seed_voice;
        if (!drum) {
            const int octave = texture == Texture::TuneUp && melodic_voice == 0 ? 12 : 0;
            for (TimedNote& note : voice.notes)
                note.key = MoveKey(note.key, move + octave);
            for (ChannelEvent& event : voice.events) {
                if (event.kind != ChannelEvent::Kind::Program) continue;
                const BankPatch* entry = FindBankEntry(event.patch.name);
                if (entry == nullptr || entry->family == PatchFamily::Bass) continue;
                const std::size_t choice =
                    static_cast<std::size_t>(index + 5 * melodic_voice) % pool.size();
                event.patch = OplPatch{std::string(pool[choice]->name), pool[choice]->registers};
                if (named.insert(event.patch.name).second)
                    played_by += (played_by.empty() ? "" : ", ") + event.patch.name;
            }
            ++melodic_voice;
        }
        song.voices.push_back(std::move(voice));
    }
    song.remarks = "Variation " + std::to_string(number) + " on " + seed.title + ": " +
                   Signed(move) + " semitones, " + std::to_string(song.tempo_bpm) +
                   " beats a minute" + (played_by.empty() ? "" : ", " + played_by) +
                   (texture == Texture::NoDrums ? ", no drums" : "");
    return song;
}

} // namespace

std::vector<Score> MakeVariations(const Score& seed, int count)
{
    const std::vector<const BankPatch*> pool = MelodicPatches();
    std::vector<Score> songs;
    for (int number = 1; number <= count; ++number)
        songs.push_back(MakeVariation(seed, number, pool));
    return songs;
}
