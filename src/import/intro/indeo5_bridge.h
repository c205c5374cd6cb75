#pragma once

// The bridge between the intro player and an Indeo Video 5 frame decoder: checks the decoder's
// picture and converts its planes to RGBA (BT.601 limited range, integer arithmetic).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kavel {

constexpr uint32_t kIndeo5MaxDimension = 2048;
// Text of the bridge's failures, NUL included, as the intro player hands it over.
constexpr size_t kIndeo5MessageBytes = 512;

enum class Indeo5ChromaLayout : uint8_t {
    Other,
    Quarter, // one chroma sample for every 4 x 4 pixels
    Half,    // one chroma sample for every 2 x 2 pixels
};

// What a decoder gives for one frame. The spans stay valid until the decoder's next call on
// the same thread.
struct Indeo5Picture {
    bool hasSize = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool complete = false;
    std::span<const uint32_t> frontiers; // rows where decoding stopped; empty when all decoded
    Indeo5ChromaLayout layout = Indeo5ChromaLayout::Other;
    std::span<const uint8_t> luma;  // Y: width x height
    std::span<const uint8_t> red;   // V (Cr): cw x ch
    std::span<const uint8_t> blue;  // U (Cb): cw x ch
};

// Decodes one frame on its own. Returns false with the decoder's error text in `error` for an
// error result; may throw on a failure of its own (allocation, for example).
using Indeo5Decoder = bool (*)(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                               Indeo5Picture& picture, std::string& error);

// The bridge with the decoder given. `frame` may be null only when `frameSize` is 0. Never throws; on failure writes a NUL-terminated message
// into `message` (when it is present and at least one byte long) and returns false.
bool decodeIndeo5FrameRgbaWith(Indeo5Decoder decoder, const uint8_t* frame, size_t frameSize, uint32_t width,
                               uint32_t height, uint8_t* rgba, size_t rgbaSize, char* message,
                               size_t messageSize) noexcept;

// Converts packed planes to RGBA, one chroma sample per `factor` x `factor` pixels (2 or 4).
// The planes must hold width x height and ceil(width / factor) x ceil(height / factor) bytes.
void convertIndeo5Planes(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t width,
                         uint32_t height, uint32_t factor, uint8_t* rgba) noexcept;

// The bridge over the system's Indeo Video 5 decoder.
bool decode_indeo5_frame_rgba(const uint8_t* frame, size_t frameSize, uint32_t width, uint32_t height,
                              uint8_t* rgba, size_t rgbaSize, char* message, size_t messageSize) noexcept;

} // namespace kavel
