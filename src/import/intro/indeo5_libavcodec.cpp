/*
 * Decodes single Indeo 5 intra frames through libavcodec, which is loaded at run time. The table
 * of library calls is filled once per process, while each thread keeps its own decoder context and
 * plane buffers. A decode opens or reuses the context for the requested size, sends one packet,
 * receives one frame and packs its planes into the thread's vectors, where the returned spans
 * point. After an error or an unfit picture the context is closed, and the next frame opens a new
 * one. IntroDecoderPreload does the loading ahead of time on a separate thread.
 */
#include "import/intro/indeo5_libavcodec.h"
#include "import/intro/intro_video.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/pixfmt.h>
#include <libavutil/version.h>
}

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kavel {

// The major version is that of the headers used in the build. Fields of the library's structures
// are accessed directly here, and their layout holds only within one major version.
std::string libavcodecSoname() {
    return "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
}

std::string libavutilSoname() {
    return "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
}

namespace {

// The loader's text of its last failure, or a fallback.
std::string loaderError(const char* fallback) {
    // dlerror also clears the stored error, so its result is kept rather than asked for twice.
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

template <typename Call>
bool takeCall(void* library, const char* name, Call& call, std::string& error) {
    // Drops any older error, so that a text read after a failed dlsym belongs to this name.
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        error = "cannot find " + std::string(name) + ": " + loaderError("no such symbol");
        return false;
    }
    // The cast takes its type from the table's field. The compiler cannot check it against the
    // name, so each name must be paired with the field of its own signature.
    call = reinterpret_cast<Call>(symbol);
    return true;
}

} // namespace

bool loadLibavcodecApi(const std::string& codecName, const std::string& utilName, LibavcodecApi& api,
                       std::string& error) {
    // The caller's table stays empty unless every call is found; the pointers are gathered in a
    // local table first.
    api = {};
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load instead of
    // a later call.
    void* util = dlopen(utilName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (util == nullptr) {
        error = "cannot load " + utilName + ": " + loaderError("not found");
        return false;
    }
    void* codec = dlopen(codecName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (codec == nullptr) {
        error = "cannot load " + codecName + ": " + loaderError("not found");
        dlclose(util);
        return false;
    }
    LibavcodecApi loaded;
    // The chain stops at the first name not found, so error tells which one it was.
    const bool complete = takeCall(codec, "avcodec_find_decoder", loaded.findDecoder, error) &&
                          takeCall(codec, "avcodec_alloc_context3", loaded.allocContext, error) &&
                          takeCall(codec, "avcodec_free_context", loaded.freeContext, error) &&
                          takeCall(codec, "avcodec_open2", loaded.open, error) &&
                          takeCall(codec, "avcodec_send_packet", loaded.sendPacket, error) &&
                          takeCall(codec, "avcodec_receive_frame", loaded.receiveFrame, error) &&
                          takeCall(codec, "av_packet_alloc", loaded.allocPacket, error) &&
                          takeCall(codec, "av_packet_free", loaded.freePacket, error) &&
                          takeCall(codec, "av_packet_unref", loaded.unrefPacket, error) &&
                          takeCall(util, "av_frame_alloc", loaded.allocFrame, error) &&
                          takeCall(util, "av_frame_free", loaded.freeFrame, error) &&
                          takeCall(util, "av_frame_unref", loaded.unrefFrame, error) &&
                          takeCall(util, "av_log_set_callback", loaded.setLogCallback, error) &&
                          takeCall(util, "av_strerror", loaded.errorText, error);
    if (!complete) {
        dlclose(codec);
        dlclose(util);
        return false;
    }
    // Both libraries stay open from here on, because the pointers in the table are valid only
    // while they are loaded.
    api = loaded;
    return true;
}

namespace {

// The process's libraries, loaded by the first decoder that opens; a failure stays the answer.
struct SharedLibavcodec {
    std::once_flag once;
    LibavcodecApi api;
    bool loaded = false;
    std::string error;
};

SharedLibavcodec& sharedLibavcodec() {
    static SharedLibavcodec shared;
    return shared;
}

// The library reports its reasons only through its log. The callback is process-wide and prints
// nothing; each thread keeps the last warning or error line it logged.
constexpr size_t kLogLineBytes = 256;
// Emptied before each open and each send, so that fail reports a line from the current attempt and
// not from an earlier frame.
thread_local char lastLogLine[kLogLineBytes];

void keepLogLine(void*, int level, const char* format, va_list args) {
    // Higher levels are less severe, so this drops informational and debug output.
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[kLogLineBytes];
    // vsnprintf uses up the list it is given, so it works on a copy and the library's own list
    // stays usable.
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (written <= 0) {
        return;
    }
    // written counts the full text even when it was cut to fit the buffer, so the length is
    // measured on what was stored.
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' ' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    // A line of nothing but blanks and line ends leaves the previously kept line in place.
    if (length > 0) {
        std::memcpy(lastLogLine, line, length + 1);
    }
}

// Threads arriving during the first load wait in call_once and then share its result. The table
// does not change after that, so it is read without a lock.
const LibavcodecApi* libavcodec(std::string& error) {
    SharedLibavcodec& shared = sharedLibavcodec();
    std::call_once(shared.once, [&shared] {
        shared.loaded = loadLibavcodecApi(libavcodecSoname(), libavutilSoname(), shared.api, shared.error);
        if (shared.loaded) {
            // The library reports its reasons only through its log.
            shared.api.setLogCallback(keepLogLine);
        }
    });
    if (!shared.loaded) {
        error = shared.error;
        return nullptr;
    }
    return &shared.api;
}

// A context that is not null is open for width x height. Open expects a closed state and leaves
// the context null when it fails.
struct DecoderState {
    const LibavcodecApi* av = nullptr; // set by the first open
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

    // The free calls accept null and reset the pointers, so this also works after a partial
    // allocation or a second time. The plane vectors are left alone, because spans already handed
    // out point into them.
    void close() {
        if (av != nullptr) {
            av->freeContext(&context);
            av->freePacket(&packet);
            av->freeFrame(&frame);
        }
        width = 0;
        height = 0;
    }

    bool open(uint32_t w, uint32_t h, std::string& error) {
        av = libavcodec(error);
        if (av == nullptr) {
            return false;
        }
        const AVCodec* codec = av->findDecoder(AV_CODEC_ID_INDEO5);
        if (codec == nullptr) {
            error = "decoder unavailable";
            return false;
        }
        context = av->allocContext(codec);
        packet = av->allocPacket();
        frame = av->allocFrame();
        if (context == nullptr || packet == nullptr || frame == nullptr) {
            close();
            error = "cannot allocate decoder";
            return false;
        }
        // The library needs a size to open; the picture's own size comes from its header.
        context->width = static_cast<int>(w);
        context->height = static_cast<int>(h);
        // The stream's header may give another size than the one asked for; the library refuses
        // more than 2048 * 2048 = 4194304 pixels.
        context->max_pixels = static_cast<int64_t>(kIndeo5MaxDimension) * kIndeo5MaxDimension;
        // Decoding stays on the calling thread, so its log lines land in the lastLogLine that fail
        // reads.
        context->thread_count = 1;
        lastLogLine[0] = '\0';
        const int result = av->open(context, codec, nullptr);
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
            av->errorText(code, text, sizeof text);
            error = text;
        }
        close();
    }
};

// One decoder per thread needs no lock. It is destroyed with its thread, so spans into its planes
// must not outlive that thread.
thread_local DecoderState state;

// Copies row by row because the library's rows may be padded. With 80 bytes used of a stride of
// 96, row 2 is read at 192 and written at 160. The signed offset also allows a negative stride.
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
    // The context is reused only for the same requested size; another size closes it and the next
    // step opens a new one.
    if (state.context != nullptr && (state.width != width || state.height != height)) {
        state.close();
    }
    if (state.context == nullptr && !state.open(width, height, error)) {
        return false;
    }

    state.input.resize(frame.size() + kIndeo5InputPadding);
    std::memcpy(state.input.data(), frame.data(), frame.size());
    // The library may read a little past the data. Resizing zeroes only newly added bytes, so
    // after a longer frame this area would still hold old input.
    std::memset(state.input.data() + frame.size(), 0, kIndeo5InputPadding);
    const LibavcodecApi& av = *state.av;
    av.unrefPacket(state.packet);
    state.packet->data = state.input.data();
    state.packet->size = static_cast<int>(frame.size());

    lastLogLine[0] = '\0';
    int result = av.sendPacket(state.context, state.packet);
    // The packet only borrowed the vector's bytes. Taking the pointer back keeps it from dangling
    // when a later resize moves them.
    state.packet->data = nullptr;
    state.packet->size = 0;
    if (result < 0) {
        state.fail(result, error);
        return false;
    }
    result = av.receiveFrame(state.context, state.frame);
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
    // Any other pixel format leaves the factor at 0 and the layout at Other, so no planes are
    // given and the bridge reports the format.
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
        // Rounded up, so a partly covered block keeps its sample: 322 pixels at factor 4 need 325
        // / 4 = 81.
        const size_t cw = (w + factor - 1) / factor;
        const size_t ch = (h + factor - 1) / factor;
        packPlane(f.data[0], f.linesize[0], w, h, state.luma);
        packPlane(f.data[1], f.linesize[1], cw, ch, state.blue);
        packPlane(f.data[2], f.linesize[2], cw, ch, state.red);
        picture.luma = state.luma;
        picture.blue = state.blue;
        picture.red = state.red;
    }
    // This releases the library's planes, so it must come after the packing.
    av.unrefFrame(state.frame);
    // The result is still true: the bridge compares the same fields and words the failure.
    if (!picture.complete || picture.width != width || picture.height != height) {
        state.close(); // the spans stay valid: they point into this thread's own vectors
    }
    return true;
}

void IntroDecoderPreload::start() {
    // A thread not yet joined blocks a second start, even if its work has ended.
    if (thread.joinable()) {
        return;
    }
    // If no thread can be started, the first decoder open loads the libraries itself.
    try {
        thread = std::thread([] {
            std::string ignored; // the first decoder open reports a failure itself
            libavcodec(ignored);
        });
    } catch (const std::system_error&) {
    }
}

// Waits for a load still under way and does nothing without one. A std::thread destroyed while
// joinable would end the program.
void IntroDecoderPreload::stop() {
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace kavel
