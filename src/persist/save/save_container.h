#pragma once

// The save file: a 28-byte "KAVLSAVE" header (version, payload length, FNV-1a 64 of the payload)
// before the archive payload of one SaveData, or that whole file packed with zlib behind a
// 20-byte "KAVLPACK" header. Every operation returns false with one fixed message on the first
// fault and leaves its output untouched.

#include "persist/save/save_data.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

// The version written; every version from kOldestSaveFormatVersion up to it is read.
inline constexpr uint32_t kSaveVersion = kSaveFormatVersion;
inline constexpr uint64_t kSaveMaxBytes = kSaveOutputLimit; // 1 GiB: input, unpacked and written sizes
inline constexpr size_t kSaveFileReadChunkBytes = 1u << 20; // at most this much per read call
inline constexpr size_t kSaveHeaderBytes = 28;
inline constexpr size_t kPackHeaderBytes = 20;
inline constexpr uint32_t kPackVersion = 1;
inline constexpr int kPackLevel = 1; // the fastest: saves are written while the game runs
inline constexpr const char* kSaveOverLoadLimitText = "Save exceeds load memory limit";

// Validates, prepares every stored world for saving in place and writes the plain form.
bool encodeSave(SaveData& save, std::vector<uint8_t>& out, std::string& error);
// The same on a deep copy: the caller's data stays as it was.
bool encodeSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error);
// Accepts the plain or the packed form; out receives the data only on success.
bool decodeSave(const uint8_t* data, size_t size, SaveData& out, std::string& error);
bool decodeSave(std::span<const uint8_t> bytes, SaveData& out, std::string& error);
// Replaces a plain form by the packed one when that is strictly smaller.
bool packSave(std::vector<uint8_t>& bytes, std::string& error);
// Encodes and packs; a save that would not load again within the decode's limits is refused
// ("Save exceeds load memory limit"). The encode charges what its decode will build, by the
// decode's own charges, so the check costs no decode.
bool encodeAndPackSave(SaveData& save, std::vector<uint8_t>& out, std::string& error);
bool encodeAndPackSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error);
// Reads the whole save file open at fd and decodes it; fd is closed in every case. A descriptor of
// no regular file, or of one larger than kSaveMaxBytes, fails with sizeError, which the caller
// chooses to match the text of its own failed open.
bool readOpenSaveFile(int fd, const char* sizeError, SaveData& out, std::string& error);
// Opens path (links followed) without waiting on a FIFO or a device, and reads it.
bool readSaveFile(const std::string& path, SaveData& out, std::string& error);
// Encodes, packs and writes through the atomic writer; nothing is written when encoding fails.
bool writeSaveFile(const std::string& path, SaveData& save, std::string& error);
bool writeSaveFile(const std::string& path, const SaveData& save, std::string& error);

// Throws the archive's Failure with the message of the first inconsistency.
void validateSave(const SaveData& save);

// The limits of one decode, which the decoder and the writer's check both apply. Before inflating:
// whether a packed file of `fileSize` bytes, its plain form of `plainSize` and zlib's state leave
// anything of the ceiling.
bool packedSaveMayInflate(uint64_t fileSize, uint64_t plainSize, uint64_t ceiling = kSaveDecodeCeiling);
// What is left to what the decode builds once it holds the file and, when packed, the inflated
// plain form in a buffer of `plainCapacity` bytes.
uint64_t saveDecodeBuildBudget(uint64_t fileSize, bool packed, uint64_t plainCapacity,
                               uint64_t ceiling = kSaveDecodeCeiling);

// What a decode of the file charges (the decoder's running total, or the writer's count of it)
// against the budget it has.
struct SaveDecodeCharge {
    uint64_t charged = 0;
    uint64_t budget = 0;
};
// The decode, the writer's check and the write under a given ceiling (tests pass a lower one).
bool decodeSaveWithin(std::span<const uint8_t> bytes, uint64_t ceiling, SaveData& out, SaveDecodeCharge& charge,
                      std::string& error);
bool encodeAndPackSaveWithin(const SaveData& save, uint64_t ceiling, std::vector<uint8_t>& out,
                             SaveDecodeCharge& charge, std::string& error);
// The same for a save whose restart checkpoint may go: one that alone takes the save past the
// load's limit is taken out of `save` and left out of the bytes, with restartLeftOut set, rather
// than the save refused. A save whose current levels alone pass it is refused as above.
bool encodeAndPackSaveLeavingOutRestart(SaveData& save, uint64_t ceiling, std::vector<uint8_t>& out,
                                        SaveDecodeCharge& charge, bool& restartLeftOut, std::string& error);
bool writeSaveFileWithin(const std::string& path, const SaveData& save, uint64_t ceiling, std::string& error);

} // namespace kavel
