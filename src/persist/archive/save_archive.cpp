#include "persist/archive/save_archive.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kavel {

SaveArchive SaveArchive::writer() {
    SaveArchive archive;
    archive.version = kSaveFormatVersion;
    archive.reading = false;
    return archive;
}

SaveArchive SaveArchive::reader(std::span<const uint8_t> payload, uint32_t version) {
    SaveArchive archive;
    archive.version = version;
    archive.reading = true;
    archive.input = payload.data();
    archive.inputSize = payload.size();
    return archive;
}

void SaveArchive::fail(const char* message) { throw Failure(message); }

void SaveArchive::enter() {
    if (++depth > kSaveDepthLimit) {
        fail("Save nesting limit exceeded");
    }
}

uint64_t SaveArchive::transferUInt(uint64_t value, unsigned bytes) {
    SaveDepth scope(*this);
    if (reading) {
        if (unread() < bytes) {
            fail("Truncated save");
        }
        uint64_t result = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            result |= uint64_t{input[position + i]} << (8 * i);
        }
        position += bytes;
        return result;
    }
    if (output.size() + bytes > kSaveOutputLimit) {
        fail("Save exceeds 256 MiB limit");
    }
    const size_t at = output.size();
    output.resize(at + bytes);
    for (unsigned i = 0; i < bytes; ++i) {
        output[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return value;
}

void SaveArchive::transferU64(uint64_t& value) { value = transferUInt(value, 8); }

void SaveArchive::transferInt32(int32_t& value) {
    SaveDepth scope(*this);
    const uint64_t stored = transferUInt(static_cast<uint64_t>(static_cast<int64_t>(value)), 8);
    if (reading) {
        const auto wide = static_cast<int64_t>(stored);
        if (wide < INT32_MIN || wide > INT32_MAX) {
            fail("Saved integer out of range");
        }
        value = static_cast<int32_t>(wide);
    }
}

void SaveArchive::transferUInt32(uint32_t& value) {
    SaveDepth scope(*this);
    const uint64_t stored = transferUInt(value, 8);
    if (reading) {
        if (stored > UINT32_MAX) {
            fail("Saved integer out of range");
        }
        value = static_cast<uint32_t>(stored);
    }
}

void SaveArchive::transferUInt32Bits(int32_t& value) {
    auto bits = static_cast<uint32_t>(value);
    transferUInt32(bits);
    value = static_cast<int32_t>(bits);
}

void SaveArchive::transferInt64Bits(int64_t& value) {
    auto bits = static_cast<uint64_t>(value);
    transferU64(bits);
    value = static_cast<int64_t>(bits);
}

void SaveArchive::transferEnum(uint32_t& value, uint32_t limit) {
    SaveDepth scope(*this);
    if (!reading && value > limit) {
        fail("Invalid save enum");
    }
    transferUInt32(value);
    if (value > limit) {
        fail("Invalid save enum");
    }
}

void SaveArchive::transferEnum(int32_t& value, uint32_t limit) {
    auto bits = static_cast<uint32_t>(value);
    transferEnum(bits, limit);
    value = static_cast<int32_t>(bits);
}

void SaveArchive::transferFloat(float& value) {
    SaveDepth scope(*this);
    if (!reading && !std::isfinite(value)) {
        fail("Non-finite save number");
    }
    const uint64_t stored = transferUInt(std::bit_cast<uint32_t>(value), 8);
    if (reading) {
        if (stored > UINT32_MAX) {
            fail("Saved integer out of range");
        }
        const float read = std::bit_cast<float>(static_cast<uint32_t>(stored));
        if (!std::isfinite(read)) {
            fail("Non-finite save number");
        }
        value = read;
    }
}

void SaveArchive::transferDouble(double& value) {
    SaveDepth scope(*this);
    if (!reading && !std::isfinite(value)) {
        fail("Non-finite save number");
    }
    const uint64_t stored = transferUInt(std::bit_cast<uint64_t>(value), 8);
    if (reading) {
        const double read = std::bit_cast<double>(stored);
        if (!std::isfinite(read)) {
            fail("Non-finite save number");
        }
        value = read;
    }
}

void SaveArchive::transferBool(bool& value) {
    SaveDepth scope(*this);
    const uint64_t stored = transferUInt(value ? 1 : 0, 1);
    if (reading) {
        if (stored > 1) {
            fail("Invalid save boolean");
        }
        value = stored == 1;
    }
}

void SaveArchive::transferString(std::string& value) {
    SaveDepth scope(*this);
    if (!reading && value.size() > kSaveStringLimit) {
        fail("Save string limit exceeded");
    }
    const uint64_t length = transferUInt(value.size(), 8);
    if (reading) {
        if (length > kSaveStringLimit) {
            fail("Save string limit exceeded");
        }
        if (unread() < length) {
            fail("Truncated save string");
        }
        chargeAllocation(length, 1);
        value.assign(reinterpret_cast<const char*>(input + position), static_cast<size_t>(length));
        position += length;
        return;
    }
    if (output.size() + length > kSaveOutputLimit) {
        fail("Save exceeds size limit");
    }
    output.insert(output.end(), value.begin(), value.end());
}

void SaveArchive::chargeAllocation(uint64_t count, uint64_t elementSize) {
    if (!reading || elementSize == 0) {
        return;
    }
    if (budget / elementSize < count) {
        fail("Save allocation limit exceeded");
    }
    budget -= count * elementSize;
}

uint64_t SaveArchive::transferCount(uint64_t count, const char* limitMessage) {
    if (!reading && count > kSaveCollectionLimit) {
        fail(limitMessage);
    }
    const uint64_t stored = transferUInt(count, 8);
    if (reading && (stored > kSaveCollectionLimit || stored > unread())) {
        fail(limitMessage);
    }
    return stored;
}

} // namespace kavel
