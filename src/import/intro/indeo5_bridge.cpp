/*
 * Checks the caller's buffers, has a decoder fill an Indeo5Picture, turns away a picture that is
 * not whole or not of the requested size, and converts its planes to RGBA. The decoder is passed
 * in as a function; the plain entry point puts libavcodec's in that place. Failures end in
 * failWith, and rgba is written only after the last check. The planes are borrowed from the
 * decoder, so they are converted before it is called again on this thread.
 */
#include "import/intro/indeo5_bridge.h"

#include "import/intro/indeo5_libavcodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kavel {
namespace {

// Long enough for every message with a decoder text of a few hundred bytes; the caller's buffer
// cuts it again.
constexpr size_t kMessageScratch = 1024;

// Returns false in every case, so that callers can return its result directly. With a buffer of 8
// bytes a longer text keeps its first 7 and the NUL.
bool failWith(const char* text, char* message, size_t messageSize) noexcept {
    if (message != nullptr && messageSize >= 1) {
        const size_t length = std::min(std::strlen(text), messageSize - 1);
        std::memcpy(message, text, length);
        message[length] = '\0';
    }
    return false;
}

// Appends to a NUL-terminated text, cutting at its size.
void append(char* text, size_t size, const char* piece) noexcept {
    const size_t used = std::strlen(text);
    // One byte stays reserved for the NUL. The text must already end within size, or this unsigned
    // subtraction would wrap.
    const size_t room = size - 1 - used;
    const size_t length = std::min(std::strlen(piece), room);
    std::memcpy(text + used, piece, length);
    text[used + length] = '\0';
}

// "dimensions=320x240 complete=true frontiers=[]"; a size the decoder did not give is "none".
void describePicture(const Indeo5Picture& picture, char* text, size_t size) noexcept {
    text[0] = '\0';
    char number[32];
    append(text, size, "Incomplete/unsupported Indeo5 picture: dimensions=");
    if (picture.hasSize) {
        std::snprintf(number, sizeof number, "%ux%u", picture.width, picture.height);
        append(text, size, number);
    } else {
        append(text, size, "none");
    }
    append(text, size, picture.complete ? " complete=true" : " complete=false");
    append(text, size, " frontiers=[");
    for (size_t i = 0; i < picture.frontiers.size(); ++i) {
        if (i > 0) {
            append(text, size, ",");
        }
        std::snprintf(number, sizeof number, "%u", picture.frontiers[i]);
        append(text, size, number);
    }
    append(text, size, "]");
}

} // namespace

namespace {

// Clamping by table: the sums shifted by 8 lie within -277..534 for any Y, U and V.
constexpr int32_t kClampBias = 384;
// Entry 384 stands for the value 0, so the table covers -384 to 639. The lowest sum, -277, reads
// entry 107 and gives 0; the highest, 534, reads entry 918 and gives 255.
struct ClampTable {
    uint8_t values[1024];
    constexpr ClampTable() : values() {
        for (int32_t i = 0; i < 1024; ++i) {
            const int32_t v = i - kClampBias;
            values[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
};
constexpr ClampTable kClamp;

template <uint32_t Shift>
void convertRows(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t width, uint32_t height,
                 uint8_t* rgba) noexcept {
    constexpr uint32_t factor = 1u << Shift;
    // Rounded up: a width of 10 with Shift 2 gives (10 + 3) >> 2 = 3 samples per row.
    const size_t chromaWidth = (static_cast<size_t>(width) + factor - 1) >> Shift;
    const uint8_t* clamp = kClamp.values + kClampBias;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* yRow = luma + static_cast<size_t>(y) * width;
        const uint8_t* uRow = blue + (y >> Shift) * chromaWidth;
        const uint8_t* vRow = red + (y >> Shift) * chromaWidth;
        uint8_t* out = rgba + static_cast<size_t>(y) * width * 4;
        for (size_t x0 = 0; x0 < chromaWidth; ++x0) {
            // One chroma sample serves `factor` pixels of the row.
            const int32_t d = uRow[x0] - 128;
            const int32_t e = vRow[x0] - 128;
            // The factors are scaled by 256 and the added 128 is half of that, so the later shift
            // by 8 rounds to the nearest value. With neutral chroma, Y = 16 gives 128 >> 8 = 0 and
            // Y = 235 gives (298 * 219 + 128) >> 8 = 255.
            const int32_t rTerm = 409 * e + 128;
            const int32_t gTerm = -100 * d - 208 * e + 128;
            const int32_t bTerm = 516 * d + 128;
            const size_t first = x0 << Shift;
            // The last sample may serve fewer pixels: at width 10 and factor 4 it starts at pixel
            // 8 and serves 2. Without the limit it would write past the row.
            const size_t count = std::min<size_t>(factor, width - first);
            const uint8_t* yp = yRow + first;
            for (size_t i = 0; i < count; ++i) {
                const int32_t c = 298 * (yp[i] - 16);
                // The shifted sum may be negative; clamp points 384 entries into the table, so
                // such an index still lands inside it.
                out[0] = clamp[(c + rTerm) >> 8];
                out[1] = clamp[(c + gTerm) >> 8];
                out[2] = clamp[(c + bTerm) >> 8];
                out[3] = 255;
                out += 4;
            }
        }
    }
}

} // namespace

void convertIndeo5Planes(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t width,
                         uint32_t height, uint32_t factor, uint8_t* rgba) noexcept {
    // Any factor but 4 is handled as 2, so callers must settle the factor first.
    if (factor == 4) {
        convertRows<2>(luma, blue, red, width, height, rgba);
    } else {
        convertRows<1>(luma, blue, red, width, height, rgba);
    }
}

bool decodeIndeo5FrameRgbaWith(Indeo5Decoder decoder, const uint8_t* frame, size_t frameSize, uint32_t width,
                               uint32_t height, uint8_t* rgba, size_t rgbaSize, char* message,
                               size_t messageSize) noexcept {
    // An empty frame needs no bytes to point at; the decoder names it.
    if (width < 1 || width > kIndeo5MaxDimension || height < 1 || height > kIndeo5MaxDimension ||
        (frame == nullptr && frameSize != 0) || rgba == nullptr || rgbaSize < static_cast<size_t>(width) * height * 4) {
        // The dimension limit also bounds the size product, at most 2048 * 2048 * 4 = 16777216
        // bytes.
        return failWith("Invalid decoder buffers or dimensions", message, messageSize);
    }

    char text[kMessageScratch];
    Indeo5Picture picture;
    try {
        // Cleared for each call, so an earlier frame's text cannot show up in this message.
        thread_local std::string decoderError;
        decoderError.clear();
        if (!decoder({frame, frameSize}, width, height, picture, decoderError)) {
            std::snprintf(text, sizeof text, "Indeo5: %s", decoderError.c_str());
            return failWith(text, message, messageSize);
        }
    } catch (...) {
        // Our side of the decoder failed (allocation, for example); the frame is given up.
        return failWith("Indeo5 decoder rejected malformed input", message, messageSize);
    }

    const bool noPlanes = picture.luma.empty() && picture.red.empty() && picture.blue.empty();
    // A decoder may succeed without giving a picture. Planes without a size are a different case
    // and are described below.
    if (!picture.hasSize && noPlanes) {
        return failWith("Indeo5 produced no picture", message, messageSize);
    }
    if (!picture.hasSize || picture.width != width || picture.height != height || !picture.complete ||
        !picture.frontiers.empty()) {
        describePicture(picture, text, sizeof text);
        return failWith(text, message, messageSize);
    }
    uint32_t factor = 0;
    if (picture.layout == Indeo5ChromaLayout::Quarter) {
        factor = 4;
    } else if (picture.layout == Indeo5ChromaLayout::Half) {
        factor = 2;
    } else {
        return failWith("Unsupported Indeo5 output format", message, messageSize);
    }
    // Reached when size, completeness and layout all fit but the three planes are empty.
    if (noPlanes) {
        return failWith("Indeo5 produced no picture", message, messageSize);
    }
    const size_t chromaBytes =
        static_cast<size_t>((width + factor - 1) / factor) * ((height + factor - 1) / factor);
    // Luma must match exactly. The chroma planes may be longer than chromaBytes, but their lengths
    // must agree, so measuring red covers blue too. For 10 x 6 pixels at factor 4 each needs 3 * 2
    // = 6 bytes.
    if (picture.luma.size() != static_cast<size_t>(width) * height || picture.red.size() != picture.blue.size() ||
        picture.red.size() < chromaBytes) {
        return failWith("Invalid decoded plane sizes", message, messageSize);
    }
    convertIndeo5Planes(picture.luma.data(), picture.blue.data(), picture.red.data(), width, height, factor, rgba);
    return true;
}

bool decode_indeo5_frame_rgba(const uint8_t* frame, size_t frameSize, uint32_t width, uint32_t height,
                              uint8_t* rgba, size_t rgbaSize, char* message, size_t messageSize) noexcept {
    return decodeIndeo5FrameRgbaWith(decodeIndeo5WithLibavcodec, frame, frameSize, width, height, rgba, rgbaSize,
                                     message, messageSize);
}

} // namespace kavel
