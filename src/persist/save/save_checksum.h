#pragma once

// The container's checksum: 64-bit FNV-1a of the payload, equal to fnv1a64 from the offset basis
// on every input, computed faster on payloads where most bytes are zero.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavel {

uint64_t saveChecksum(std::span<const uint8_t> payload);
// Streams as fnv1a64 does: the sum of a payload cut anywhere is the sum of its pieces in order.
uint64_t continueSaveChecksum(uint64_t state, std::span<const uint8_t> bytes);

} // namespace kavel
