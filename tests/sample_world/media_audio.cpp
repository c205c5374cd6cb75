/*
 * Synthesises the sound files of the sample world from lists of notes, without any recorded input.
 * Fixed recipes give the effects, a hash of the name shapes each voice, and a seeded number
 * sequence composes the music, so the notes are the same on each run. The lists are rendered to
 * PCM and stored in the world as WAV files, while the panel samples are handed back as PCM.
 * Effects and voices share one running counter that picks their sample format, so their order
 * decides which format a file gets.
 */
#include "sample_world/media_parts.h"
#include "sample_world/media_sound.h"

#include "writers/wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

namespace {

// Samples per second, channel count and bits per sample, in the order the table below fills them.
struct Format {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};

// The original data mixes rates, channel counts and depths; so does the sample world.
constexpr std::array<Format, 8> kFormats = {{
    {22050, 1, 8},
    {11025, 1, 8},
    {22050, 1, 16},
    {44100, 2, 16},
    {11025, 2, 16},
    {48000, 1, 16},
    {44100, 1, 8},
    {22050, 2, 8},
}};

// 32-bit FNV-1a. The cast to an unsigned byte keeps the result the same whether char is signed or
// not, and the product wraps by design.
uint32_t nameHash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

// The length in seconds is given separately from the notes, so a sound can end in silence:
// weapon-empty.wav lasts 0.1 s but its note only 0.04 s.
struct SoundRecipe {
    const char* name;
    double seconds;
    std::vector<Note> notes;
};

// The position in this list also selects the sample format in addSoundMedia. Inserting or removing
// a sound shifts the format of those after it, including the voices.
std::vector<SoundRecipe> commonSounds() {
    std::vector<SoundRecipe> sounds;
    sounds.push_back({"pickup-heavy.wav",
                      0.4,
                      {{0.0, 0.12, 196, 0, Wave::Square, 0.5},
                       {0.1, 0.12, 247, 0, Wave::Square, 0.5},
                       {0.2, 0.2, 294, 0, Wave::Square, 0.5, 0.005, 0.1}}});
    sounds.push_back({"weapon-switch.wav",
                      0.2,
                      {{0.0, 0.06, 900, 600, Wave::Square, 0.4}, {0.08, 0.1, 500, 300, Wave::Noise, 0.3}}});
    sounds.push_back({"kv-motor.wav", 0.6, {{0.0, 0.6, 55, 0, Wave::Saw, 0.6, 0.02, 0.02, 0.0, 18, 0.08}}});
    sounds.push_back({"start-engine.wav",
                      0.6,
                      {{0.0, 0.6, 30, 70, Wave::Saw, 0.6, 0.05, 0.1}, {0.0, 0.3, 400, 100, Wave::Noise, 0.2}}});
    sounds.push_back({"aaaa.wav", 0.5, {{0.0, 0.5, 520, 180, Wave::Saw, 0.5, 0.01, 0.15, 0.0, 7, 0.04}}});
    sounds.push_back(
        {"shield-alarm.wav", 0.4, {{0.0, 0.15, 880, 0, Wave::Square, 0.45}, {0.2, 0.15, 660, 0, Wave::Square, 0.45}}});
    sounds.push_back({"money.wav",
                      0.3,
                      {{0.0, 0.08, 1319, 0, Wave::Sine, 0.5}, {0.07, 0.2, 1760, 0, Wave::Sine, 0.5, 0.002, 0.15}}});
    sounds.push_back({"select.wav", 0.2, {{0.0, 0.2, 660, 990, Wave::Triangle, 0.6, 0.002, 0.12}}});
    sounds.push_back({"bip.wav", 0.2, {{0.0, 0.05, 1200, 0, Wave::Square, 0.3, 0.001, 0.02}}});
    // The three themes of the native music: short loops.
    {
        SoundRecipe techno{"techno.wav", 0.6, {}};
        // Four beats of 0.15 s fill the 0.6 s exactly, so the next round starts on the beat. The
        // noise tick falls halfway between beats.
        for (int beat = 0; beat < 4; ++beat) {
            techno.notes.push_back({beat * 0.15, 0.1, 110, 45, Wave::Sine, 0.7, 0.001, 0.05});
            techno.notes.push_back({beat * 0.15 + 0.075, 0.03, 8000, 0, Wave::Noise, 0.15, 0.001, 0.02});
        }
        sounds.push_back(techno);
    }
    sounds.push_back({"darken.wav",
                      0.6,
                      {{0.0, 0.6, 73, 0, Wave::Saw, 0.35, 0.1, 0.2, -0.3},
                       {0.0, 0.6, 87, 0, Wave::Saw, 0.3, 0.1, 0.2, 0.3},
                       {0.0, 0.6, 110, 0, Wave::Triangle, 0.3, 0.2, 0.2}}});
    {
        SoundRecipe hardcore{"hardcore.wav", 0.6, {}};
        // Six beats of 0.1 s fill the same 0.6 s, again so that the loop closes on a beat.
        for (int beat = 0; beat < 6; ++beat) {
            hardcore.notes.push_back({beat * 0.1, 0.07, 150, 40, Wave::Square, 0.6, 0.001, 0.03});
        }
        hardcore.notes.push_back({0.0, 0.6, 220, 0, Wave::Saw, 0.2, 0.01, 0.1, 0.0, 9, 0.03});
        sounds.push_back(hardcore);
    }
    sounds.push_back({"electric.wav",
                      0.3,
                      {{0.0, 0.3, 3000, 800, Wave::Noise, 0.35, 0.001, 0.1}, {0.0, 0.3, 120, 0, Wave::Square, 0.2}}});
    sounds.push_back({"fade.wav", 0.6, {{0.0, 0.6, 1200, 150, Wave::Sine, 0.5, 0.05, 0.3}}});
    // Weapon sounds, named by the weapon classes of the levels.
    sounds.push_back({"cannon-fire.wav",
                      0.3,
                      {{0.0, 0.25, 2500, 300, Wave::Noise, 0.6, 0.001, 0.2}, {0.0, 0.2, 90, 40, Wave::Sine, 0.7}}});
    sounds.push_back({"laser-fire.wav", 0.2, {{0.0, 0.2, 1800, 300, Wave::Square, 0.45, 0.001, 0.08}}});
    sounds.push_back({"flame-start.wav", 0.2, {{0.0, 0.2, 400, 1500, Wave::Noise, 0.4, 0.05, 0.02}}});
    sounds.push_back({"flame-loop.wav", 0.4, {{0.0, 0.4, 1500, 0, Wave::Noise, 0.4, 0.0, 0.0, 0.0, 6, 0.2}}});
    sounds.push_back({"flame-end.wav", 0.3, {{0.0, 0.3, 1500, 200, Wave::Noise, 0.4, 0.0, 0.25}}});
    sounds.push_back({"weapon-empty.wav", 0.1, {{0.0, 0.04, 3000, 0, Wave::Square, 0.4, 0.001, 0.02}}});
    return sounds;
}

// A voice is a short sung phrase: one syllable per word of its name, pitch and rhythm from the
// name, so that every voice sounds different; French voices are lower and brighter.
PcmData voice(std::string_view name, bool french, const Format& format) {
    // The name must have both the prefix and the ending, six characters together.
    // "V-GAME-OVER.WAV" leaves "GAME-OVER", whose single dash makes two syllables.
    std::string_view words = name.substr(2, name.size() - 6); // without "V-" and ".WAV"
    int syllables = 1;
    for (char c : words) {
        syllables += c == '-' ? 1 : 0;
    }
    const uint32_t hash = nameHash(words);
    // The hash picks one of twelve neighbouring note numbers, 52 to 63. The factor 0.84 lowers a
    // French voice by about three semitones.
    const double base = noteFrequency(52 + static_cast<int>(hash % 12)) * (french ? 0.84 : 1.0);
    // One of five lengths from 0.09 to 0.15 s. The hash is taken without the language, so both
    // versions of a voice share rhythm and melody.
    const double syllable = 0.09 + (hash >> 4) % 5 * 0.015;
    std::vector<Note> notes;
    double at = 0.02;
    // The time limit keeps long names inside the clip and also keeps the shift below well under 32
    // bits.
    for (int s = 0; s < syllables && at < 0.5; ++s) {
        // Each syllable reads the hash three bits further up and moves -3 to 3 semitones from the
        // base note.
        const int step = static_cast<int>((hash >> (8 + 3 * s)) % 7) - 3;
        const double f = base * std::pow(2.0, step / 12.0);
        notes.push_back({at, syllable, f, f * 0.9, french ? Wave::Saw : Wave::Pulse, 0.45, 0.01, 0.04, 0.0, 6, 0.02});
        // A quieter sine at three times the pitch adds a overtone to the syllable.
        notes.push_back({at, syllable, f * 3.0, f * 2.7, Wave::Sine, 0.15, 0.01, 0.04});
        at += syllable + 0.03;
    }
    // One syllable of 0.09 s ends at 0.19 and is lengthened to 0.2; two of 0.15 s give 0.43.
    const double seconds = std::min(0.6, std::max(0.2, at + 0.05));
    return renderNotes(notes, seconds, format.rate, format.channels, format.bits);
}

// The array size must match the number of names: a missing entry would be a null pointer that
// voice and the path building cannot use. Names need the form that voice strips.
constexpr std::array<const char*, 48> kVoices = {
    "V-CODE.WAV",       "V-KEY.WAV",      "V-BONUS.WAV",       "V-MALUS.WAV",      "V-GAME-OVER.WAV",
    "V-GAME-SAVED.WAV", "V-HELP.WAV",     "V-HIGH-SPEED.WAV",  "V-LOW-SPEED.WAV",  "V-PAUSE.WAV",
    "V-MENU.WAV",       "V-MAP.WAV",      "V-INVENTORY.WAV",   "V-NEED-CASH.WAV",  "V-NEED-CODE.WAV",
    "V-NEED-KEY.WAV",   "V-LOCKED.WAV",   "V-GUN.WAV",         "V-FLAME.WAV",      "V-GRENADE.WAV",
    "V-HOMING.WAV",     "V-LAZER.WAV",    "V-MINE.WAV",        "V-PULSAR.WAV",     "V-ROCKETS.WAV",
    "V-SAW.WAV",        "V-YEEPEE.WAV",   "V-SHIELD-LOW.WAV",  "V-WARNING.WAV",    "V-WATCH-OUT.WAV",
    "V-TAKE-CARE.WAV",  "V-LAUGH-1.WAV",  "V-YEAH.WAV",        "V-HEY.WAV",        "V-YO.WAV",
    "V-GIVE-ME.WAV",    "V-THE-BEST.WAV", "V-WANT-MORE.WAV",   "V-WELL-DONE.WAV",  "V-COME-ON.WAV",
    "V-ARIBA.WAV",      "V-WAKE-UP.WAV",  "V-WAITING-FOR.WAV", "V-WHAT-DOING.WAV", "V-FORGET-MISSION.WAV",
    "V-OOH.WAV",        "V-LOOSER.WAV",   "V-SAD-MAN.WAV",
};

// A short tune for each CD track: a melody over a bass line and a ticking hat, 3 seconds.
PcmData musicTrack(int track) {
    // Semitone steps of a major pentatonic scale; the melody moves only on these, which keeps it
    // in tune with the bass root.
    static constexpr std::array<int, 5> kPentatonic = {0, 2, 4, 7, 9};
    static constexpr std::array<int, 7> kRoots = {45, 50, 43, 48, 41, 47, 52};
    static constexpr std::array<Wave, 7> kLeads = {Wave::Square, Wave::Triangle, Wave::Saw,     Wave::Pulse,
                                                   Wave::Square, Wave::Sine,     Wave::Triangle};
    // The track must be 0 to 6, as it indexes both seven-entry tables unchecked.
    const int root = kRoots[static_cast<size_t>(track)];
    // Track 0 runs at 112 beats a minute, about 0.268 s per step and 12 steps in all; track 6 at
    // 166, about 0.181 s and 17 steps.
    const double beat = 60.0 / (112.0 + track * 9.0) / 2.0; // eighth notes
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(track + 1);
    std::vector<Note> notes;
    int degree = 2;
    for (int i = 0; i * beat < 3.0; ++i) {
        // A linear congruential generator with wrapping 32-bit arithmetic. The higher bits are
        // used below because the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        // A random walk of at most two scale steps at a time, held within two octaves.
        degree = std::clamp(degree + static_cast<int>((state >> 24) % 5) - 2, 0, 9);
        // Degree 7 is scale step 2 (4 semitones) one octave up, so on track 0 the pitch is 45 + 12
        // + 4 + 12 = 73.
        const int pitch = root + 12 + kPentatonic[static_cast<size_t>(degree % 5)] + 12 * (degree / 5);
        // About one step in five is a rest. The walk has moved on anyway, so the melody may leap
        // after it.
        if ((state >> 20) % 5 != 0) {
            notes.push_back({i * beat, beat * 0.9, noteFrequency(pitch), 0, kLeads[static_cast<size_t>(track)], 0.22,
                             0.005, beat * 0.4, (i % 2 == 0) ? -0.3 : 0.3});
        }
        if (i % 2 == 0) {
            // The bass plays on every second step and rises a fifth for steps 8 to 15: on track 0
            // from note 33 to 40.
            const int bass = root - 12 + ((i / 8) % 2 == 1 ? 7 : 0);
            notes.push_back({i * beat, beat * 1.8, noteFrequency(bass), 0, Wave::Triangle, 0.4, 0.005, beat});
        }
        notes.push_back({i * beat, 0.03, 6000, 0, Wave::Noise, i % 2 == 0 ? 0.08 : 0.04, 0.001, 0.02, 0.5});
        // A falling thump on steps 4 and 12, the middle of each group of eight.
        if (i % 8 == 4) {
            notes.push_back({i * beat, 0.12, 180, 60, Wave::Sine, 0.5, 0.001, 0.08});
        }
    }
    return renderNotes(notes, 3.0, 44100, 2, 16);
}

} // namespace

// The samples come back without names, so their order (alarm, blip, click) is what tells them
// apart.
std::vector<PcmData> panelSamples() {
    std::vector<PcmData> samples;
    const std::vector<Note> alarm = {{0.0, 0.1, 1320, 0, Wave::Square, 0.4}, {0.12, 0.1, 990, 0, Wave::Square, 0.4}};
    samples.push_back(renderNotes(alarm, 0.25, 22050, 1, 16));
    const std::vector<Note> blip = {{0.0, 0.06, 2000, 1500, Wave::Sine, 0.5}};
    samples.push_back(renderNotes(blip, 0.08, 11025, 1, 8));
    const std::vector<Note> click = {{0.0, 0.02, 4000, 0, Wave::Noise, 0.4, 0.001, 0.01}};
    samples.push_back(renderNotes(click, 0.03, 22050, 1, 8));
    return samples;
}

void addSoundMedia(SampleWorld& world) {
    size_t formatIndex = 0;
    // The counter runs on from the 20 common sounds through both languages. As 48 voices are a
    // multiple of the 8 formats, the English and French versions of a voice get the same format.
    auto nextFormat = [&formatIndex]() { return kFormats[formatIndex++ % kFormats.size()]; };
    for (const SoundRecipe& sound : commonSounds()) {
        const Format format = nextFormat();
        world.add(std::string("COMMON/DATA/SOUND/") + sound.name,
                  writeWav(renderNotes(sound.notes, sound.seconds, format.rate, format.channels, format.bits)));
    }
    // The story voices: a rising chord, one per language.
    for (int french = 0; french < 2; ++french) {
        // The other two notes are a major third (1.26) and a fifth (1.5) above the root; the
        // French chord starts two semitones lower.
        const double root = noteFrequency(french == 1 ? 55 : 57);
        const std::vector<Note> chord = {{0.0, 0.6, root, 0, Wave::Triangle, 0.3, 0.1, 0.2, -0.4},
                                         {0.1, 0.5, root * 1.26, 0, Wave::Triangle, 0.3, 0.1, 0.2, 0.0},
                                         {0.2, 0.4, root * 1.5, 0, Wave::Triangle, 0.3, 0.1, 0.2, 0.4}};
        world.add(french == 1 ? "COMMON/DATA/SOUND/V-INTRO-FR.WAV" : "COMMON/DATA/SOUND/V-INTRO-UK.WAV",
                  writeWav(renderNotes(chord, 0.6, 22050, 2, 16)));
    }
    for (int french = 0; french < 2; ++french) {
        const std::string folder = french == 1 ? "COMMON/DATA/SOUND/FRENCH/" : "COMMON/DATA/SOUND/ENGLISH/";
        for (const char* name : kVoices) {
            world.add(folder + name, writeWav(voice(name, french == 1, nextFormat())));
        }
    }
    for (int track = 0; track < 7; ++track) {
        char name[32];
        // File numbers start at 2, so tracks 0 to 6 become track02.wav to track08.wav.
        std::snprintf(name, sizeof name, "music/track%02d.wav", track + 2);
        world.add(name, writeWav(musicTrack(track)));
    }
}

} // namespace kavel
