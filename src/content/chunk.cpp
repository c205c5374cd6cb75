#include "content/chunk.h"

#include "content/byte_reader.h"
#include "content/lzss.h"

#include <cstring>
#include <span>

namespace kavel {

namespace {

// Stream-table limits of the font and sample-bank readers.
constexpr uint64_t kFontStreamMaxBytes = 0x4000000;
constexpr uint64_t kSampleBankMaxBytes = 0x4000000;

// depth counts the chunks from the root down to this one; recursion stops at kChunkMaxDepth.
bool parseChunkAt(const uint8_t* buffer, size_t end, size_t& pos, ChunkNode& out, size_t depth) {
    if (depth > kChunkMaxDepth || pos > end) {
        return false;
    }
    ByteReader reader(buffer, end);
    reader.pos = pos;
    uint32_t size = 0;
    uint32_t word = 0;
    uint32_t count = 0;
    if (!reader.readString(4, out.tag) || !reader.readU32(size) || !reader.readU32(word) || !reader.readU32(count)) {
        return false;
    }
    out.word = word;
    out.data.clear();
    out.children.clear();
    if (size > reader.remaining()) {
        return false;
    }
    size_t contentEnd = reader.pos + size;
    if (count == 0) {
        std::span<const uint8_t> content;
        reader.readSpan(size, content);
        out.data.assign(content.begin(), content.end());
        pos = contentEnd;
        return true;
    }
    // Each child takes at least a header, so a larger count cannot fit; fail before parsing any.
    if (count > size / kChunkHeaderBytes) {
        return false;
    }
    // Children that run past the content end could only make the chunk fail, so they are read
    // against the content end.
    size_t childPos = reader.pos;
    for (uint32_t i = 0; i < count; ++i) {
        out.children.emplace_back();
        if (!parseChunkAt(buffer, contentEnd, childPos, out.children.back(), depth + 1)) {
            return false;
        }
    }
    if (childPos != contentEnd) {
        return false;
    }
    pos = contentEnd;
    return true;
}

struct StreamRecord {
    uint32_t method = 0;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
};

bool readStreamRecords(const ByteVector& data, std::array<StreamRecord, kStreamCount>& records) {
    if (data.size() < kStreamTableBytes) {
        return false;
    }
    for (size_t i = 0; i < kStreamCount; ++i) {
        ByteReader reader(data.data() + i * kStreamRecordBytes, kStreamRecordBytes);
        StreamRecord& record = records[i];
        reader.readU32(record.method);
        reader.skip(8);
        reader.readU32(record.packedSize);
        reader.readU32(record.unpackedSize);
    }
    return true;
}

uint64_t roundUp4(uint64_t size) {
    return (size + 3) & ~uint64_t{3};
}

struct StreamRules {
    unsigned mask = 0xF;
    // Empty streams are decoded like any other (method checked, LZSS occupies its packed size).
    bool decodeEmpty = false;
    uint64_t maxStreamBytes = 0; // 0: no limit per stream
    uint64_t maxTotalBytes = 0;  // 0: no limit on the sum
    bool mustEndAtDataEnd = false;
};

// Decodes the streams the rules ask for into decoded[i]; present[i] tells which streams were
// non-empty (or decoded). Nothing is written to the caller's output here.
bool decodeStreamTable(const ByteVector& data, const StreamRules& rules, std::array<ByteVector, kStreamCount>& decoded,
                       std::array<bool, kStreamCount>& present) {
    std::array<StreamRecord, kStreamCount> records;
    if (!readStreamRecords(data, records)) {
        return false;
    }
    if (rules.maxTotalBytes != 0) {
        uint64_t total = 0;
        for (const StreamRecord& record : records) {
            total += record.unpackedSize;
        }
        if (total > rules.maxTotalBytes) {
            return false;
        }
    }
    ByteReader reader(data.data(), data.size());
    reader.pos = kStreamTableBytes;
    for (size_t i = 0; i < kStreamCount; ++i) {
        const StreamRecord& record = records[i];
        present[i] = false;
        if (record.unpackedSize == 0 && !rules.decodeEmpty) {
            continue;
        }
        if (record.method != kStreamStored && record.method != kStreamLzss) {
            return false;
        }
        if (rules.maxStreamBytes != 0 && record.unpackedSize > rules.maxStreamBytes) {
            return false;
        }
        uint64_t storedSize = record.method == kStreamLzss ? record.packedSize : record.unpackedSize;
        uint64_t occupied = roundUp4(storedSize);
        if (occupied > reader.remaining()) {
            return false;
        }
        const uint8_t* stored = data.data() + reader.pos;
        if (rules.mask & (1u << i)) {
            if (record.method == kStreamLzss) {
                decoded[i] = decodeLzss(stored, static_cast<size_t>(storedSize), record.unpackedSize);
            } else {
                decoded[i].assign(stored, stored + storedSize);
            }
            if (decoded[i].size() != record.unpackedSize) {
                return false;
            }
        }
        present[i] = true;
        reader.skip(static_cast<size_t>(occupied));
    }
    return !rules.mustEndAtDataEnd || reader.atEnd();
}

// The font, sample-bank and terrain-name readers: four given vectors, each replaced by its
// decoded stream; a skipped empty stream leaves its vector as given.
bool decodeIntoArray(const ChunkNode& node, const StreamRules& rules, std::array<ByteVector, kStreamCount>& out) {
    std::array<ByteVector, kStreamCount> decoded;
    std::array<bool, kStreamCount> present{};
    if (!decodeStreamTable(node.data, rules, decoded, present)) {
        return false;
    }
    for (size_t i = 0; i < kStreamCount; ++i) {
        if (present[i]) {
            out[i] = std::move(decoded[i]);
        }
    }
    return true;
}

} // namespace

bool ChunkNode::decodeStreams(std::vector<ByteVector>& out, unsigned mask) const {
    StreamRules rules;
    rules.mask = mask;
    std::array<ByteVector, kStreamCount> decoded;
    std::array<bool, kStreamCount> present{};
    if (!decodeStreamTable(data, rules, decoded, present)) {
        return false;
    }
    for (ByteVector& stream : decoded) {
        out.push_back(std::move(stream));
    }
    return true;
}

bool parseChunk(const uint8_t* buffer, size_t length, size_t& pos, ChunkNode& out) {
    if (buffer == nullptr && length != 0) {
        return false;
    }
    return parseChunkAt(buffer, length, pos, out, 1);
}

bool parseChunkFile(const ByteVector& buffer, ChunkNode& out) {
    size_t pos = 0;
    return parseChunk(buffer.data(), buffer.size(), pos, out) && pos == buffer.size();
}

const ChunkNode* findChunk(const ChunkNode& node, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(name);
    for (const ChunkNode& child : node.children) {
        if (child.tag.size() == length && std::memcmp(child.tag.data(), name, length) == 0) {
            return &child;
        }
    }
    return nullptr;
}

bool decodeFontStreams(const ChunkNode& node, std::array<ByteVector, 4>& out) {
    StreamRules rules;
    rules.maxStreamBytes = kFontStreamMaxBytes;
    rules.mustEndAtDataEnd = true;
    return decodeIntoArray(node, rules, out);
}

bool decodeSampleBankStreams(const ChunkNode& node, std::array<ByteVector, 4>& out) {
    StreamRules rules;
    rules.decodeEmpty = true;
    rules.maxTotalBytes = kSampleBankMaxBytes;
    rules.mustEndAtDataEnd = true;
    return decodeIntoArray(node, rules, out);
}

bool decodeTerrainNameStreams(const ChunkNode& node, std::array<ByteVector, 4>& out) {
    StreamRules rules;
    return decodeIntoArray(node, rules, out);
}

bool decodeLevelMapStreams(const ChunkNode& node, std::vector<ByteVector>& out) {
    std::array<StreamRecord, kStreamCount> records;
    if (!readStreamRecords(node.data, records)) {
        return false;
    }
    std::vector<ByteVector> decoded;
    ByteReader reader(node.data.data(), node.data.size());
    reader.pos = kStreamTableBytes;
    for (const StreamRecord& record : records) {
        if (record.unpackedSize == 0) {
            continue;
        }
        // Always LZSS whatever the method, fed the padding too; the reader checks the lengths.
        uint64_t occupied = roundUp4(record.packedSize);
        std::span<const uint8_t> packed;
        if (occupied > reader.remaining() || !reader.readSpan(static_cast<size_t>(occupied), packed)) {
            return false;
        }
        decoded.push_back(decodeLzss(packed.data(), packed.size(), record.unpackedSize));
    }
    out = std::move(decoded);
    return true;
}

} // namespace kavel
