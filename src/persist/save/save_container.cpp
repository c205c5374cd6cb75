#include "persist/save/save_container.h"

#include "persist/archive/stored_records.h"
#include "persist/atomic_file.h"
#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/save/save_checksum.h"
#include "persist/save/save_checksum_worker.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <zlib.h>

namespace kavel {

namespace {

constexpr char kPlainMagic[8] = {'K', 'A', 'V', 'L', 'S', 'A', 'V', 'E'};
constexpr char kPackMagic[8] = {'K', 'A', 'V', 'L', 'P', 'A', 'C', 'K'};
// The inflated buffer grows in steps up to the announced size, so a tiny file cannot claim it all.
constexpr size_t kInflateFirstBytes = 1u << 16;
// Deflate codes at most 258 bytes in two bits, so no stream inflates to more than 1,032 times its
// size: the first step takes what the input can hold, and a genuine save never regrows.
constexpr uint64_t kInflateRatioLimit = 1032;
// Below this size a file is summed by the decode itself: its sums cost less than waking the thread.
constexpr size_t kBackgroundSumMinBytes = 16u << 10;
// Below this size the thread inflates a packed file again into a copy of its own, which it sums
// while the decode reads its copy; above it, the thread follows the decode's inflate piece by piece.
constexpr size_t kOwnCopyMaxBytes = 256u << 10;
// Inflating in pieces lets the checksum follow close behind: about eight pieces a file, each
// large enough that publishing it costs nothing beside inflating it.
constexpr size_t kInflatePieceMinBytes = 32u << 10;
constexpr size_t kInflatePieceMaxBytes = 256u << 10;

uint64_t readLittle(const uint8_t* bytes, unsigned count) {
    uint64_t value = 0;
    for (unsigned i = count; i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void appendLittle(std::vector<uint8_t>& out, uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The checks of one stored world that need nothing beyond it.
void validateSavedLevelState(const WorldCheckpoint& world) {
    if (!validateNavigationCheckpoint(world)) {
        SaveArchive::fail("Invalid Spider navigation state");
    }
    if (!validateMissileNavigation(world)) {
        SaveArchive::fail("Invalid native missile navigation state");
    }
    for (const Projectile& projectile : world.projectiles) {
        if (projectile.targetActor && *projectile.targetActor >= world.actors.size()) {
            SaveArchive::fail("Invalid missile target reference");
        }
    }
}

// Leaves new bytes uninitialised: inflate overwrites every byte it reports, and the rest is cut off.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using InflatedBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// The two bytes before a zlib stream, accepted exactly as zlib's own reader accepts them: deflate,
// a window of at most 32 KiB, the check bits, and no preset dictionary.
bool zlibHeaderAccepted(const uint8_t* bytes, size_t size) {
    if (size < 2) {
        return false;
    }
    const unsigned method = bytes[0] & 0x0fu;
    const unsigned windowBits = (bytes[0] >> 4) + 8u;
    const bool presetDictionary = (bytes[1] & 0x20u) != 0;
    return (bytes[0] * 256u + bytes[1]) % 31u == 0 && method == Z_DEFLATED && windowBits <= MAX_WBITS &&
           !presetDictionary;
}

// A packed file's plain form. zlib's Adler-32 of the inflated bytes is not summed during the
// inflate but beside it, on the background thread with the payload's checksum when that runs;
// `adler` is the stream's stored value that the sum must equal.
struct Unpacked {
    InflatedBytes bytes;
    uint32_t adler = 0;
    std::optional<FileSums> sums; // when summed here, not on the thread
};

// Inflates a packed file into its plain form; false with the message on any fault. When the
// buffer is allocated at the announced size at once, which it is for every genuine save, `sum`
// sums the plain form on the background thread (following the inflated bytes, or from a copy the
// thread inflates itself), and the Adler-32 check is left to the caller; otherwise both sums are
// made here and the Adler-32 checked. `out` and `data` must outlive `sum`.
bool unpack(const uint8_t* data, size_t size, Unpacked& out, BackgroundChecksum& sum, std::string& error) {
    if (size < 12) {
        error = "Truncated save";
        return false;
    }
    if (std::memcmp(data + 8, "\x01\x00\x00\x00", 4) != 0) {
        error = "Unsupported save compression version";
        return false;
    }
    if (size < kPackHeaderBytes) {
        error = "Truncated save";
        return false;
    }
    const uint64_t unpacked = readLittle(data + 12, 8);
    if (unpacked < kSaveHeaderBytes || unpacked > kSaveMaxBytes) {
        error = "Invalid uncompressed save size";
        return false;
    }
    // The stream's wrapper is read here and the deflate data inflated raw, so that the Adler-32
    // can run on another thread; a damaged wrapper fails as zlib would fail it.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = "Cannot initialize save decompression";
        return false;
    }
    const uint8_t* packed = data + kPackHeaderBytes;
    const size_t packedSize = size - kPackHeaderBytes;
    if (!zlibHeaderAccepted(packed, packedSize)) {
        inflateEnd(&stream);
        error = "Invalid compressed save data";
        return false;
    }
    // At most 256 MiB of input: it fits one zlib call's counter.
    stream.next_in = const_cast<Bytef*>(packed + 2);
    stream.avail_in = static_cast<uInt>(packedSize - 2);
    InflatedBytes& bytes = out.bytes;
    bytes.clear();
    int result = Z_OK;
    bool ownCopy = false;
    try {
        const uint64_t firstStep = std::max<uint64_t>(kInflateFirstBytes, uint64_t{packedSize} * kInflateRatioLimit);
        size_t piece = std::numeric_limits<size_t>::max();
        size_t produced = 0;
        for (;;) {
            if (produced == bytes.size()) {
                if (bytes.size() == unpacked) {
                    break; // full at the announced size, and the stream goes on
                }
                const uint64_t grown = bytes.empty() ? firstStep : uint64_t{bytes.size()} * 2;
                bytes.resize(static_cast<size_t>(std::min<uint64_t>(unpacked, grown)));
                if (bytes.size() == unpacked && produced == 0 && unpacked >= kBackgroundSumMinBytes) {
                    if (unpacked < kOwnCopyMaxBytes) {
                        ownCopy = sum.startInflating(packed + 2, packedSize - 2, unpacked, bytes.data());
                    } else if (sum.start(bytes.data(), true, false)) {
                        piece = std::clamp<size_t>(bytes.size() / 8, kInflatePieceMinBytes, kInflatePieceMaxBytes);
                    }
                }
            }
            stream.next_out = bytes.data() + produced;
            stream.avail_out = static_cast<uInt>(std::min(bytes.size() - produced, piece));
            const size_t room = stream.avail_out;
            result = inflate(&stream, Z_FINISH);
            produced += room - stream.avail_out;
            if (sum.running) {
                sum.publish(produced);
            }
            if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0) {
                break; // ended, broken, or out of input with room to spare
            }
        }
        bytes.resize(produced);
    } catch (const std::exception& failure) {
        inflateEnd(&stream);
        error = failure.what();
        return false;
    }
    // The deflate data must end exactly at the four bytes of the stored Adler-32.
    const bool whole = result == Z_STREAM_END && bytes.size() == unpacked && stream.avail_in == 4;
    const uint8_t* trailer = stream.next_in;
    inflateEnd(&stream);
    if (!whole) {
        error = "Invalid compressed save data";
        return false;
    }
    out.adler = static_cast<uint32_t>(trailer[0]) << 24 | static_cast<uint32_t>(trailer[1]) << 16 |
                static_cast<uint32_t>(trailer[2]) << 8 | trailer[3];
    // A thread that has not yet begun its own inflate would finish after the decode could have
    // summed alone: the job is taken back.
    if (sum.running && !(ownCopy && sum.takeBack())) {
        sum.close(bytes.size());
        return true;
    }
    out.sums = sumFile(bytes.data(), bytes.size(), true);
    if (out.sums->adler != out.adler) {
        error = "Invalid compressed save data";
        return false;
    }
    return true;
}

// The archive's read of a payload whose checksum holds, or is being summed, and its validation.
bool readPayload(std::span<const uint8_t> payload, uint32_t version, SaveData& out, std::string& error) {
    try {
        SaveData decoded;
        SaveArchive archive = SaveArchive::reader(payload, version);
        transferSaveData(archive, decoded);
        if (archive.unread() != 0) {
            SaveArchive::fail("Trailing save data");
        }
        validateSave(decoded);
        out = std::move(decoded);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

// `sum` may already follow the file, started by the inflate; then `adler` is the value its
// Adler-32 must have, a check that comes before every other. Every check is made in the order of
// the messages, but the read runs on bytes not yet verified: its verdict waits for the sums', so a
// damaged file reports what it reported when the sums came first. The archive reader is safe on
// any bytes.
bool decodePlain(const uint8_t* data, size_t size, SaveData& out, BackgroundChecksum& sum,
                 std::optional<uint32_t> adler, const std::optional<FileSums>& summed, std::string& error) {
    std::optional<FileSums> sums;
    // The first message of a damaged file: the Adler-32's when it fails, else `message`.
    const auto fail = [&](const char* message) {
        if (sum.running) {
            sums = sum.wait();
        }
        error = adler && sums && sums->adler != *adler ? "Invalid compressed save data" : message;
        return false;
    };
    for (size_t i = 0; i < sizeof kPlainMagic; ++i) {
        if (i >= size) {
            return fail("Truncated save");
        }
        if (data[i] != static_cast<uint8_t>(kPlainMagic[i])) {
            return fail("Not a Kavel port save");
        }
    }
    if (size < 12) {
        return fail("Truncated save");
    }
    const auto version = static_cast<uint32_t>(readLittle(data + 8, 4));
    if (version < kOldestSaveFormatVersion || version > kSaveVersion) {
        return fail("Unsupported save version");
    }
    if (size < kSaveHeaderBytes) {
        return fail("Truncated save");
    }
    const uint64_t length = readLittle(data + 12, 8);
    const uint64_t checksum = readLittle(data + 20, 8);
    const size_t payloadSize = size - kSaveHeaderBytes;
    if (length != payloadSize) {
        return fail("Invalid save payload length");
    }
    const std::span<const uint8_t> payload(data + kSaveHeaderBytes, payloadSize);
    if (!sum.running && !summed && size >= kBackgroundSumMinBytes &&
        sum.start(data, false, size < kOwnCopyMaxBytes)) {
        sum.close(size);
    }
    if (!sum.running) {
        if ((summed ? summed->payload : saveChecksum(payload)) != checksum) {
            error = "Save checksum mismatch";
            return false;
        }
        return readPayload(payload, version, out, error);
    }
    SaveData decoded;
    std::string readError;
    const bool read = readPayload(payload, version, decoded, readError);
    sums = sum.wait();
    if (adler && sums->adler != *adler) {
        error = "Invalid compressed save data";
        return false;
    }
    if (sums->payload != checksum) {
        error = "Save checksum mismatch";
        return false;
    }
    if (!read) {
        error = std::move(readError);
        return false;
    }
    out = std::move(decoded);
    error.clear();
    return true;
}

} // namespace

void validateSave(const SaveData& save) {
    if (!isValidSavedLevelPath(save.currentLevel) || !save.levels.contains(save.currentLevel) ||
        save.levels.size() > kMaxSavedLevels) {
        SaveArchive::fail("Invalid saved current level");
    }
    for (const auto& [path, level] : save.levels) {
        if (!isValidSavedLevelPath(path)) {
            SaveArchive::fail("Invalid saved level path");
        }
        if (const std::optional<LevelTransition>& transition = level.world.pendingTransition) {
            const std::string& target = transition->target;
            if (!(!target.empty() && target.front() == '*') && !isValidSavedLevelPath(target)) {
                SaveArchive::fail("Invalid saved transition path");
            }
        }
    }
    for (const auto& [path, level] : save.levels) {
        validateSavedLevelState(level.world);
    }
    if (save.restartCheckpoint) {
        const WorldCheckpoint& restart = save.restartCheckpoint->world;
        validateSavedLevelState(restart);
        const WorldCheckpoint& current = save.levels.at(save.currentLevel).world;
        if (current.contentFingerprint != restart.contentFingerprint || restart.playerIndex >= restart.actors.size() ||
            !restart.actors[restart.playerIndex].alive || restart.pendingTransition) {
            SaveArchive::fail("Invalid restart checkpoint");
        }
    }
}

bool encodeSave(SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    try {
        validateSave(save);
        for (auto& [path, level] : save.levels) {
            prepareCheckpointForSave(level.world);
        }
        if (save.restartCheckpoint) {
            prepareCheckpointForSave(save.restartCheckpoint->world);
        }
        SaveArchive payload = SaveArchive::writer();
        transferSaveData(payload, save);
        if (payload.output.size() > kSaveMaxBytes - kSaveHeaderBytes) {
            SaveArchive::fail("Save exceeds 256 MiB limit");
        }
        SaveArchive header = SaveArchive::writer();
        for (const char c : kPlainMagic) {
            header.transferUInt(static_cast<uint8_t>(c), 1);
        }
        header.transferUInt(kSaveVersion, 4);
        header.transferUInt(payload.output.size(), 8);
        header.transferUInt(saveChecksum(payload.output), 8);
        std::vector<uint8_t> bytes = std::move(header.output);
        bytes.insert(bytes.end(), payload.output.begin(), payload.output.end());
        out = std::move(bytes);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

bool encodeSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    try {
        SaveData copy = save;
        return encodeSave(copy, out, error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

bool decodeSave(const uint8_t* data, size_t size, SaveData& out, std::string& error) {
    if (size > kSaveMaxBytes) {
        error = "Save exceeds 256 MiB limit";
        return false;
    }
    if (size >= sizeof kPackMagic && std::memcmp(data, kPackMagic, sizeof kPackMagic) == 0) {
        Unpacked plain;
        BackgroundChecksum sum; // stops reading the bytes before they are freed
        if (!unpack(data, size, plain, sum, error)) {
            return false;
        }
        const std::optional<uint32_t> adler = sum.running ? std::optional<uint32_t>(plain.adler) : std::nullopt;
        return decodePlain(plain.bytes.data(), plain.bytes.size(), out, sum, adler, plain.sums, error);
    }
    BackgroundChecksum sum;
    return decodePlain(data, size, out, sum, std::nullopt, std::nullopt, error);
}

bool decodeSave(std::span<const uint8_t> bytes, SaveData& out, std::string& error) {
    return decodeSave(bytes.data(), bytes.size(), out, error);
}

bool packSave(std::vector<uint8_t>& bytes, std::string& error) {
    try {
        uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
        std::vector<uint8_t> packed(kPackHeaderBytes + packedSize);
        if (compress2(packed.data() + kPackHeaderBytes, &packedSize, bytes.data(), static_cast<uLong>(bytes.size()),
                      kPackLevel) != Z_OK) {
            error = "Save compression failed";
            return false;
        }
        if (packedSize + kPackHeaderBytes < bytes.size()) {
            std::vector<uint8_t> header(kPackMagic, kPackMagic + sizeof kPackMagic);
            appendLittle(header, kPackVersion, 4);
            appendLittle(header, bytes.size(), 8);
            std::copy(header.begin(), header.end(), packed.begin());
            packed.resize(kPackHeaderBytes + packedSize);
            bytes = std::move(packed);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

bool encodeAndPackSave(SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeSave(save, bytes, error) || !packSave(bytes, error)) {
        return false;
    }
    out = std::move(bytes);
    return true;
}

bool encodeAndPackSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeSave(save, bytes, error) || !packSave(bytes, error)) {
        return false;
    }
    out = std::move(bytes);
    return true;
}

bool readSaveFile(const std::string& path, SaveData& out, std::string& error) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    if (!file) {
        error = "Cannot open save file";
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kSaveMaxBytes) {
        error = "Invalid save file size";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!bytes.empty()) {
        file.seekg(0);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            error = "Cannot read complete save file";
            return false;
        }
    }
    return decodeSave(bytes, out, error);
}

bool writeSaveFile(const std::string& path, SaveData& save, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeAndPackSave(save, bytes, error)) {
        return false;
    }
    return writeFileAtomically(std::filesystem::path(path), bytes, error);
}

bool writeSaveFile(const std::string& path, const SaveData& save, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeAndPackSave(save, bytes, error)) {
        return false;
    }
    return writeFileAtomically(std::filesystem::path(path), bytes, error);
}

} // namespace kavel
