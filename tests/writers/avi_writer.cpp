/*
 * Turns a movie description into RIFF bytes in two stages. aviTree builds a tree of header lists,
 * movie chunks and index, and writeAviNode serialises any node recursively, working out sizes from
 * the content as it goes. The index offsets are computed while the tree is built, so later edits
 * to the tree do not update them. findAviList locates a list inside such a tree for editing before
 * it is written.
 */
#include "writers/avi_writer.h"

#include "writers/byte_writer.h"

#include <cstdio>
#include <utility>

namespace kavel {
namespace {

std::string streamChunkId(int stream, const char* suffix) {
    char id[8];
    // The modulo and the precision keep the identifier within four characters: stream 1 with "wb"
    // gives "01wb".
    std::snprintf(id, sizeof id, "%02d%.2s", stream % 100, suffix);
    return id;
}

std::vector<uint8_t> streamHeader(const char* type, std::string_view handler, uint32_t scale, uint32_t rate,
                                  uint32_t length, uint32_t sampleSize, uint32_t bytes) {
    ByteWriter w;
    w.text(type);
    w.text(handler.substr(0, 4));
    // Fills a short handler up to four bytes with zeros, so an empty one still takes its full
    // field and later fields stay in place.
    w.zeros(4 - std::min<size_t>(4, handler.size()));
    w.u32(0); // flags
    w.u16(0); // priority
    w.u16(0); // language
    w.u32(0); // initial frames
    w.u32(scale);
    w.u32(rate);
    w.u32(0); // start
    w.u32(length);
    w.u32(0); // suggested buffer size
    w.u32(0xFFFFFFFFu); // quality: default
    w.u32(sampleSize);
    w.zeros(8); // frame rectangle
    // The fields above add up to 56 bytes. A smaller request cuts the header short, for example 48
    // drops the frame rectangle, and a larger one appends zeros.
    w.bytes.resize(bytes, 0);
    return std::move(w.bytes);
}

std::vector<uint8_t> videoFormat(const AviVideoStream& v) {
    ByteWriter w;
    // The header's own size field stays 40 even when formatBytes makes the chunk shorter or
    // longer.
    w.u32(40);
    w.u32(v.width);
    w.u32(v.height);
    w.u16(1);  // planes
    w.u16(24); // bits per pixel
    w.text(std::string_view(v.fourcc).substr(0, 4));
    w.zeros(4 - std::min<size_t>(4, v.fourcc.size()));
    // Size of one uncompressed 24-bit picture: 320 x 240 x 3 = 230400.
    w.u32(v.width * v.height * 3);
    w.zeros(16);
    w.bytes.resize(v.formatBytes, 0);
    return std::move(w.bytes);
}

std::vector<uint8_t> audioFormat(const AviAudioStream& a) {
    const uint16_t align = a.blockAlign.value_or(static_cast<uint16_t>(a.channels * a.bits / 8));
    ByteWriter w;
    w.u16(a.formatTag);
    w.u16(a.channels);
    w.u32(a.rate);
    // With the defaults the block alignment is 2 x 16 / 8 = 4 bytes, which gives 22050 x 4 = 88200
    // bytes per second.
    w.u32(a.bytesPerSecond.value_or(a.rate * align));
    w.u16(align);
    w.u16(a.bits);
    w.bytes.resize(a.formatBytes, 0);
    return std::move(w.bytes);
}

// Serialises the node just to measure it, so the 8-byte chunk header and the pad byte are counted.
size_t writtenSize(const AviNode& node) {
    return writeAviNode(node).size();
}

} // namespace

AviNode aviChunk(std::string id, std::vector<uint8_t> data) {
    AviNode node;
    node.id = std::move(id);
    node.data = std::move(data);
    return node;
}

AviNode aviList(std::string type, std::vector<AviNode> children) {
    AviNode node;
    node.id = "LIST";
    node.type = std::move(type);
    node.children = std::move(children);
    return node;
}

std::vector<uint8_t> writeAviNode(const AviNode& node) {
    ByteWriter content;
    // A type or a child makes the node a list, and its data is then ignored. An empty list with a
    // type still writes that type.
    if (!node.type.empty() || !node.children.empty()) {
        content.text(node.type);
        for (const AviNode& child : node.children) {
            content.raw(writeAviNode(child));
        }
    } else {
        content.raw(node.data);
    }
    ByteWriter w;
    w.text(node.id);
    // An override changes only the number written; the content follows in full. The size leaves
    // out the header and the pad byte, so 3 bytes of data record size 3 but occupy 8 + 3 + 1 = 12.
    w.u32(node.sizeField.value_or(static_cast<uint32_t>(content.size())));
    w.raw(content.bytes);
    if (content.size() % 2 != 0 && node.pad) {
        w.u8(0);
    }
    return std::move(w.bytes);
}

AviNode aviTree(const AviMovie& movie) {
    const AviVideoStream& v = movie.video;
    // Numbers follow the order of the stream lists in the header. Without audio the video is
    // stream 0, even if audioFirst is set.
    const int videoNumber = movie.audio && movie.audioFirst ? 1 : 0;
    const int audioNumber = movie.audioFirst ? 0 : 1;
    const uint32_t frameCount = static_cast<uint32_t>(movie.frames.size());

    ByteWriter mainHeader;
    // Microseconds per frame: scale 1 and rate 15 give 66666. The 64-bit constant keeps the
    // product from overflowing, and a zero rate yields 0 instead of a division by zero.
    mainHeader.u32(v.rate == 0 ? 0 : static_cast<uint32_t>(1000000ull * v.scale / v.rate));
    mainHeader.u32(0);
    mainHeader.u32(0);
    mainHeader.u32(movie.index ? 0x10u : 0u); // has index
    mainHeader.u32(frameCount);
    mainHeader.u32(0);
    mainHeader.u32(movie.audio ? 2 : 1);
    mainHeader.u32(0);
    mainHeader.u32(v.width);
    mainHeader.u32(v.height);
    mainHeader.zeros(16);

    AviNode videoList = aviList("strl", {aviChunk("strh", streamHeader("vids", v.fourcc, v.scale, v.rate,
                                                                       v.length.value_or(frameCount), 0,
                                                                       v.headerBytes)),
                                         aviChunk("strf", videoFormat(v))});
    AviNode header = aviList("hdrl", {aviChunk("avih", std::move(mainHeader.bytes))});
    std::vector<AviNode> streams{videoList};
    if (movie.audio) {
        const AviAudioStream& a = *movie.audio;
        const uint32_t align = a.blockAlign.value_or(static_cast<uint16_t>(a.channels * a.bits / 8));
        uint64_t samples = 0;
        for (const auto& packet : movie.audioPackets) {
            // Counts whole blocks in each packet: 10 bytes at alignment 4 add 2 samples. A zero
            // alignment adds none.
            samples += align == 0 ? 0 : packet.size() / align;
        }
        AviNode audioList = aviList("strl", {aviChunk("strh", streamHeader("auds", "", 1, a.rate,
                                                                           static_cast<uint32_t>(samples), align,
                                                                           a.headerBytes)),
                                             aviChunk("strf", audioFormat(a))});
        if (movie.audioFirst) {
            streams.insert(streams.begin(), std::move(audioList));
        } else {
            streams.push_back(std::move(audioList));
        }
    }
    for (AviNode& stream : streams) {
        header.children.push_back(std::move(stream));
    }
    if (movie.junk) {
        header.children.push_back(aviChunk("JUNK", {0, 0, 0})); // odd: padded
    }

    // Movie chunks in play order, with their index entries.
    std::vector<AviNode> chunks;
    const std::string videoId = streamChunkId(videoNumber, movie.videoSuffix.c_str());
    const std::string audioId = streamChunkId(audioNumber, "wb");
    for (size_t i = 0; i < std::max(movie.frames.size(), movie.audioPackets.size()); ++i) {
        if (i < movie.frames.size()) {
            chunks.push_back(aviChunk(videoId, movie.frames[i]));
        }
        if (movie.audio && i < movie.audioPackets.size()) {
            chunks.push_back(aviChunk(audioId, movie.audioPackets[i]));
        }
    }
    ByteWriter index;
    // Skips the 4-byte list type and, for each wrapping "rec " list, 12 bytes of id, size and
    // type. One level of nesting puts the first chunk at 16.
    size_t offset = 4 + 12 * static_cast<size_t>(movie.nesting); // from the "movi" type
    for (const AviNode& chunk : chunks) {
        index.text(chunk.id);
        index.u32(chunk.id == videoId ? 0x10u : 0u); // key frame
        index.u32(static_cast<uint32_t>(offset));
        index.u32(static_cast<uint32_t>(chunk.data.size()));
        // The entry above records the bare data size, while the offset advances by the full
        // written size, header and padding included.
        offset += writtenSize(chunk);
    }
    for (int level = 0; level < movie.nesting; ++level) {
        chunks = {aviList("rec ", std::move(chunks))};
    }

    AviNode root;
    root.id = "RIFF";
    root.type = "AVI ";
    root.children.push_back(std::move(header));
    if (movie.junk) {
        root.children.push_back(aviChunk("JUNK", std::vector<uint8_t>(16, 0)));
    }
    root.children.push_back(aviList("movi", std::move(chunks)));
    if (movie.index) {
        root.children.push_back(aviChunk("idx1", std::move(index.bytes)));
    }
    return root;
}

std::vector<uint8_t> writeAvi(const AviMovie& movie) {
    return writeAviNode(aviTree(movie));
}

// Searches depth first in file order, testing a child before its descendants; the root itself is
// not tested. The pointer refers into the tree and becomes invalid if the vector holding that node
// reallocates.
AviNode* findAviList(AviNode& root, std::string_view type) {
    for (AviNode& child : root.children) {
        if (child.id == "LIST" && child.type == type) {
            return &child;
        }
        if (AviNode* found = findAviList(child, type)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace kavel
