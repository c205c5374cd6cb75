#pragma once

// The container's checksum: 64-bit FNV-1a of the payload, equal to fnv1a64 from the offset basis
// on every input, computed faster on payloads where most bytes are zero.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavel {

uint64_t saveChecksum(std::span<const uint8_t> payload);

} // namespace kavel
