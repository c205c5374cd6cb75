#pragma once

// The one way decoders read outside bytes: every read is checked against the bytes present and
// fails (returns false, leaves the output alone) instead of reading past the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace kavel {

inline uint16_t loadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t loadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct ByteReader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;

    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> input) : bytes(input) {}
    ByteReader(const uint8_t* data, size_t size) : bytes(data, size) {}

    size_t size() const { return bytes.size(); }
    size_t remaining() const { return pos <= bytes.size() ? bytes.size() - pos : 0; }
    bool atEnd() const { return pos >= bytes.size(); }
    bool has(size_t count) const { return count <= remaining(); }

    // Moves to an absolute offset; offsets up to and including the end are valid.
    bool seek(size_t offset) {
        if (offset > bytes.size()) {
            return false;
        }
        pos = offset;
        return true;
    }
    bool skip(size_t count) {
        if (!has(count)) {
            return false;
        }
        pos += count;
        return true;
    }

    bool readU8(uint8_t& out) {
        if (!has(1)) {
            return false;
        }
        out = bytes[pos++];
        return true;
    }
    bool readU16(uint16_t& out) {
        if (!has(2)) {
            return false;
        }
        out = loadU16(bytes.data() + pos);
        pos += 2;
        return true;
    }
    bool readU32(uint32_t& out) {
        if (!has(4)) {
            return false;
        }
        out = loadU32(bytes.data() + pos);
        pos += 4;
        return true;
    }
    bool readI16(int16_t& out) {
        uint16_t v = 0;
        if (!readU16(v)) {
            return false;
        }
        out = static_cast<int16_t>(v);
        return true;
    }
    bool readI32(int32_t& out) {
        uint32_t v = 0;
        if (!readU32(v)) {
            return false;
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    bool readF32(float& out) {
        uint32_t v = 0;
        if (!readU32(v)) {
            return false;
        }
        std::memcpy(&out, &v, sizeof out);
        return true;
    }
    // A view of the next count bytes; valid while the underlying buffer lives.
    bool readSpan(size_t count, std::span<const uint8_t>& out) {
        if (!has(count)) {
            return false;
        }
        out = bytes.subspan(pos, count);
        pos += count;
        return true;
    }
    bool readString(size_t count, std::string& out) {
        if (!has(count)) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(bytes.data() + pos), count);
        pos += count;
        return true;
    }
};

} // namespace kavel
