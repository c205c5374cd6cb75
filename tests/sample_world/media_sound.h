#pragma once

// A tiny tone synthesizer for the sample world's sounds, voices and music: notes with a
// waveform, a pitch glide, an envelope and a pan, mixed and stored as PCM.

#include "content/pcm.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

enum class Wave { Sine, Square, Saw, Triangle, Noise, Pulse };

struct Note {
    double start = 0.0;  // seconds
    double length = 0.1; // seconds
    double frequency = 440.0;
    double endFrequency = 0.0; // glides to it when above 0
    Wave wave = Wave::Sine;
    double volume = 0.5;
    double attack = 0.005; // seconds
    double release = 0.05; // seconds
    double pan = 0.0;      // -1 left .. 1 right
    double vibratoHz = 0.0;
    double vibratoDepth = 0.0; // fraction of the frequency
};

// Mixes the notes over `seconds` and stores them at the given format (8-bit unsigned or 16-bit
// signed, mono takes the mean of both sides). The result is the same on every run.
PcmData renderNotes(std::span<const Note> notes, double seconds, uint32_t sampleRate, uint16_t channels,
                    uint16_t bitsPerSample);

// Equal-tempered frequency of a MIDI note number (69 = 440 Hz).
double noteFrequency(int midiNote);

} // namespace kavel
