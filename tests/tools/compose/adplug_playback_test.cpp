// tests/tools/compose/adplug_playback_test.cpp: composed songs and the demo scores as
// libadplug's CMF player hears them: they load, last as long as their scores, and every patch
// of the bank sounds the way it is described.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/tools/compose/adplug_song.h"
#include "tests/tools/compose/cmf_reader.h"
#include "tests/tools/compose/source_tree.h"
#include "tools/compose/compose.h"

namespace {

// libadplug 2.3.3 misreads real note-off events (8n kk vv): it plays such songs far too long.
// A song is checked with its note-offs as zero-velocity note-ons, which time the same.
std::vector<std::uint8_t> WithZeroVelocityNoteOffs(Score score)
{
    score.note_off = NoteOffStyle::ZeroVelocity;
    return EncodeCmf(score);
}

TEST(AdplugPlayback, ComposedSongsLoadAndLastAsWritten)
{
    const char* const scores[] = {
        "tempo 120\nvoice a channel=1 patch=flute\nvoice b channel=9 patch=bass\n"
        "a: C5:4 D5:8 E5 F5:2 | [ G5:16 F5 E5 D5 ]*4 C5:1\nb: C2:1 G2:1 C2:1\n",
        "tempo 97\nvoice a channel=1 patch=organ\na: C4+E4+G4:12 D4 E4 F4:4. r:8 G4:2.\n",
        "tempo 200\nrhythm on\nvoice k channel=12 patch=kick\nvoice h channel=16 patch=hihat\n"
        "voice m channel=2 patch=piano\nk: [ C2:4 r ]*8\nh: [ A4:8 ]*16\nm: C4:1 E4:1 r:1\n",
    };
    for (const char* text : scores) {
        SCOPED_TRACE(text);
        const Score score = ParseScore(text, "score");
        const auto seconds = AdplugSeconds(EncodeCmf(score));
        ASSERT_TRUE(seconds.has_value()) << "libadplug does not load the song";
        EXPECT_NEAR(*seconds, score.Seconds(), score.Seconds() / 100);
    }
}

TEST(AdplugPlayback, DemoScoresPlayForOneToThreeMinutes)
{
    const std::filesystem::path scores = SourceTree() / "demo" / "scores";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scores)) {
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++count;
        const Score score = ParseScore(ReadWholeFile(entry.path()), entry.path().string());
        EXPECT_FALSE(score.title.empty());
        EXPECT_FALSE(score.composer.empty());
        EXPECT_FALSE(score.remarks.empty());
        EXPECT_GE(score.Seconds(), 60.0);
        EXPECT_LE(score.Seconds(), 180.0);
        const ReadCmf song = ReadCmfFile(EncodeCmf(score));
        EXPECT_NEAR(song.Seconds(), score.Seconds(), 1e-9);
        const auto seconds = AdplugSeconds(WithZeroVelocityNoteOffs(score));
        ASSERT_TRUE(seconds.has_value()) << "libadplug does not load the song";
        EXPECT_NEAR(*seconds, score.Seconds(), score.Seconds() / 100);
    }
    EXPECT_GE(count, 8);
}

// The level, in dB below the loudest 50 ms, of the 50 ms from `at_seconds`.
struct Envelope {
    std::vector<double> levels; // RMS per 50 ms
    double peak = 0;
    double At(double at_seconds) const
    {
        const auto window = static_cast<std::size_t>(at_seconds * 20);
        const double level = window < levels.size() ? levels[window] : 0;
        return level <= 0 ? -120 : 20 * std::log10(level / peak);
    }
};

Envelope EnvelopeOf(const std::vector<std::int16_t>& samples)
{
    Envelope envelope;
    constexpr std::size_t Window = SampleRate / 20;
    for (std::size_t at = 0; at + Window <= samples.size(); at += Window) {
        double sum = 0;
        for (std::size_t i = at; i < at + Window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        envelope.levels.push_back(std::sqrt(sum / Window));
        envelope.peak = std::max(envelope.peak, envelope.levels.back());
    }
    return envelope;
}

TEST(AdplugPlayback, EveryPatchSoundsAsDescribed)
{
    const char* drums[] = {"kick", "snare", "tom", "cymbal", "hihat"};
    for (const BankPatch& patch : PatchBank()) {
        SCOPED_TRACE(std::string(patch.name));
        // One note held for two seconds at 60 quarters a minute, then two seconds of silence.
        std::string score = "tempo 60\n";
        std::string voice = "channel=1", note = "C4";
        if (patch.family == PatchFamily::Drum) {
            const auto drum = std::find(std::begin(drums), std::end(drums), patch.name) - drums;
            score += "rhythm on\n";
            voice = "channel=" + std::to_string(12 + drum);
            note = drum == 0 ? "C2" : "C4";
        }
        score += "voice v " + voice + " patch=" + std::string(patch.name) +
                 " gate=100\nv: " + note + ":2 r:2\n";
        const Envelope envelope = EnvelopeOf(AdplugRender(ComposeCmf(score)));
        EXPECT_GT(envelope.peak, 500) << "the patch is all but silent";
        switch (patch.family) {
        case PatchFamily::Sustained:
        case PatchFamily::Bass:
            EXPECT_GT(envelope.At(1.5), -12) << "a held note should keep sounding";
            EXPECT_LT(envelope.At(2.6), -30) << "a released note should die away";
            break;
        case PatchFamily::Keys:
            EXPECT_LT(envelope.At(1.5), -6) << "a struck note should fade while held";
            EXPECT_GT(envelope.At(0.1), -15) << "a struck note should ring a moment";
            EXPECT_LT(envelope.At(2.6), -30) << "a released note should die away";
            break;
        case PatchFamily::Drum: EXPECT_LT(envelope.At(1.0), -20) << "a drum should be short"; break;
        }
    }
}

} // namespace
