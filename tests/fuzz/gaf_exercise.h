/*
 * Decodes the same bytes once per mode and aborts when a result breaks a rule that callers of the
 * decoder or the cursor may rely on. exerciseGaf passes each successful decode to checkAnimation,
 * and the one in kGafModeHeadersOnly also to playSequence, with the first 64 input bytes at most
 * as its timings. A failed decode is simply skipped. The returned count comes from the last mode
 * that succeeded.
 */
#pragma once

// What the GAF and font fuzz targets do with a decoded animation: every mode, every picture
// converted, and a playback cursor run over every sequence for a bounded number of steps.

#include "content/gaf.h"
#include "content/gaf_playback.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace kavel::fuzzing {

inline void checkAnimation(const GafAnimation& animation) {
    for (const GafSequence& sequence : animation.sequences) {
        for (const GafSubframe& step : sequence.steps) {
            if (step.image != kGafNoImage && step.image >= animation.images.size()) {
                std::abort();
            }
        }
    }
    std::vector<uint8_t> rgba;
    for (const GafImage& image : animation.images) {
        const bool converted = convertGafImageToRgba(image, rgba);
        // Conversion must succeed exactly when the image has pixels. The cast makes the whole
        // product a size_t, so it is not cut to 32 bits; a 3 by 3 picture needs 36 bytes.
        if (converted != !image.pixels.empty() ||
            (converted && rgba.size() != static_cast<size_t>(image.width) * image.height * 4)) {
            std::abort();
        }
    }
}

inline void playSequence(const GafSequence& sequence, std::span<const uint8_t> input) {
    const uint32_t count = static_cast<uint32_t>(sequence.steps.size());
    size_t calls = 0;
    const GafFrameCallback callback = [&](const GafSubframe&) { ++calls; };
    AnimationCursorState cursor;
    startAnimationCursor(cursor, sequence, callback);
    for (int i = 0; i < 24; ++i) {
        // An input byte gives 0 to 892.5 in steps of 3.5; once the input runs out, each advance is
        // 14.0.
        const double elapsed = i < static_cast<int>(input.size()) ? input[static_cast<size_t>(i)] * 3.5 : 14.0;
        advanceAnimationCursor(cursor, sequence, elapsed, (i & 7) == 7, callback);
        // The cursor's number counts steps from 1, and 0 is allowed only once the cursor is
        // finished. For a sequence without steps, that leaves finished at 0 as the one valid
        // state.
        if (cursor.number > count || ((cursor.flags & kCursorFinished) == 0 && cursor.number == 0)) {
            std::abort();
        }
        if ((animationCursorSubframe(cursor, sequence) != nullptr) != (cursor.number != 0)) {
            std::abort();
        }
    }
    startAnimationCursorFromSecond(cursor, sequence);
    startAnimationCursorFromThird(cursor, sequence, callback);
    finishAnimationCursor(cursor, sequence);
    if (!isAnimationCursorAtEnd(cursor, sequence)) {
        std::abort();
    }
    AnimationCursorState saved;
    // Fills the saved state from raw input, 4 bytes each for number and flags and 8 for timeLeft,
    // so restoring meets values no real cursor need have held. Only a state it accepts is
    // advanced.
    if (input.size() >= 16) {
        std::memcpy(&saved.number, input.data(), 4);
        std::memcpy(&saved.flags, input.data() + 4, 4);
        std::memcpy(&saved.timeLeft, input.data() + 8, 8);
    }
    AnimationCursorState restored;
    if (restoreAnimationCursor(restored, sequence, saved)) {
        advanceAnimationCursor(restored, sequence, 14.0, false, callback);
    }
}

// Decodes in every mode; returns the image count of a successful decode, or 0.
inline uint32_t exerciseGaf(std::span<const uint8_t> bytes) {
    uint32_t imageCount = 0;
    // Walks the modes as integers, so they must stay consecutive, with kGafModeAll first and
    // kGafModeSelectedSequences last.
    for (int mode = kGafModeAll; mode <= kGafModeSelectedSequences; ++mode) {
        GafAnimation animation;
        // Returns one flag per sequence and sets those at even indexes: of five sequences, 0, 2
        // and 4 are chosen.
        const GafSequenceSelector everyOther = [](const GafAnimation& a) {
            std::vector<bool> chosen(a.sequences.size());
            for (size_t i = 0; i < chosen.size(); i += 2) {
                chosen[i] = true;
            }
            return chosen;
        };
        if (!decodeGaf(bytes, animation, mode, everyOther)) {
            continue;
        }
        imageCount = static_cast<uint32_t>(animation.images.size());
        checkAnimation(animation);
        if (mode == kGafModeHeadersOnly) {
            // Bounded: at most 100,000 sequences of 24 advances each.
            for (const GafSequence& sequence : animation.sequences) {
                playSequence(sequence, bytes.first(std::min<size_t>(bytes.size(), 64)));
            }
        }
    }
    return imageCount;
}

} // namespace kavel::fuzzing
