#pragma once

// The container's checksum: 64-bit FNV-1a of the payload, equal to fnv1a64 from the offset basis
// on every input, computed faster on payloads where most bytes are zero; and the packed form's
// Adler-32, equal to zlib's adler32_z on every input, computed with vector instructions.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavel {

uint64_t saveChecksum(std::span<const uint8_t> payload);
// Streams as fnv1a64 does: the sum of a payload cut anywhere is the sum of its pieces in order.
uint64_t continueSaveChecksum(uint64_t state, std::span<const uint8_t> bytes);
// Streams as adler32_z does; 1 is the sum of no bytes.
uint32_t continueAdler32(uint32_t adler, std::span<const uint8_t> bytes);
// Both of the above over the same bytes, in one pass.
void continueBothSums(uint64_t& checksum, uint32_t& adler, std::span<const uint8_t> bytes);

} // namespace kavel
