/*
 * Extracts the sounds of a GAF chunk file as PCM. walkContainers reads chunk headers level by
 * level and returns the two SMP_ chunks with offsets counted from the start of the file.
 * parseGafSampleBank takes the sample count from HEAD/SMP_, decodes DATA/SMP_ into four streams,
 * and walks stream 1 as a run of headers with their PCM bytes. The samples gather in a local
 * vector that replaces the caller's once the stream ends exactly.
 */
#include "content/sample_bank.h"

#include "content/byte_reader.h"
#include "content/chunk.h"

#include <array>
#include <cstring>
#include <utility>

namespace kavel {

namespace {

// One chunk header read without descending into it; its content lies at [content, content + size).
struct FlatChunk {
    std::span<const uint8_t> tag;
    // Counts from the start of the reader that read the header, until the caller adds the parent's
    // content offset.
    size_t content = 0;
    size_t size = 0;
    uint32_t childCount = 0;
};

bool tagIs(std::span<const uint8_t> tag, const char (&name)[5]) {
    return std::memcmp(tag.data(), name, 4) == 0;
}

// Reads one header at the reader's position and skips the content; both must lie inside the reader.
bool readFlatChunk(ByteReader& reader, FlatChunk& chunk) {
    // A header is 16 bytes: tag, content size, four skipped bytes and child count, four bytes
    // each.
    uint32_t size = 0;
    if (!reader.readSpan(4, chunk.tag) || !reader.readU32(size) || !reader.skip(4) ||
        !reader.readU32(chunk.childCount)) {
        return false;
    }
    chunk.content = reader.pos;
    chunk.size = size;
    return reader.skip(size);
}

// Needs chunk.content counted from the start of bytes, so nested chunks must be rebased first.
ByteReader contentReader(std::span<const uint8_t> bytes, const FlatChunk& chunk) {
    return ByteReader(bytes.subspan(chunk.content, chunk.size));
}

// The SMP_ child of HEAD or DATA: the children must fill the parent exactly, at most one SMP_.
bool findSampleChunk(std::span<const uint8_t> bytes, const FlatChunk& parent, bool& found, FlatChunk& sample) {
    ByteReader reader = contentReader(bytes, parent);
    found = false;
    for (uint32_t i = 0; i < parent.childCount; ++i) {
        FlatChunk child;
        if (!readFlatChunk(reader, child)) {
            return false;
        }
        if (tagIs(child.tag, "SMP_")) {
            if (found) {
                return false;
            }
            found = true;
            sample = child;
            // Rebased to the file: a child at 16 inside a parent at 32 ends up at 48.
            sample.content += parent.content;
        }
    }
    // Bytes left over mean that the child count and the parent's size disagree.
    return reader.atEnd();
}

// A chunk here has meaning when its flag is set.
struct Containers {
    bool haveCount = false;
    bool haveData = false;
    FlatChunk count; // HEAD/SMP_
    FlatChunk data;  // DATA/SMP_
};

bool walkContainers(std::span<const uint8_t> bytes, Containers& found) {
    ByteReader file(bytes);
    FlatChunk root;
    if (!readFlatChunk(file, root) || !file.atEnd()) {
        return false;
    }
    // Each child needs at least one header, so a count larger than the space could hold is refused
    // before the loop.
    if (root.childCount > (bytes.size() - kChunkHeaderBytes) / kChunkHeaderBytes) {
        return false;
    }
    ByteReader reader = contentReader(bytes, root);
    FlatChunk head;
    FlatChunk data;
    bool haveHead = false;
    bool haveData = false;
    for (uint32_t i = 0; i < root.childCount; ++i) {
        FlatChunk child;
        if (!readFlatChunk(reader, child)) {
            return false;
        }
        child.content += root.content;
        const bool isHead = tagIs(child.tag, "HEAD");
        const bool isData = tagIs(child.tag, "DATA");
        // Other tags are stepped over, but a second HEAD or DATA would leave it unclear which one
        // counts.
        if ((isHead && haveHead) || (isData && haveData)) {
            return false;
        }
        if (isHead) {
            haveHead = true;
            head = child;
        } else if (isData) {
            haveData = true;
            data = child;
        }
    }
    if (!reader.atEnd() || !haveHead || !haveData) {
        return false;
    }
    return findSampleChunk(bytes, head, found.haveCount, found.count) &&
           findSampleChunk(bytes, data, found.haveData, found.data);
}

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

} // namespace

bool parseGafSampleBank(std::span<const uint8_t> bytes, std::vector<PcmData>& out, std::string& error) {
    Containers smp;
    if (!walkContainers(bytes, smp)) {
        return fail(error, "invalid GAF sample containers");
    }
    // No SMP_ in either place is a valid file without sounds; one without the other is refused
    // below.
    if (!smp.haveCount && !smp.haveData) {
        out.clear();
        error.clear();
        return true;
    }
    // Both chunks must be leaves, and the count chunk needs four bytes for the load below.
    if (!smp.haveCount || !smp.haveData || smp.count.childCount != 0 || smp.data.childCount != 0 ||
        smp.count.size < 4) {
        return fail(error, "incomplete GAF sample bank");
    }
    const uint32_t sampleCount = loadU32(bytes.data() + smp.count.content);
    if (sampleCount > kGafMaxSamples) {
        return fail(error, "too many GAF samples");
    }

    ChunkNode table;
    table.tag = "SMP_";
    const auto tableBytes = bytes.subspan(smp.data.content, smp.data.size);
    table.data.assign(tableBytes.begin(), tableBytes.end());
    std::array<ByteVector, 4> streams;
    // Stream 0 serves as a check on the count: 3 samples need 3 * 76 = 228 bytes.
    if (!decodeSampleBankStreams(table, streams) ||
        streams[0].size() != static_cast<size_t>(sampleCount) * kGafSampleRecordBytes) {
        return fail(error, "invalid GAF sample streams");
    }

    std::vector<PcmData> samples;
    samples.reserve(sampleCount);
    ByteReader reader(streams[1]);
    for (uint32_t i = 0; i < sampleCount; ++i) {
        std::span<const uint8_t> header;
        if (!reader.readSpan(kSndHeaderBytes, header) || std::memcmp(header.data(), "SND_", 4) != 0 ||
            loadU32(header.data() + 12) != kSndHeaderWord) {
            return fail(error, "invalid embedded SND header");
        }
        const uint32_t storedSize = loadU32(header.data() + 4);
        const uint32_t rate = loadU32(header.data() + 20);
        const uint32_t bits = loadU32(header.data() + 24);
        const uint32_t channels = loadU32(header.data() + 28);
        const uint32_t frames = loadU32(header.data() + 32);
        if (rate == 0 || rate > kSndMaxRate || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) {
            return fail(error, "unsupported embedded PCM format");
        }
        // Computed in 64 bits since frames alone can fill 32. Five mono 8-bit frames give 5 bytes,
        // stored as 8: the 3 bytes of padding are within the limit and 8 is a multiple of 4.
        const uint64_t pcmLength = static_cast<uint64_t>(frames) * channels * (bits / 8);
        if (pcmLength == 0 || storedSize < pcmLength || storedSize - pcmLength > kSndMaxPadding ||
            storedSize % 4 != 0 || storedSize > reader.remaining()) {
            return fail(error, "invalid embedded PCM length");
        }
        std::span<const uint8_t> stored;
        // Cannot run short: storedSize was compared with the remaining bytes just above.
        reader.readSpan(storedSize, stored);
        PcmData& pcm = samples.emplace_back();
        pcm.sampleRate = rate;
        pcm.channels = static_cast<uint16_t>(channels);
        pcm.bitsPerSample = static_cast<uint16_t>(bits);
        // Copies the PCM length, not the stored size, which leaves the padding out.
        pcm.bytes.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(pcmLength));
    }
    if (!reader.atEnd()) {
        return fail(error, "trailing embedded PCM data");
    }
    out = std::move(samples);
    error.clear();
    return true;
}

} // namespace kavel
