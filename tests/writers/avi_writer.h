#pragma once

// Writer of RIFF AVI movies: an IV50 video stream, an optional PCM audio stream, movie chunks
// with pad bytes, nested lists, JUNK and idx1. A movie is built as a tree of chunks that a test
// may edit before writing (sizes, identifiers, pad bytes), which makes every malformed form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

struct AviNode {
    std::string id;                    // "RIFF", "LIST" or a chunk identifier (4 characters)
    std::string type;                  // list type of RIFF and LIST nodes
    std::vector<uint8_t> data;         // content of a plain chunk
    std::vector<AviNode> children;     // sub-chunks of RIFF and LIST nodes
    std::optional<uint32_t> sizeField; // written in place of the true size
    bool pad = true;                   // an odd content is followed by its pad byte
};

AviNode aviChunk(std::string id, std::vector<uint8_t> data);
AviNode aviList(std::string type, std::vector<AviNode> children);
std::vector<uint8_t> writeAviNode(const AviNode& node);

struct AviVideoStream {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t scale = 1;
    uint32_t rate = 15;
    std::optional<uint32_t> length;  // frame count of the stream header; the frames' count if unset
    std::string fourcc = "IV50";
    uint32_t headerBytes = 56;       // of "strh"
    uint32_t formatBytes = 40;       // of "strf"
};

struct AviAudioStream {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::optional<uint32_t> bytesPerSecond; // rate x block alignment if unset
    std::optional<uint16_t> blockAlign;     // channels x bits / 8 if unset
    uint32_t headerBytes = 56;
    uint32_t formatBytes = 16;
};

struct AviMovie {
    AviVideoStream video;
    std::optional<AviAudioStream> audio;
    std::vector<std::vector<uint8_t>> frames;       // "00dc" (stream numbers as in the headers)
    std::vector<std::vector<uint8_t>> audioPackets; // "01wb", one after each frame, the rest at the end
    bool audioFirst = false;     // the audio stream's list before the video's: streams 00 audio, 01 video
    std::string videoSuffix = "dc";
    int nesting = 0;             // movie chunks wrapped in this many nested "rec " lists
    bool junk = true;            // JUNK chunks, one of odd size, in the header list and before "movi"
    bool index = true;           // an "idx1" chunk after "movi"
};

// The "RIFF" root of the movie, to edit before writing.
AviNode aviTree(const AviMovie& movie);
std::vector<uint8_t> writeAvi(const AviMovie& movie);

// The first list of that type at any depth, or null.
AviNode* findAviList(AviNode& root, std::string_view type);

} // namespace kavel
