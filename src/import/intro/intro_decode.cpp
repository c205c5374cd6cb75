/*
 * Turns one stored intro frame into RGBA pixels. The compressed bytes come from the read-ahead
 * buffers or from a direct file read, and the Indeo 5 bridge decodes them straight into the
 * caller's image. A failed step leaves the image empty and its reason in the error text.
 */
#include "import/intro/indeo5_bridge.h"
#include "import/intro/intro_video.h"

#include <array>
#include <cstring>
#include <exception>

namespace kavel {

bool IntroVideo::decodeFrame(uint64_t index, RgbaImage& out, std::string& error) {
    error.clear();
    // Clearing keeps the pixel memory, so a caller that reuses `out` allocates nothing per frame.
    out.width = 0;
    out.height = 0;
    out.pixels.clear();
    if (index >= frames.size()) {
        error = "Intro frame index out of range";
        return false;
    }
    try {
        out.width = width;
        out.height = height;
        out.pixels.resize(static_cast<size_t>(width) * height * 4);
        std::array<char, kIndeo5MessageBytes> message{};
        const PcmChunkSpan span = frames[index];
        // `take` throws for a frame above the budget, so such a frame is read directly, as is
        // every frame when there is no read-ahead.
        const bool fromReadAhead = readAhead && span.bytes <= kIntroReadAheadBudget;
        std::vector<uint8_t> bytes = fromReadAhead ? readAhead->take(index) : read(span.offset, span.bytes);
        const bool decoded = decode_indeo5_frame_rgba(bytes.data(), bytes.size(), width, height, out.pixels.data(),
                                                      out.pixels.size(), message.data(), message.size());
        // Done before the result is checked, so a failed decode returns its buffer too.
        if (fromReadAhead) {
            readAhead->recycle(std::move(bytes));
        }
        if (!decoded) {
            error.assign(message.data(), strnlen(message.data(), message.size()));
            out.width = 0;
            out.height = 0;
            out.pixels.clear();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        out.width = 0;
        out.height = 0;
        out.pixels.clear();
        return false;
    }
}

} // namespace kavel
