// tools/player/creative_song.cpp: our sequencer for Creative Music Files.
#include "tools/player/creative_song.h"

#include <adplug/opl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Register offset of the first (modulator) operator of each channel; the carrier is 3 further.
constexpr std::uint8_t OperatorSlot[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int CarrierStep = 3;
constexpr std::size_t InstrumentBytes = 16;
constexpr std::uint8_t KeyOn = 0x20;
constexpr int RhythmRegister = 0xBD;
constexpr std::uint8_t RhythmEnable = 0x20;
constexpr std::uint8_t DrumBits = 0x1F; // the five drums' keys in the rhythm register
constexpr int PitchBendCentre = 8192;

// The drums of rhythm mode, on MIDI channels 12 to 16. Each takes its settings from the
// instrument's modulator half, except the bass drum, which uses both operators of channel 6.
// The loudness of the snare drum and the cymbal goes into their partner's slot (hi-hat,
// tom-tom), as the register logs of the shared test songs have it.
struct Drum {
    int opl_channel;
    int slot;       // the operator slot its settings go to
    int level_slot; // the slot whose level register (40h + slot) takes the velocity
    std::uint8_t bit;
    bool both_operators;
};
constexpr Drum Drums[5] = {
    {6, 0x10, 0x13, 0x10, true},  // bass drum
    {7, 0x14, 0x11, 0x08, false}, // snare drum
    {8, 0x12, 0x12, 0x04, false}, // tom-tom
    {8, 0x15, 0x12, 0x02, false}, // cymbal
    {7, 0x11, 0x11, 0x01, false}, // hi-hat
};

// What the chip is set to before the first event: waveform selection on, the drums' channels
// tuned. These bypass the register copy, which starts at zero, so that the first write of the
// rhythm register is built from zero and not from these values.
constexpr std::uint8_t ChipDefaults[][2] = {
    {0x01, 0x20}, {0x05, 0x00}, {0x08, 0x00}, {0xA8, 0x02}, {0xB8, 0x06},
    {0xA7, 0xFD}, {0xB7, 0x09}, {0xA6, 0xB0}, {0xB6, 0x09}, {0xBD, 0xC0},
};

constexpr std::uint8_t ZeroInstrument[InstrumentBytes] = {};

// A drum's attenuation for a velocity: none from 82 up, 33 steps (of 0.75 dB) at velocity 1.
int VelocityAttenuation(int velocity)
{
    return std::max(0, static_cast<int>(37.0 - std::sqrt(16.0 * velocity)));
}

struct Pitch {
    int block;
    int f_number;
};

// The octave block comes from the note alone (notes 12 to 35 share block 1); the frequency
// number carries the rest, bends and transposition included, for a 50 kHz reference clock.
Pitch NotePitch(int note, double semitones)
{
    int block = note / 12;
    if (block > 1) --block;
    block = std::min(block, 7);
    const double hz = 440.0 * std::pow(2.0, (note + semitones - 69.0) / 12.0);
    const double f_number = hz * std::pow(2.0, 20 - block) / 50000.0;
    return {block, std::clamp(static_cast<int>(f_number + 0.5), 0, 1023)};
}

// Most notes are played unbent and untransposed; their pitches are worked out once, by the same
// arithmetic, where each note of a song (and of the check that reads a song before it plays) took
// two powers of its own.
Pitch PlainNotePitch(int note)
{
    constexpr int MidiNotes = 128;
    static const auto table = [] {
        std::array<Pitch, MidiNotes> pitches{};
        for (int each = 0; each < MidiNotes; ++each)
            pitches[static_cast<std::size_t>(each)] = NotePitch(each, 0.0);
        return pitches;
    }();
    if (note < 0 || note >= MidiNotes) return NotePitch(note, 0.0);
    return table[static_cast<std::size_t>(note)];
}

} // namespace

CreativeSong::CreativeSong(const SongFile& song, Copl& opl)
    : song_(song), opl_(&opl), reader_(song.bytes, song.creative.music_offset)
{
    Rewind();
}

CreativeSong::CreativeSong(const SongFile& song)
    : song_(song), opl_(nullptr), reader_(song.bytes, song.creative.music_offset)
{
    Rewind();
}

void CreativeSong::Rewind()
{
    if (opl_) {
        opl_->init();
        for (const auto& [reg, value] : ChipDefaults)
            opl_->write(reg, value);
    }
    registers_.fill(0);
    reader_.Rewind();
    rhythm_mode_ = false;
    notes_started_ = 0;
    midi_.fill({});
    opl_channels_.fill({});
    drum_patches_.fill(-1);
    // The first event plays at once, whatever delta time stands before it.
    reader_.ReadDelay();
}

bool CreativeSong::Update()
{
    bool ended = false;
    for (;;) {
        const auto event = reader_.ReadEvent();
        const bool more = event && !event->EndOfTrack();
        std::optional<std::uint32_t> delay;
        if (more) {
            PlayEvent(*event);
            delay = reader_.ReadDelay();
        }
        if (delay) {
            delay_ticks_ = *delay;
        } else {
            // The song ends here, and goes on from its start: the events there sound within
            // this update. A song whose every delta time is zero ends after one pass.
            if (ended) break;
            ended = true;
            reader_.Rewind();
            delay_ticks_ = reader_.ReadDelay().value_or(0);
        }
        if (delay_ticks_ != 0) break;
    }
    return !ended;
}

double CreativeSong::RefreshHz() const
{
    return static_cast<double>(song_.creative.ticks_per_second) /
           std::max<std::uint32_t>(delay_ticks_, 1);
}

int CreativeSong::VoiceInstrument(int voice) const
{
    if (voice >= 0 && voice < 9) return opl_channels_[static_cast<std::size_t>(voice)].patch;
    if (voice >= 9 && voice < 14) return drum_patches_[static_cast<std::size_t>(voice - 9)];
    return -1;
}

bool CreativeSong::KeyHeld() const
{
    for (int index = 0; index < MelodicChannels(); ++index)
        if (registers_[0xB0 + index] & KeyOn) return true;
    return rhythm_mode_ && (registers_[RhythmRegister] & DrumBits) != 0;
}

void CreativeSong::PlayEvent(const MusicEvent& event)
{
    if (event.status >= 0xF0) return; // system and meta events do nothing on this chip
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80: EndNote(channel, event.first); break; // see NoteOnEvent
    case 0x90: NoteOnEvent(channel, event.first, event.second); break;
    case 0xB0: Controller(channel, event.first, event.second); break;
    case 0xC0: midi_[channel].patch = event.first; break;
    case 0xE0:
        midi_[channel].pitch_bend = (event.second << 7) | event.first;
        RetunePlayingNotes(channel);
        break;
    default: break; // key and channel pressure do nothing on this chip
    }
}

// A note-on for the note the channel started last, with no zero-velocity note-on since, ends
// that note; the channel's next zero-velocity note-on then starts the note it names. Songs
// that strike a repeated note before releasing it still sound it once. Note-off events (8n)
// leave this bookkeeping alone.
void CreativeSong::NoteOnEvent(int channel, int note, int velocity)
{
    MidiChannel& midi = midi_[channel];
    if (velocity != 0) {
        if (midi.last_note_on == note) {
            midi.swap_pending = true;
            midi.last_note_on = -1;
            EndNote(channel, note);
        } else {
            midi.last_note_on = note;
            StartNote(channel, note, velocity);
        }
    } else if (midi.swap_pending) {
        midi.swap_pending = false;
        midi.last_note_on = note;
        StartNote(channel, note, 127);
    } else {
        midi.last_note_on = -1;
        EndNote(channel, note);
    }
}

void CreativeSong::Controller(int channel, int controller, int value)
{
    switch (controller) {
    case 0x63: // vibrato and tremolo depth
        Write(RhythmRegister, (registers_[RhythmRegister] & 0x3F) | ((value & 3) << 6));
        break;
    case 0x67: // rhythm mode on or off
        rhythm_mode_ = value != 0;
        Write(RhythmRegister, rhythm_mode_ ? registers_[RhythmRegister] | RhythmEnable
                                           : registers_[RhythmRegister] & ~RhythmEnable);
        break;
    case 0x68: // transpose up, in 1/256 semitone
        midi_[channel].transpose = value;
        RetunePlayingNotes(channel);
        break;
    case 0x69: // transpose down
        midi_[channel].transpose = -value;
        RetunePlayingNotes(channel);
        break;
    default: break; // markers and controllers this chip has no use for
    }
}

void CreativeSong::StartNote(int channel, int note, int velocity)
{
    if (IsDrum(channel)) {
        StartDrum(channel, note, velocity);
        return;
    }
    const int patch = midi_[channel].patch;
    const int opl_channel = ChooseMelodicChannel(patch);
    OplChannel& voice = opl_channels_[opl_channel];
    if (voice.patch != patch) {
        WriteOperator(opl_channel, 0, OperatorSlot[opl_channel], patch);
        WriteOperator(opl_channel, 1, OperatorSlot[opl_channel] + CarrierStep, patch);
    }
    voice = {channel, note, patch, ++notes_started_};
    WritePitch(opl_channel, channel, note, true);
}

// A free channel that already holds the instrument (the highest such), else the lowest free
// one, else the one whose note began longest ago.
int CreativeSong::ChooseMelodicChannel(int patch) const
{
    int chosen = -1;
    for (int index = MelodicChannels() - 1; index >= 0; --index) {
        if (opl_channels_[index].started != 0) continue;
        chosen = index;
        if (opl_channels_[index].patch == patch) return index;
    }
    if (chosen >= 0) return chosen;
    chosen = 0;
    for (int index = 1; index < MelodicChannels(); ++index)
        if (opl_channels_[index].started < opl_channels_[chosen].started) chosen = index;
    return chosen;
}

void CreativeSong::StartDrum(int channel, int note, int velocity)
{
    const Drum& drum = Drums[channel - FirstDrumChannel];
    const int patch = midi_[channel].patch;
    WriteOperator(drum.opl_channel, 0, drum.slot, patch);
    if (drum.both_operators) WriteOperator(drum.opl_channel, 1, drum.slot + CarrierStep, patch);
    if (opl_) {
        const int level = 0x40 + drum.level_slot;
        Write(level, (registers_[level] & 0xC0) | VelocityAttenuation(velocity));
    }
    WritePitch(drum.opl_channel, channel, note, false);
    // A drum still sounding is struck again: its bit goes off and on.
    if (registers_[RhythmRegister] & drum.bit)
        Write(RhythmRegister, registers_[RhythmRegister] & ~drum.bit);
    Write(RhythmRegister, registers_[RhythmRegister] | drum.bit);
    opl_channels_[drum.opl_channel] = {channel, note, patch, ++notes_started_};
    drum_patches_[static_cast<std::size_t>(channel - FirstDrumChannel)] = patch;
}

void CreativeSong::EndNote(int channel, int note)
{
    if (IsDrum(channel)) {
        // The drum's channel is shared (snare and hi-hat, tom-tom and cymbal): it is ended by
        // the note that was struck last on that channel, by either of the pair.
        const Drum& drum = Drums[channel - FirstDrumChannel];
        OplChannel& voice = opl_channels_[drum.opl_channel];
        if (voice.note != note) return;
        Write(RhythmRegister, registers_[RhythmRegister] & ~drum.bit);
        voice.started = 0;
        return;
    }
    for (int index = 0; index < MelodicChannels(); ++index) {
        OplChannel& voice = opl_channels_[index];
        if (voice.started != 0 && voice.midi_channel == channel && voice.note == note) {
            Write(0xB0 + index, registers_[0xB0 + index] & ~KeyOn);
            voice.started = 0;
            return;
        }
    }
}

void CreativeSong::RetunePlayingNotes(int channel)
{
    if (IsDrum(channel)) {
        const Drum& drum = Drums[channel - FirstDrumChannel];
        const OplChannel& voice = opl_channels_[drum.opl_channel];
        if (voice.note >= 0) WritePitch(drum.opl_channel, channel, voice.note, false);
        return;
    }
    for (int index = 0; index < MelodicChannels(); ++index) {
        const OplChannel& voice = opl_channels_[index];
        if (voice.started != 0 && voice.midi_channel == channel)
            WritePitch(index, channel, voice.note, true);
    }
}

const std::uint8_t* CreativeSong::Instrument(int patch) const
{
    // A patch the file does not define is silent: its attack rate is zero.
    if (patch < 0 || patch >= song_.creative.instrument_count) return ZeroInstrument;
    return song_.bytes.data() + song_.creative.instrument_offset + patch * InstrumentBytes;
}

void CreativeSong::WriteOperator(int opl_channel, int source_operator, int slot, int patch)
{
    if (!opl_) return; // an instrument holds no key
    const std::uint8_t* instrument = Instrument(patch);
    Write(0x20 + slot, instrument[0 + source_operator]);
    Write(0x40 + slot, instrument[2 + source_operator]);
    Write(0x60 + slot, instrument[4 + source_operator]);
    Write(0x80 + slot, instrument[6 + source_operator]);
    Write(0xE0 + slot, instrument[8 + source_operator]);
    Write(0xC0 + opl_channel, instrument[10]);
}

void CreativeSong::WritePitch(int opl_channel, int midi_channel, int note, bool key_on)
{
    if (!opl_) {
        // The key bit alone: the block and the frequency number share its register, not its bit.
        registers_[0xB0 + opl_channel] = key_on ? KeyOn : 0;
        return;
    }
    const MidiChannel& midi = midi_[midi_channel];
    const double semitones = (midi.pitch_bend - PitchBendCentre) / 8192.0 + midi.transpose / 256.0;
    const Pitch pitch = semitones == 0.0 ? PlainNotePitch(note) : NotePitch(note, semitones);
    Write(0xA0 + opl_channel, pitch.f_number & 0xFF);
    Write(0xB0 + opl_channel, (key_on ? KeyOn : 0) | (pitch.block << 2) | (pitch.f_number >> 8));
}

void CreativeSong::Write(int reg, int value)
{
    registers_[reg] = static_cast<std::uint8_t>(value);
    if (opl_) opl_->write(reg, value & 0xFF);
}
