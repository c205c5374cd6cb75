/*
 * Links animated terrain tiles to numbered animations. Each source's resource name becomes a path,
 * the file behind it is read once into a table of names and numbers, and the source then gets its
 * path, number and animated flag. Everything is checked before any source is changed, so a failed
 * load leaves the sections as they were.
 */
#include "world/content_readings/animated_terrain.h"

#include "content/byte_reader.h"
#include "content/chunk.h"

#include <array>
#include <cstring>

namespace kavel {

// Walks three streams in step: groups say how many records follow, records give each text length
// and number, and the text stream holds the names. On false, names may already hold part of the
// entries.
bool readAnimationNames(const std::vector<uint8_t>& bytes, AnimationNames& names) {
    ChunkNode root;
    if (!parseChunkFile(bytes, root)) {
        return false;
    }
    const ChunkNode* data = findChunk(root, "DATA");
    const ChunkNode* table = data != nullptr ? findChunk(*data, "NAM_") : nullptr;
    if (table == nullptr || table->data.size() < kStreamTableBytes) {
        return false;
    }
    std::array<ByteVector, 4> entries;
    if (!decodeTerrainNameStreams(*table, entries)) {
        return false;
    }
    const ByteVector& groups = entries[0];
    const ByteVector& records = entries[2];
    const ByteVector& text = entries[3];
    if (groups.size() % kAnimationGroupBytes != 0 || records.size() % kAnimationNameRecordBytes != 0) {
        return false;
    }
    ByteReader groupReader(groups.data(), groups.size());
    ByteReader recordReader(records.data(), records.size());
    ByteReader textReader(text.data(), text.size());
    while (!groupReader.atEnd()) {
        uint32_t count = 0;
        std::string tag;
        groupReader.readU32(count);
        groupReader.readString(4, tag);
        const bool animations = tag == "ANM_";
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            uint32_t number = 0;
            // A group count larger than the records left fails here at the first missing record.
            if (!recordReader.readU32(length) || !recordReader.readU32(number) || !recordReader.skip(4)) {
                return false;
            }
            std::span<const uint8_t> name;
            if (length == 0 || !textReader.readSpan(length, name)) {
                return false;
            }
            // The length covers the terminating zero, and bytes after it are ignored: length 5
            // over "run" and two zeros gives "run". A name without a zero is refused.
            const void* zero = std::memchr(name.data(), 0, name.size());
            if (zero == nullptr) {
                return false;
            }
            // Other groups and number 0 are read but not stored, since skipping them would put the
            // readers out of step. For a repeated name emplace keeps the first number.
            if (animations && number != 0) {
                const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - name.data());
                names.emplace(std::string(reinterpret_cast<const char*>(name.data()), nameLength), number);
            }
        }
    }
    // Left-over records or text mean the streams disagree, so that fails too.
    return recordReader.atEnd() && textReader.atEnd();
}

// Keeps the resource from "/data/" on and puts the level path's first folder before it:
// "C:\Game\Data\A.ani" with level "Mods\maps\one" gives "Mods/data/a.ani". The resource is
// lower-cased, the level folder keeps its case. Without "/data/" the lowered resource is returned
// alone.
std::string resolveTerrainPath(const std::string& resource, const std::string& levelPath) {
    std::string lowered = resource;
    for (char& c : lowered) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string level = levelPath;
    for (char& c : level) {
        if (c == '\\') {
            c = '/';
        }
    }
    const size_t data = lowered.find("/data/");
    if (lowered.size() < 6 || data == std::string::npos) {
        return lowered;
    }
    const size_t slash = level.find('/');
    return level.substr(0, slash) + lowered.substr(data);
}

bool loadAnimatedTerrain(NativeTileSections& sections, const std::string& levelPath, const ContentFileReader& reader,
                         std::string& error) {
    std::map<std::string, AnimationNames> cache;
    for (const NativeTileSource& source : sections.sources) {
        if (source.sourceKind != kNativeSourceAnim) {
            continue;
        }
        const std::string path = resolveTerrainPath(source.resource, levelPath);
        auto found = cache.find(path);
        if (found == cache.end()) {
            // The entry goes in before the file is read; a failed read ends the whole load, so a
            // half-filled table is never looked up.
            found = cache.emplace(path, AnimationNames{}).first;
            std::vector<uint8_t> bytes;
            if (!reader || !reader(path, bytes) || !readAnimationNames(bytes, found->second)) {
                error = "invalid original animated terrain resource: " + path;
                return false;
            }
        }
        if (found->second.find(source.animation) == found->second.end()) {
            error = "missing original terrain animation: " + path + " : " + source.animation;
            return false;
        }
    }
    for (NativeTileSource& source : sections.sources) {
        if (source.sourceKind == kNativeSourceAnim) {
            source.resolvedPath = resolveTerrainPath(source.resource, levelPath);
            // Neither lookup needs a check, because the first pass found this same path and
            // animation name or returned.
            source.animationNumber = cache.find(source.resolvedPath)->second.find(source.animation)->second;
            source.flags |= kNativeFlagAnimated;
        } else if (source.sourceKind == kNativeSourceBitmap) {
            // Bitmap sources lose a flag they may have come with; sources of other kinds keep
            // theirs.
            source.flags &= ~kNativeFlagAnimated;
        }
    }
    error.clear();
    return true;
}

} // namespace kavel
