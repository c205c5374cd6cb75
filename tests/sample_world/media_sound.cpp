/*
 * Sound is made in two passes: the notes are summed into a left and a right buffer of doubles,
 * then both are clamped and packed into PCM bytes. Overlapping notes add up unclipped until the
 * packing. One noise state starts from a constant and runs through all notes in turn, so
 * reordering noise notes changes the bytes.
 */
#include "sample_world/media_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavel {

namespace {

double waveValue(Wave wave, double phase, uint32_t& noise) {
    // Phase counts cycles, not radians; taking off the floor leaves 0 up to 1, so 2.25 and 0.25
    // give the same value.
    const double p = phase - std::floor(phase);
    switch (wave) {
    case Wave::Sine:
        return std::sin(2.0 * std::numbers::pi * p);
    case Wave::Square:
        return p < 0.5 ? 0.6 : -0.6;
    case Wave::Pulse:
        return p < 0.2 ? 0.6 : -0.6;
    case Wave::Saw:
        return (2.0 * p - 1.0) * 0.7;
    case Wave::Triangle:
        return 1.0 - 4.0 * std::abs(p - 0.5);
    case Wave::Noise:
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the quotient runs from 0 to just under 2 and the result
        // from -1 to just under 1.
        return static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
    return 0.0;
}

} // namespace

double noteFrequency(int midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

PcmData renderNotes(std::span<const Note> notes, double seconds, uint32_t sampleRate, uint16_t channels,
                    uint16_t bitsPerSample) {
    const size_t frames = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);
    uint32_t noise = 0x2545F491u;
    for (const Note& note : notes) {
        const size_t first = static_cast<size_t>(std::max(0.0, note.start) * sampleRate);
        const size_t count = static_cast<size_t>(note.length * sampleRate);
        // Equal-power panning: the squares of both gains sum to the squared volume. Pan 0 gives
        // each side about 0.707 of it, pan 1 gives left 0 and right all.
        const double leftGain = note.volume * std::sqrt((1.0 - note.pan) / 2.0);
        const double rightGain = note.volume * std::sqrt((1.0 + note.pan) / 2.0);
        double phase = 0.0;
        for (size_t i = 0; i < count && first + i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double progress = static_cast<double>(i) / static_cast<double>(std::max<size_t>(count, 1));
            // The glide is even in pitch, not in hertz: from 440 to 880 it passes about 622
            // halfway.
            double frequency = note.endFrequency > 0.0
                                   ? note.frequency * std::pow(note.endFrequency / note.frequency, progress)
                                   : note.frequency;
            if (note.vibratoHz > 0.0) {
                frequency *= 1.0 + note.vibratoDepth * std::sin(2.0 * std::numbers::pi * note.vibratoHz * t);
            }
            // Phase is accumulated because the frequency can change per sample; multiplying it by
            // the time would make the wave jump.
            phase += frequency / sampleRate;
            const double remaining = note.length - t;
            double envelope = 1.0;
            if (note.attack > 0.0 && t < note.attack) {
                envelope = t / note.attack;
            }
            if (note.release > 0.0 && remaining < note.release) {
                envelope = std::min(envelope, remaining / note.release);
            }
            const double value = waveValue(note.wave, phase, noise) * envelope;
            left[first + i] += value * leftGain;
            right[first + i] += value * rightGain;
        }
    }
    PcmData pcm;
    pcm.sampleRate = sampleRate;
    pcm.channels = channels;
    pcm.bitsPerSample = bitsPerSample;
    pcm.bytes.reserve(frames * channels * (bitsPerSample / 8));
    auto store = [&](double value) {
        // Clamping keeps loud mixes from wrapping round: in 8 bits -1, 0 and 1 become 1, 128 and
        // 255.
        value = std::clamp(value, -1.0, 1.0);
        if (bitsPerSample == 8) {
            pcm.bytes.push_back(static_cast<uint8_t>(std::lround(value * 127.0) + 128));
        } else {
            const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
            pcm.bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) & 0xFF));
            pcm.bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
        }
    };
    for (size_t i = 0; i < frames; ++i) {
        if (channels == 1) {
            store((left[i] + right[i]) / 2.0);
        } else {
            store(left[i]);
            store(right[i]);
        }
    }
    return pcm;
}

} // namespace kavel
