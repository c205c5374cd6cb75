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

bool failWith(const char* text, char* message, size_t messageSize) noexcept {
    if (message != nullptr && messageSize >= 1) {
        const size_t length = std::min(std::strlen(text), messageSize - 1);
        std::memcpy(message, text, length);
        message[length] = '\0';
    }
    return false;
}

uint8_t clampByte(int32_t value) noexcept {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Appends to a NUL-terminated text, cutting at its size.
void append(char* text, size_t size, const char* piece) noexcept {
    const size_t used = std::strlen(text);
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

void convertIndeo5Planes(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t width,
                         uint32_t height, uint32_t factor, uint8_t* rgba) noexcept {
    const uint32_t shift = factor == 4 ? 2 : 1;
    const size_t chromaWidth = (static_cast<size_t>(width) + factor - 1) >> shift;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* yRow = luma + static_cast<size_t>(y) * width;
        const uint8_t* uRow = blue + (y >> shift) * chromaWidth;
        const uint8_t* vRow = red + (y >> shift) * chromaWidth;
        uint8_t* out = rgba + static_cast<size_t>(y) * width * 4;
        for (uint32_t x0 = 0; x0 < width; x0 += factor) {
            // One chroma sample serves `factor` pixels of the row.
            const int32_t d = uRow[x0 >> shift] - 128;
            const int32_t e = vRow[x0 >> shift] - 128;
            const int32_t rTerm = 409 * e + 128;
            const int32_t gTerm = -100 * d - 208 * e + 128;
            const int32_t bTerm = 516 * d + 128;
            const uint32_t x1 = std::min(width, x0 + factor);
            for (uint32_t x = x0; x < x1; ++x) {
                const int32_t c = 298 * (yRow[x] - 16);
                out[0] = clampByte((c + rTerm) >> 8);
                out[1] = clampByte((c + gTerm) >> 8);
                out[2] = clampByte((c + bTerm) >> 8);
                out[3] = 255;
                out += 4;
            }
        }
    }
}

bool decodeIndeo5FrameRgbaWith(Indeo5Decoder decoder, const uint8_t* frame, size_t frameSize, uint32_t width,
                               uint32_t height, uint8_t* rgba, size_t rgbaSize, char* message,
                               size_t messageSize) noexcept {
    // An empty frame needs no bytes to point at; the decoder names it.
    if (width < 1 || width > kIndeo5MaxDimension || height < 1 || height > kIndeo5MaxDimension ||
        (frame == nullptr && frameSize != 0) || rgba == nullptr || rgbaSize < static_cast<size_t>(width) * height * 4) {
        return failWith("Invalid decoder buffers or dimensions", message, messageSize);
    }

    char text[kMessageScratch];
    Indeo5Picture picture;
    try {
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
    if (noPlanes) {
        return failWith("Indeo5 produced no picture", message, messageSize);
    }
    const size_t chromaBytes =
        static_cast<size_t>((width + factor - 1) / factor) * ((height + factor - 1) / factor);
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
