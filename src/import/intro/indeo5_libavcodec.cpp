#include "import/intro/indeo5_libavcodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace kavel {
namespace {

// The library reports its reasons only through its log. The callback is process-wide and prints
// nothing; each thread keeps the last warning or error line it logged.
constexpr size_t kLogLineBytes = 256;
thread_local char lastLogLine[kLogLineBytes];

void keepLogLine(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[kLogLineBytes];
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (written <= 0) {
        return;
    }
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' ' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    if (length > 0) {
        std::memcpy(lastLogLine, line, length + 1);
    }
}

std::once_flag logCallbackOnce;

struct DecoderState {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> input; // the frame followed by its zeroed padding
    std::vector<uint8_t> luma;
    std::vector<uint8_t> blue;
    std::vector<uint8_t> red;

    DecoderState() = default;
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
    ~DecoderState() { close(); }

    void close() {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        width = 0;
        height = 0;
    }

    bool open(uint32_t w, uint32_t h, std::string& error) {
        std::call_once(logCallbackOnce, [] { av_log_set_callback(keepLogLine); });
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_INDEO5);
        if (codec == nullptr) {
            error = "decoder unavailable";
            return false;
        }
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (context == nullptr || packet == nullptr || frame == nullptr) {
            close();
            error = "cannot allocate decoder";
            return false;
        }
        // The library needs a size to open; the picture's own size comes from its header.
        context->width = static_cast<int>(w);
        context->height = static_cast<int>(h);
        context->max_pixels = static_cast<int64_t>(kIndeo5MaxDimension) * kIndeo5MaxDimension;
        context->thread_count = 1;
        lastLogLine[0] = '\0';
        const int result = avcodec_open2(context, codec, nullptr);
        if (result < 0) {
            fail(result, error);
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // The library's last line, else its text for the code; the context is not trusted again.
    void fail(int code, std::string& error) {
        if (lastLogLine[0] != '\0') {
            error = lastLogLine;
        } else {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            error = text;
        }
        close();
    }
};

thread_local DecoderState state;

void packPlane(const uint8_t* source, int stride, size_t rowBytes, size_t rows, std::vector<uint8_t>& out) {
    out.resize(rowBytes * rows);
    for (size_t y = 0; y < rows; ++y) {
        std::memcpy(out.data() + y * rowBytes, source + static_cast<ptrdiff_t>(y) * stride, rowBytes);
    }
}

} // namespace

bool decodeIndeo5WithLibavcodec(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                                Indeo5Picture& picture, std::string& error) {
    picture = {};
    if (frame.empty()) {
        error = "empty frame";
        return false;
    }
    // A kept context remembers earlier frames: only frames that stand alone may reach it.
    if (frame[0] != kIndeo5IntraStartByte) {
        error = "not an intra frame";
        return false;
    }
    if (frame.size() > kIndeo5MaxFrameBytes) {
        error = "frame too large";
        return false;
    }
    if (state.context != nullptr && (state.width != width || state.height != height)) {
        state.close();
    }
    if (state.context == nullptr && !state.open(width, height, error)) {
        return false;
    }

    state.input.resize(frame.size() + kIndeo5InputPadding);
    std::memcpy(state.input.data(), frame.data(), frame.size());
    std::memset(state.input.data() + frame.size(), 0, kIndeo5InputPadding);
    av_packet_unref(state.packet);
    state.packet->data = state.input.data();
    state.packet->size = static_cast<int>(frame.size());

    lastLogLine[0] = '\0';
    int result = avcodec_send_packet(state.context, state.packet);
    state.packet->data = nullptr;
    state.packet->size = 0;
    if (result < 0) {
        state.fail(result, error);
        return false;
    }
    result = avcodec_receive_frame(state.context, state.frame);
    if (result == AVERROR(EAGAIN)) {
        state.close(); // no size, no planes: the bridge says there is no picture
        return true;
    }
    if (result < 0) {
        state.fail(result, error);
        return false;
    }

    const AVFrame& f = *state.frame;
    picture.hasSize = f.width > 0 && f.height > 0;
    picture.width = picture.hasSize ? static_cast<uint32_t>(f.width) : 0;
    picture.height = picture.hasSize ? static_cast<uint32_t>(f.height) : 0;
    picture.complete = f.decode_error_flags == 0 && (f.flags & AV_FRAME_FLAG_CORRUPT) == 0;
    uint32_t factor = 0;
    if (f.format == AV_PIX_FMT_YUV410P) {
        picture.layout = Indeo5ChromaLayout::Quarter;
        factor = 4;
    } else if (f.format == AV_PIX_FMT_YUV420P) {
        picture.layout = Indeo5ChromaLayout::Half;
        factor = 2;
    }
    if (picture.hasSize && factor != 0 && f.data[0] != nullptr && f.data[1] != nullptr && f.data[2] != nullptr) {
        const size_t w = picture.width;
        const size_t h = picture.height;
        const size_t cw = (w + factor - 1) / factor;
        const size_t ch = (h + factor - 1) / factor;
        packPlane(f.data[0], f.linesize[0], w, h, state.luma);
        packPlane(f.data[1], f.linesize[1], cw, ch, state.blue);
        packPlane(f.data[2], f.linesize[2], cw, ch, state.red);
        picture.luma = state.luma;
        picture.blue = state.blue;
        picture.red = state.red;
    }
    av_frame_unref(state.frame);
    if (!picture.complete || picture.width != width || picture.height != height) {
        state.close(); // the spans stay valid: they point into this thread's own vectors
    }
    return true;
}

} // namespace kavel
