#pragma once

// The Indeo Video 5 decoder of libavcodec behind the bridge's decoder interface. One decoder
// context per thread, kept while the frame size stays the same and recreated after any error.
// The library is loaded when the first decoder opens, not with the program: it pulls in about a
// hundred other libraries that only the intro needs, and a program linked to it pays for loading
// them at every start.

#include "import/intro/indeo5_bridge.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <string>

namespace kavel {

constexpr uint32_t kIndeo5IntraStartByte = 0x1F;
// Bytes the library may read past a frame's end; they are zero.
constexpr size_t kIndeo5InputPadding = 64;
// Larger frames are refused before they reach the library.
constexpr size_t kIndeo5MaxFrameBytes = 16u * 1024 * 1024;

// The library calls the decoder makes, taken from the loaded libraries.
struct LibavcodecApi {
    decltype(&avcodec_find_decoder) findDecoder = nullptr;
    decltype(&avcodec_alloc_context3) allocContext = nullptr;
    decltype(&avcodec_free_context) freeContext = nullptr;
    decltype(&avcodec_open2) open = nullptr;
    decltype(&avcodec_send_packet) sendPacket = nullptr;
    decltype(&avcodec_receive_frame) receiveFrame = nullptr;
    decltype(&av_packet_alloc) allocPacket = nullptr;
    decltype(&av_packet_free) freePacket = nullptr;
    decltype(&av_packet_unref) unrefPacket = nullptr;
    decltype(&av_frame_alloc) allocFrame = nullptr;
    decltype(&av_frame_free) freeFrame = nullptr;
    decltype(&av_frame_unref) unrefFrame = nullptr;
    decltype(&av_log_set_callback) setLogCallback = nullptr;
    decltype(&av_strerror) errorText = nullptr;
};

// The sonames of the major versions whose headers the program was built with: only those match
// the structures it reads.
std::string libavcodecSoname();
std::string libavutilSoname();

// Opens both libraries by soname and takes every call of the table from them. False with the
// loader's reason when a library or a call is missing (nothing is kept open then); on success the
// libraries stay loaded for the rest of the process.
bool loadLibavcodecApi(const std::string& codecName, const std::string& utilName, LibavcodecApi& api,
                       std::string& error);

bool decodeIndeo5WithLibavcodec(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                                Indeo5Picture& picture, std::string& error);

} // namespace kavel
