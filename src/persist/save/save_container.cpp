#include "persist/save/save_container.h"

#include "content/level_path.h"
#include "persist/archive/stored_records.h"
#include "persist/atomic_file.h"
#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/save/save_checksum.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

namespace {

constexpr char kPlainMagic[8] = {'K', 'A', 'V', 'L', 'S', 'A', 'V', 'E'};
constexpr char kPackMagic[8] = {'K', 'A', 'V', 'L', 'P', 'A', 'C', 'K'};
// The inflated buffer grows in steps up to the announced size, so a tiny file cannot claim it all.
constexpr size_t kInflateFirstBytes = 1u << 16;
// Deflate codes at most 258 bytes in two bits, so no stream inflates to more than 1,032 times its
// size: the first step takes what the input can hold, and a genuine save never regrows.
constexpr uint64_t kInflateRatioLimit = 1032;
// zlib's inflate state and its 32 KiB window, held while a packed file is inflated.
constexpr uint64_t kInflateStateBytes = 64 * 1024;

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
    if (const CheckpointFault fault = findNavigationFault(world); fault != CheckpointFault::None) {
        SaveArchive::fail(saveFaultMessage(fault));
    }
    if (const CheckpointFault fault = findMissileNavigationFault(world); fault != CheckpointFault::None) {
        SaveArchive::fail(saveFaultMessage(fault));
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

// Inflates a packed file into its plain form; false with the message on any fault. zlib checks
// the stream's wrapper and its Adler-32 itself.
bool unpack(const uint8_t* data, size_t size, InflatedBytes& bytes, std::string& error) {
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
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "Cannot initialize save decompression";
        return false;
    }
    const size_t packedSize = size - kPackHeaderBytes;
    // At most 1 GiB of input: it fits one zlib call's counter.
    stream.next_in = const_cast<Bytef*>(data + kPackHeaderBytes);
    stream.avail_in = static_cast<uInt>(packedSize);
    bytes.clear();
    int result = Z_OK;
    try {
        const uint64_t firstStep = std::max<uint64_t>(kInflateFirstBytes, uint64_t{packedSize} * kInflateRatioLimit);
        size_t produced = 0;
        for (;;) {
            if (produced == bytes.size()) {
                if (bytes.size() == unpacked) {
                    break; // full at the announced size, and the stream goes on
                }
                const uint64_t grown = bytes.empty() ? firstStep : uint64_t{bytes.size()} * 2;
                bytes.resize(static_cast<size_t>(std::min<uint64_t>(unpacked, grown)));
            }
            stream.next_out = bytes.data() + produced;
            stream.avail_out = static_cast<uInt>(bytes.size() - produced);
            const size_t room = stream.avail_out;
            result = inflate(&stream, Z_FINISH);
            produced += room - stream.avail_out;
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
    // The stream must end, checksum included, exactly at the end of the file.
    const bool whole = result == Z_STREAM_END && bytes.size() == unpacked && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) {
        error = "Invalid compressed save data";
        return false;
    }
    return true;
}

// The archive's read of a payload whose checksum holds, and its validation, within `budget`.
bool readPayload(std::span<const uint8_t> payload, uint32_t version, uint64_t budget, SaveData& out,
                 SaveDecodeCharge& charge, std::string& error) {
    SaveArchive archive = SaveArchive::reader(payload, version);
    archive.budget = budget;
    charge.budget = budget;
    try {
        SaveData decoded;
        transferSaveData(archive, decoded);
        charge.charged = archive.charged;
        if (archive.unread() != 0) {
            SaveArchive::fail("Trailing save data");
        }
        validateSave(decoded);
        out = std::move(decoded);
    } catch (const std::exception& failure) {
        charge.charged = archive.charged;
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

// `budget`: what is left to what the decode builds.
bool decodePlain(const uint8_t* data, size_t size, uint64_t budget, SaveData& out, SaveDecodeCharge& charge,
                 std::string& error) {
    for (size_t i = 0; i < sizeof kPlainMagic; ++i) {
        if (i >= size) {
            error = "Truncated save";
            return false;
        }
        if (data[i] != static_cast<uint8_t>(kPlainMagic[i])) {
            error = "Not a Kavel port save";
            return false;
        }
    }
    if (size < 12) {
        error = "Truncated save";
        return false;
    }
    const auto version = static_cast<uint32_t>(readLittle(data + 8, 4));
    if (version < kOldestSaveFormatVersion || version > kSaveVersion) {
        error = "Unsupported save version";
        return false;
    }
    if (size < kSaveHeaderBytes) {
        error = "Truncated save";
        return false;
    }
    const uint64_t length = readLittle(data + 12, 8);
    const uint64_t checksum = readLittle(data + 20, 8);
    const size_t payloadSize = size - kSaveHeaderBytes;
    if (length != payloadSize) {
        error = "Invalid save payload length";
        return false;
    }
    const std::span<const uint8_t> payload(data + kSaveHeaderBytes, payloadSize);
    if (saveChecksum(payload) != checksum) {
        error = "Save checksum mismatch";
        return false;
    }
    return readPayload(payload, version, budget, out, charge, error);
}

bool isPacked(const uint8_t* data, size_t size) {
    return size >= sizeof kPackMagic && std::memcmp(data, kPackMagic, sizeof kPackMagic) == 0;
}

} // namespace

bool packedSaveMayInflate(uint64_t fileSize, uint64_t plainSize, uint64_t ceiling) {
    return saveDecodeBudget(heapBlockBytes(fileSize) + kInflateStateBytes + heapBlockBytes(plainSize), ceiling) != 0;
}

uint64_t saveDecodeBuildBudget(uint64_t fileSize, bool packed, uint64_t plainCapacity, uint64_t ceiling) {
    // The caller's bytes count in what the decode holds at its peak; zlib's state is gone by then.
    const uint64_t held = heapBlockBytes(fileSize) + (packed ? heapBlockBytes(plainCapacity) : 0);
    return saveDecodeBudget(held, ceiling);
}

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
            if (!isValidTransitionTarget(transition->target)) {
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

namespace {

// Fills in the plain form's payload length and checksum behind its magic and version.
void sealPlain(std::vector<uint8_t>& plain) {
    const std::span<const uint8_t> payload(plain.data() + kSaveHeaderBytes, plain.size() - kSaveHeaderBytes);
    const uint64_t fields[2] = {payload.size(), saveChecksum(payload)};
    for (unsigned f = 0; f < 2; ++f) {
        for (unsigned i = 0; i < 8; ++i) {
            plain[12 + 8 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
        }
    }
}

// The plain form in one buffer: the header's place is kept while the payload is written behind
// it, then its length and checksum are filled in. The archive's output limit is the file's.
// `charged` receives what reading the payload back will charge; `cut`, where in the file the
// restart checkpoint begins.
template <class WritePayload>
bool writePlain(const SaveData& save, std::vector<uint8_t>& out, uint64_t& charged, RestartCheckpointCut& cut,
                std::string& error, WritePayload&& writePayload) {
    try {
        validateSave(save);
        SaveArchive archive = SaveArchive::writer();
        for (const char c : kPlainMagic) {
            archive.transferUInt(static_cast<uint8_t>(c), 1);
        }
        archive.transferUInt(kSaveVersion, 4);
        archive.transferUInt(0, 8);
        archive.transferUInt(0, 8);
        writePayload(archive, cut);
        if (archive.output.size() > kSaveMaxBytes) {
            SaveArchive::fail("Save exceeds 1 GiB limit");
        }
        sealPlain(archive.output);
        out = std::move(archive.output);
        charged = archive.charged;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

bool encodeCharged(SaveData& save, std::vector<uint8_t>& out, uint64_t& charged, RestartCheckpointCut& cut,
                   std::string& error) {
    return writePlain(save, out, charged, cut, error, [&](SaveArchive& archive, RestartCheckpointCut& at) {
        for (auto& [path, level] : save.levels) {
            prepareCheckpointForSave(level.world);
        }
        if (save.restartCheckpoint) {
            prepareCheckpointForSave(save.restartCheckpoint->world);
        }
        transferSaveData(archive, save, &at);
    });
}

bool encodeCharged(const SaveData& save, std::vector<uint8_t>& out, uint64_t& charged, RestartCheckpointCut& cut,
                   std::string& error) {
    return writePlain(save, out, charged, cut, error,
                      [&](SaveArchive& archive, RestartCheckpointCut& at) { writePreparedSaveData(archive, save, &at); });
}

} // namespace

bool encodeSave(SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    uint64_t charged = 0;
    RestartCheckpointCut cut;
    return encodeCharged(save, out, charged, cut, error);
}

bool encodeSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    uint64_t charged = 0;
    RestartCheckpointCut cut;
    return encodeCharged(save, out, charged, cut, error);
}

bool decodeSaveWithin(std::span<const uint8_t> bytes, uint64_t ceiling, SaveData& out, SaveDecodeCharge& charge,
                      std::string& error) {
    charge = SaveDecodeCharge{};
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size > kSaveMaxBytes) {
        error = "Save exceeds 1 GiB limit";
        return false;
    }
    if (isPacked(data, size)) {
        // A packed file, its plain form and zlib's state are held at once: refused before
        // inflating when they alone would pass the ceiling.
        if (size >= kPackHeaderBytes && std::memcmp(data + 8, "\x01\x00\x00\x00", 4) == 0) {
            const uint64_t unpacked = readLittle(data + 12, 8);
            if (unpacked >= kSaveHeaderBytes && unpacked <= kSaveMaxBytes &&
                !packedSaveMayInflate(size, unpacked, ceiling)) {
                error = "Save allocation limit exceeded";
                return false;
            }
        }
        InflatedBytes plain;
        if (!unpack(data, size, plain, error)) {
            return false;
        }
        // The buffer of a file the game wrote is exactly its plain size; a made-up stream that
        // regrew it is held at what it really took.
        const uint64_t capacity = std::max<uint64_t>(plain.capacity(), plain.size());
        return decodePlain(plain.data(), plain.size(), saveDecodeBuildBudget(size, true, capacity, ceiling), out,
                           charge, error);
    }
    return decodePlain(data, size, saveDecodeBuildBudget(size, false, 0, ceiling), out, charge, error);
}

bool decodeSave(const uint8_t* data, size_t size, SaveData& out, std::string& error) {
    SaveDecodeCharge charge;
    return decodeSaveWithin(std::span<const uint8_t>(data, size), kSaveDecodeCeiling, out, charge, error);
}

bool decodeSave(std::span<const uint8_t> bytes, SaveData& out, std::string& error) {
    return decodeSave(bytes.data(), bytes.size(), out, error);
}

namespace {

// The packed form of a plain one into `packed`, left empty when it would not be strictly smaller.
bool packInto(const std::vector<uint8_t>& plain, std::vector<uint8_t>& packed, std::string& error) {
    packed.clear();
    try {
        uLongf packedSize = compressBound(static_cast<uLong>(plain.size()));
        std::vector<uint8_t> bytes(kPackHeaderBytes + packedSize);
        if (compress2(bytes.data() + kPackHeaderBytes, &packedSize, plain.data(), static_cast<uLong>(plain.size()),
                      kPackLevel) != Z_OK) {
            error = "Save compression failed";
            return false;
        }
        if (packedSize + kPackHeaderBytes < plain.size()) {
            std::vector<uint8_t> header(kPackMagic, kPackMagic + sizeof kPackMagic);
            appendLittle(header, kPackVersion, 4);
            appendLittle(header, plain.size(), 8);
            std::copy(header.begin(), header.end(), bytes.begin());
            bytes.resize(kPackHeaderBytes + packedSize);
            packed = std::move(bytes);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

} // namespace

bool packSave(std::vector<uint8_t>& bytes, std::string& error) {
    std::vector<uint8_t> packed;
    if (!packInto(bytes, packed, error)) {
        return false;
    }
    if (!packed.empty()) {
        bytes = std::move(packed);
    }
    return true;
}

namespace {

// Whether the decode of the file kept (packed or plain) can pay what the encode charged.
bool loadsWithin(const std::vector<uint8_t>& packed, uint64_t plainBytes, uint64_t ceiling,
                 SaveDecodeCharge& charge) {
    const uint64_t fileBytes = packed.empty() ? plainBytes : packed.size();
    charge.budget = saveDecodeBuildBudget(fileBytes, !packed.empty(), plainBytes, ceiling);
    return !(!packed.empty() && !packedSaveMayInflate(fileBytes, plainBytes, ceiling)) &&
           charge.charged <= charge.budget;
}

// The plain form without its restart checkpoint: cut where it began, an absent flag behind.
void cutRestartCheckpoint(std::vector<uint8_t>& plain, const RestartCheckpointCut& cut, SaveDecodeCharge& charge) {
    plain.resize(static_cast<size_t>(cut.outputBytes));
    plain.push_back(0);
    sealPlain(plain);
    charge.charged = cut.charged;
}

// A save is written only if it loads again: the encode charged what its decode will build, by the
// decode's own rules, and the decode of the file kept (packed or plain) must be able to pay it.
// With `restartLeftOut` given, a restart checkpoint that alone takes the save past that is cut
// from the bytes instead, without a second encode: the save's last record, it is cut from the
// plain form, and the plain form is kept until the packed one is judged.
template <class Save>
bool encodePackAndCheck(Save& save, uint64_t ceiling, std::vector<uint8_t>& out, SaveDecodeCharge& charge,
                        bool* restartLeftOut, std::string& error) {
    charge = SaveDecodeCharge{};
    std::vector<uint8_t> plain;
    RestartCheckpointCut cut;
    if (!encodeCharged(save, plain, charge.charged, cut, error)) {
        return false;
    }
    const bool mayCut = restartLeftOut != nullptr && save.restartCheckpoint.has_value();
    bool cutOff = false;
    // The plain form is the cheapest to decode: past its budget, no form with the record loads.
    if (mayCut && charge.charged > saveDecodeBuildBudget(plain.size(), false, 0, ceiling)) {
        cutRestartCheckpoint(plain, cut, charge);
        cutOff = true;
    }
    if constexpr (!std::is_const_v<Save>) {
        if (cutOff) {
            save.restartCheckpoint.reset(); // its world is not held through the packing
        }
    }
    std::vector<uint8_t> packed;
    if (!packInto(plain, packed, error)) {
        return false;
    }
    if (!loadsWithin(packed, plain.size(), ceiling, charge)) {
        if (!mayCut || cutOff) {
            error = kSaveOverLoadLimitText;
            return false;
        }
        std::vector<uint8_t>().swap(packed);
        cutRestartCheckpoint(plain, cut, charge);
        cutOff = true;
        if constexpr (!std::is_const_v<Save>) {
            save.restartCheckpoint.reset();
        }
        if (!packInto(plain, packed, error)) {
            return false;
        }
        if (!loadsWithin(packed, plain.size(), ceiling, charge)) {
            error = kSaveOverLoadLimitText;
            return false;
        }
    }
    if (packed.empty()) {
        out = std::move(plain);
    } else {
        std::vector<uint8_t>().swap(plain);
        out = std::move(packed);
    }
    if (restartLeftOut != nullptr) {
        *restartLeftOut = cutOff;
    }
    error.clear();
    return true;
}

} // namespace

bool encodeAndPackSave(SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    SaveDecodeCharge charge;
    return encodePackAndCheck(save, kSaveDecodeCeiling, out, charge, nullptr, error);
}

bool encodeAndPackSave(const SaveData& save, std::vector<uint8_t>& out, std::string& error) {
    SaveDecodeCharge charge;
    return encodePackAndCheck(save, kSaveDecodeCeiling, out, charge, nullptr, error);
}

bool encodeAndPackSaveWithin(const SaveData& save, uint64_t ceiling, std::vector<uint8_t>& out,
                             SaveDecodeCharge& charge, std::string& error) {
    return encodePackAndCheck(save, ceiling, out, charge, nullptr, error);
}

bool encodeAndPackSaveLeavingOutRestart(SaveData& save, uint64_t ceiling, std::vector<uint8_t>& out,
                                        SaveDecodeCharge& charge, bool& restartLeftOut, std::string& error) {
    restartLeftOut = false;
    return encodePackAndCheck(save, ceiling, out, charge, &restartLeftOut, error);
}

bool readOpenSaveFile(int fd, const char* sizeError, SaveData& out, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > kSaveMaxBytes) {
        ::close(fd);
        error = sizeError;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t ask = std::min(bytes.size() - done, kSaveFileReadChunkBytes);
        const ssize_t got = ::read(fd, bytes.data() + done, ask);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            error = "Cannot read complete save file";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return decodeSave(bytes, out, error);
}

bool readSaveFile(const std::string& path, SaveData& out, std::string& error) {
    // Opened without waiting: a FIFO or a device given as the save is refused at once, never read.
    int code = 0;
    const int fd = openRegularFileForReading(std::filesystem::path(path), code);
    if (fd < 0) {
        error = "Cannot open save file";
        return false;
    }
    return readOpenSaveFile(fd, "Invalid save file size", out, error);
}

bool writeSaveFile(const std::string& path, SaveData& save, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeAndPackSave(save, bytes, error)) {
        return false;
    }
    return writeFileAtomically(std::filesystem::path(path), bytes, error);
}

bool writeSaveFile(const std::string& path, const SaveData& save, std::string& error) {
    return writeSaveFileWithin(path, save, kSaveDecodeCeiling, error);
}

bool writeSaveFileWithin(const std::string& path, const SaveData& save, uint64_t ceiling, std::string& error) {
    std::vector<uint8_t> bytes;
    SaveDecodeCharge charge;
    if (!encodeAndPackSaveWithin(save, ceiling, bytes, charge, error)) {
        return false;
    }
    return writeFileAtomically(std::filesystem::path(path), bytes, error);
}

} // namespace kavel
