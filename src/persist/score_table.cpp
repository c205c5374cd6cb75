#include "persist/score_table.h"

#include "content/byte_reader.h"
#include "content/resource_store.h"
#include "persist/atomic_file.h"
#include "persist/refused_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

ScoreFileReadHook scoreFileReadTestHook = nullptr;
ScoreMoveHook scoreMoveTestHook = nullptr;
ScoreStoreHook scoreStoreTestHook = nullptr;
int scoreLockWaitTestMs = kScoreLockWaitMs;

namespace {

constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();

// Neutral call signs of the generated table: one for the top row, ten drawn for the others.
constexpr const char* kTopName = "VANGUARD";
constexpr const char* kNames[10] = {"RIDGE", "ALDER", "SPARK", "HALCYON", "MOSS",
                                    "CINDER", "TALON", "BRINE", "QUILL", "FLINT"};

// A draw in 0..n-1 by the multiply-and-reject rule, so the table never depends on a library's
// distribution code.
uint32_t drawBelow(std::mt19937& engine, uint32_t n) {
    const uint32_t threshold = (0u - n) % n; // 2^32 mod n
    for (;;) {
        const uint64_t product = static_cast<uint64_t>(engine()) * n;
        if (static_cast<uint32_t>(product) >= threshold) {
            return static_cast<uint32_t>(product >> 32);
        }
    }
}

uint32_t clampU32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, kU32Max));
}

// Tower, level, killed, money, hit percentage and shots, compared as unsigned numbers.
int compareRank(const ScoreEntry& a, const ScoreEntry& b) {
    const std::array<uint32_t, 6> left = {a.tower, a.level, a.killed, a.money, a.hitPercent, a.shots};
    const std::array<uint32_t, 6> right = {b.tower, b.level, b.killed, b.money, b.hitPercent, b.shots};
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

// Holds the score folder's flock for one store, so that two copies of the game never interleave
// their read, insert and write. Advisory and on the folder itself: no file is added beside the
// user's. Where the file system has no flock (some NFS and FUSE mounts) the store goes on without;
// a lock held longer than kScoreLockWaitMs (another program's, or a stalled copy's) is not waited
// for any longer: the store's check before its move keeps what that copy writes meanwhile.
class ScoreFolderLock {
public:
    explicit ScoreFolderLock(const std::filesystem::path& folder) {
        const std::filesystem::path opened = folder.empty() ? std::filesystem::path(".") : folder;
        fd_ = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scoreLockWaitTestMs);
        for (;;) {
            const FileLockHook hook = fileLockTestHook;
            const int hooked = hook != nullptr ? hook(fd_) : 0;
            if (hooked == 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            const int code = hooked != 0 ? hooked : errno;
            if (code == EINTR) {
                continue;
            }
            if (code != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                if (code == EWOULDBLOCK) {
                    std::fprintf(stderr, "scores: the score folder %s stayed locked; storing without the lock\n",
                                 opened.c_str());
                }
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ScoreFolderLock(const ScoreFolderLock&) = delete;
    ScoreFolderLock& operator=(const ScoreFolderLock&) = delete;
    ~ScoreFolderLock() {
        if (fd_ >= 0) {
            ::close(fd_); // closing the only descriptor of it releases the lock
        }
    }

private:
    int fd_ = -1;
};

uint64_t playClockMs(double clockMs) {
    if (!(clockMs > 0.0)) {
        return 0; // not positive, or NaN
    }
    if (clockMs >= 18446744073709551616.0) {
        return std::numeric_limits<uint64_t>::max(); // 2^64 or more, infinity included
    }
    return static_cast<uint64_t>(clockMs);
}

} // namespace

std::vector<uint8_t> formatScoreFile(const ScoreTable& table) {
    std::vector<uint8_t> image;
    image.reserve(kScoreFileSize);
    for (const ScoreEntry& e : table) {
        for (uint32_t v : {e.spare0, e.spare1, e.tower, e.level, e.killed, e.money, e.hitPercent, e.shots, e.hours,
                           e.minutes, e.seconds, e.spare2, e.spare3}) {
            for (int shift = 0; shift < 32; shift += 8) {
                image.push_back(static_cast<uint8_t>(v >> shift));
            }
        }
        const size_t nameBytes = std::min(e.name.size(), kScoreNameMaxLength);
        image.insert(image.end(), e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(nameBytes));
        image.insert(image.end(), kScoreFileNameSize - nameBytes, 0);
    }
    return image;
}

ScoreTable makeDefaultScoreTable(uint32_t seed) {
    std::mt19937 engine(seed);
    ScoreTable table;
    for (uint32_t i = 0; i < kScoreTableRows; ++i) {
        const uint32_t a = static_cast<uint32_t>(kScoreTableRows) - i;
        ScoreEntry& e = table[i];
        e.tower = std::max(1u, 3 * a / 20);
        const uint32_t levels = e.tower == 1 ? 5 : e.tower == 2 ? 8 : 11;
        e.level = std::max(1u, levels * a / 20);
        e.hitPercent = std::max(1u, 60 * a / 20);
        e.hours = engine() >> 28;
        e.minutes = drawBelow(engine, 60);
        e.seconds = drawBelow(engine, 60);
        const uint32_t f = std::max(1u, e.hours);
        e.shots = f * (500 + drawBelow(engine, 501));
        e.killed = f * (45 + drawBelow(engine, 46));
        e.money = f * a * 1000;
        e.name = i == 0 ? kTopName : kNames[drawBelow(engine, 10)];
    }
    return table;
}

bool parseOriginalScoreFile(std::span<const uint8_t> bytes, ScoreTable& out, std::string& error) {
    if (bytes.size() != kScoreFileSize) {
        error = "Invalid original score file size";
        return false;
    }
    ByteReader reader(bytes);
    ScoreTable table;
    for (ScoreEntry& e : table) {
        for (uint32_t* field : {&e.spare0, &e.spare1, &e.tower, &e.level, &e.killed, &e.money, &e.hitPercent,
                                &e.shots, &e.hours, &e.minutes, &e.seconds, &e.spare2, &e.spare3}) {
            reader.readU32(*field);
        }
        const uint8_t* name = bytes.data() + reader.pos;
        const size_t length = std::find(name, name + kScoreFileNameSize, uint8_t{0}) - name;
        e.name.assign(reinterpret_cast<const char*>(name), length); // a name without NUL keeps all 20 bytes
        reader.skip(kScoreFileNameSize);
    }
    out = std::move(table);
    error.clear();
    return true;
}

namespace {

// Reads the score file open as fd (opened without waiting) and closes it; opened tells whether it
// was a regular file of the right size.
ScoreFileRead readOpenScoreFile(int fd, ScoreTable& out, std::string& error, bool& opened) {
    opened = false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = errno;
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        error = folder ? systemErrorText(EISDIR) : info.st_mode != 0 ? kNotRegularFileText : systemErrorText(code);
        return ScoreFileRead::unreadable;
    }
    if (static_cast<uint64_t>(info.st_size) != kScoreFileSize) {
        ::close(fd);
        error = "Invalid original score file size";
        return ScoreFileRead::refused;
    }
    opened = true;
    std::vector<uint8_t> bytes(kScoreFileSize);
    size_t got = 0;
    int readError = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            readError = errno;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        // A read error, or a file cut short while it was read: neither says anything of its bytes.
        error = readError != 0 ? systemErrorText(readError) : "Cannot read score file";
        return ScoreFileRead::unreadable;
    }
    return parseOriginalScoreFile(bytes, out, error) ? ScoreFileRead::read : ScoreFileRead::refused;
}

// readScoreFileNow, telling in opened whether a regular file was opened at all.
ScoreFileRead readScoreFileOpened(const std::string& path, ScoreTable& out, std::string& error,
                                  FileIdentity* identity, bool& opened) {
    opened = false;
    // Non-blocking so that a FIFO cannot stall; only a regular file is a score file.
    const int hooked = scoreFileReadTestHook != nullptr ? scoreFileReadTestHook(path) : 0;
    const int fd = hooked != 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int openError = hooked != 0 ? hooked : errno;
    if (identity != nullptr) {
        *identity = fileIdentityOf(fd);
    }
    if (fd < 0) {
        error = systemErrorText(openError);
        return openError == ENOENT || openError == ENOTDIR ? ScoreFileRead::missing : ScoreFileRead::unreadable;
    }
    return readOpenScoreFile(fd, out, error, opened);
}

} // namespace

ScoreFileRead readScoreFileNow(const std::string& path, ScoreTable& out, std::string& error, FileIdentity* identity) {
    bool opened = false;
    return readScoreFileOpened(path, out, error, identity, opened);
}

bool readScoreFile(const std::string& path, ScoreTable& out, std::string& error, FileIdentity* identity) {
    bool opened = false;
    const ScoreFileRead outcome = readScoreFileOpened(path, out, error, identity, opened);
    if (outcome == ScoreFileRead::missing || outcome == ScoreFileRead::unreadable) {
        error = opened ? "Cannot read score file" : "Cannot open score file";
    }
    return outcome == ScoreFileRead::read;
}

bool writeScoreFile(const std::string& path, const ScoreTable& table, std::string& error) {
    return writeFileAtomically(std::filesystem::path(path), formatScoreFile(table), error);
}

ScoreEntry makeScoreEntry(const std::string& name, uint32_t tower, uint32_t level, uint32_t killed, uint32_t money,
                          uint64_t playMs, uint32_t hits, uint32_t misses) {
    ScoreEntry e;
    e.name = name.substr(0, kScoreNameMaxLength);
    e.tower = tower;
    e.level = level;
    e.killed = killed;
    e.money = money;
    e.hours = static_cast<uint32_t>((playMs / 3600000) % 60);
    e.minutes = static_cast<uint32_t>((playMs / 60000) % 60);
    e.seconds = static_cast<uint32_t>((playMs / 1000) % 60);
    const uint64_t shots = static_cast<uint64_t>(hits) + misses;
    e.shots = clampU32(shots);
    e.hitPercent = shots == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(hits) * 100 / shots);
    return e;
}

namespace {

// Walks up from the last row while the entry is not smaller (greater, with aboveTies off); it goes
// below the row that stops it.
int insertRow(ScoreTable& table, const ScoreEntry& entry, bool aboveTies) {
    const int passes = aboveTies ? 0 : 1;
    int row = static_cast<int>(kScoreTableRows) - 1;
    while (row >= 0 && compareRank(entry, table[static_cast<size_t>(row)]) >= passes) {
        --row;
    }
    const auto at = static_cast<size_t>(row + 1);
    if (at == kScoreTableRows) {
        return 0;
    }
    std::move_backward(table.begin() + static_cast<std::ptrdiff_t>(at), table.end() - 1, table.end());
    table[at] = entry;
    table[at].name.resize(std::min(entry.name.size(), kScoreNameMaxLength));
    return static_cast<int>(at) + 1;
}

} // namespace

int insertScore(ScoreTable& table, const ScoreEntry& entry) {
    return insertRow(table, entry, true);
}

std::string refusedScoreFileNotice(const std::string& reason) {
    return "Score file not used: " + reason + ". A new table is shown.";
}

std::string keptScoreFileNotice(const std::filesystem::path& keptAt) {
    return "Old score file kept as " + keptAt.filename().string() + "; a new table was started.";
}

std::string unsavedScoreNotice(const std::string& reason) {
    return "Score not saved: " + reason;
}

namespace {

ScoreEntry asWritten(ScoreEntry entry) {
    entry.name.resize(std::min(entry.name.size(), kScoreNameMaxLength));
    return entry;
}

// How many rows of table are row as the file stores it (names cut to what this program writes).
long rowCount(const ScoreTable& table, const ScoreEntry& row) {
    return std::count_if(table.begin(), table.end(), [&row](const ScoreEntry& e) { return asWritten(e) == row; });
}

// Enters each row of from into into as many times as from holds it more often than against does,
// as stores of those rows would. Each goes below the rows it ties: it was stored before them, and a
// row that later stores pushed out of the bottom stays out. Bounded, as an inserted row may push an
// equal one off the bottom.
void insertMissingRows(ScoreTable& into, const ScoreTable& from, const ScoreTable& against) {
    const ScoreTable reference = against; // against may be into
    for (size_t i = 0; i < from.size(); ++i) {
        const ScoreEntry row = asWritten(from[i]);
        const auto before = from.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::any_of(from.begin(), before, [&row](const ScoreEntry& e) { return asWritten(e) == row; })) {
            continue; // each distinct row once
        }
        for (long missing = rowCount(from, row) - rowCount(reference, row); missing > 0; --missing) {
            if (insertRow(into, row, false) == 0) {
                break;
            }
        }
    }
}

// The 1-based rank of entry's row in table, or 0.
int rankOf(const ScoreTable& table, const ScoreEntry& entry) {
    const ScoreEntry written = asWritten(entry);
    const auto at =
        std::find_if(table.begin(), table.end(), [&written](const ScoreEntry& e) { return asWritten(e) == written; });
    return at == table.end() ? 0 : static_cast<int>(at - table.begin()) + 1;
}

// The identity of what lies at name in folder, links followed as the read follows them: unknown for
// nothing there. False when it cannot be told.
bool identityAt(int folder, const std::string& name, FileIdentity& out) {
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        out = FileIdentity{};
        return errno == ENOENT || errno == ENOTDIR;
    }
    out = fileIdentityOf(fd);
    ::close(fd);
    return out.known();
}

int storeStep(ScoreStoreStep step, const std::string& path) {
    const ScoreStoreHook hook = scoreStoreTestHook;
    return hook != nullptr ? hook(step, path) : 0;
}

// Flushes the folder held as folder (any descriptor of it): 0 or the errno.
int flushFolder(int folder, ScoreStoreStep step, const std::string& path) {
    int code = storeStep(step, path);
    if (code != 0) {
        return code;
    }
    const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return errno;
    }
    if (::fsync(dir) != 0) {
        code = errno;
    }
    ::close(dir);
    return code;
}

bool parseCount(std::string_view text, uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The pid in the name of a side file of file, file + marker + <pid>.<counter>, or 0.
pid_t sideFileOwner(std::string_view entry, std::string_view file, std::string_view marker) {
    if (entry.size() <= file.size() + marker.size() || entry.substr(0, file.size()) != file ||
        entry.substr(file.size(), marker.size()) != marker) {
        return 0;
    }
    entry.remove_prefix(file.size() + marker.size());
    const size_t dot = entry.find('.');
    uint64_t pid = 0;
    uint64_t counter = 0;
    if (dot == std::string_view::npos || !parseCount(entry.substr(0, dot), pid) ||
        !parseCount(entry.substr(dot + 1), counter) || pid == 0 || pid > INT_MAX) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// Counters of side names start from the clock, so that a copy given the pid of a killed one never
// meets that one's names.
std::atomic<uint64_t> sideCounter{0};

std::string sideName(const std::string& file, std::string_view marker) {
    uint64_t expected = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    sideCounter.compare_exchange_strong(
        expected, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return file + std::string(marker) + std::to_string(::getpid()) + "." + std::to_string(++sideCounter);
}

// A side name that nothing in folder has.
std::string freshSideName(int folder, const std::string& file, std::string_view marker) {
    for (;;) {
        std::string name = sideName(file, marker);
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            return name;
        }
    }
}

// A table beside the score file, as it was read.
struct SideTable {
    std::string name;
    FileIdentity identity;
    ScoreTable table;
};

// The tables beside file in folder (any descriptor of it) that no running store holds, by name.
// What does not read as a table is left to whoever finds it.
std::vector<SideTable> readSideTables(int folder, const std::string& file) {
    std::vector<SideTable> sides;
    const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return sides;
    }
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return sides;
    }
    std::vector<std::pair<std::string, pid_t>> names; // a swap file's writer, or 0 for an aside file
    while (const dirent* entry = ::readdir(listing)) {
        if (sideFileOwner(entry->d_name, file, kScoreAsideMarker) != 0) {
            names.emplace_back(entry->d_name, 0);
        } else if (const pid_t owner = sideFileOwner(entry->d_name, file, kScoreSwapMarker); owner != 0) {
            names.emplace_back(entry->d_name, owner);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const auto& [name, owner] : names) {
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A swap file's store may still exchange it with the file.
        if (owner != 0 && !noWriterHolds(fd, owner, name)) {
            ::close(fd);
            continue;
        }
        SideTable side{name, fileIdentityOf(fd), {}};
        std::string reason;
        bool opened = false;
        if (readOpenScoreFile(fd, side.table, reason, opened) == ScoreFileRead::read) {
            sides.push_back(std::move(side));
        }
    }
    return sides;
}

std::vector<SideTable> readSideTablesBeside(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return {};
    }
    std::vector<SideTable> sides = readSideTables(dir, file.filename().string());
    ::close(dir);
    return sides;
}

// Enters the rows of the side tables into table; a table that no file gave (the file missing or
// refused) gives way to theirs.
void enterSideTables(ScoreTable& table, const std::vector<SideTable>& sides, bool fromFile) {
    if (!fromFile && !sides.empty()) {
        table = sides.front().table;
    }
    for (const SideTable& side : sides) {
        insertMissingRows(table, side.table, table);
    }
}

// Removes the side tables read before a table holding their rows went into place, once the folder
// is flushed, and each only while it is still the file that was read.
void removeMergedSides(int folder, const std::vector<SideTable>& sides, const std::string& path) {
    if (sides.empty() || folder < 0) {
        return;
    }
    if (const int code = flushFolder(folder, ScoreStoreStep::merged, path); code != 0) {
        std::fprintf(stderr, "scores: the tables beside %s stay until the next store: %s\n", path.c_str(),
                     systemErrorText(code).c_str());
        return;
    }
    for (const SideTable& side : sides) {
        FileIdentity now;
        if (identityAt(folder, side.name, now) && now == side.identity) {
            ::unlinkat(folder, side.name.c_str(), 0);
        }
    }
}

// Moves from to to in folder where no file is: the no-replace rename, a hard link where it is
// missing, and where the file system has neither a plain rename into a name found empty just
// before (the one instant left open there).
int placeWhereNone(int folder, const std::string& from, const std::string& to, const std::string& path) {
    const int hooked = storeStep(ScoreStoreStep::noReplace, path);
    int code = hooked == 0        ? renameNoReplace(folder, from, to)
               : hooked == EINVAL ? linkNoReplace(folder, from, to)
                                  : hooked;
    if (code == EPERM || code == EOPNOTSUPP || code == ENOSYS) {
        FileIdentity there;
        if (!identityAt(folder, to, there) || there.known()) {
            return EEXIST;
        }
        code = ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
    }
    return code;
}

struct FolderHandle {
    int fd = -1;

    explicit FolderHandle(int opened) : fd(opened) {}
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A store's move of its written table onto the score file, and what it found there.
struct ScoreMove {
    enum class Outcome { failed, moved, changed, displaced };
    static constexpr int kChanged = EAGAIN; // the writer removes the temporary and the store reads again
    std::string path;                       // the score file
    FileIdentity expected; // what the store read at the path; unknown for nothing
    Outcome outcome = Outcome::failed;
    ScoreTable aside; // displaced: the table another copy put at the path, which the move took out
    bool asideRead = false;       // ... when it could be read before another store entered it
    std::string refusedReason;    // moved: what the move took out was refused ...
    std::filesystem::path keptAt; // ... and is kept there

    int run(int folder, const std::string& temporary, const std::string& name);

private:
    int moveAsideAndPlace(int folder, const std::string& written, const std::string& name);
    int judgeTakenOut(int folder, const std::string& file, const std::string& name, bool swapped,
                      const FileIdentity& written);
};

int ScoreMove::run(int folder, const std::string& temporary, const std::string& name) {
    outcome = Outcome::changed;
    FileIdentity now;
    if (!identityAt(folder, name, now) || now != expected) {
        return kChanged;
    }
    if (scoreMoveTestHook != nullptr) {
        scoreMoveTestHook(path);
    }
    if (!expected.known()) {
        const int code = placeWhereNone(folder, temporary, name, path);
        outcome = code == 0 ? Outcome::moved : code == EEXIST ? Outcome::changed : Outcome::failed;
        return code == EEXIST ? kChanged : code;
    }
    // The table waits for its exchange under a swap name, never a temporary one: what the exchange
    // takes out lands under that name, which no sweep of temporaries removes. The written file's
    // lock, held since it was made, keeps other stores from it until then.
    std::string swap;
    int code = EEXIST;
    for (int attempt = 0; code == EEXIST && attempt < kAtomicWriteMaxAttempts; ++attempt) {
        swap = sideName(name, kScoreSwapMarker);
        code = renameNoReplace(folder, temporary, swap);
    }
    if (code != 0) {
        outcome = Outcome::failed;
        return code;
    }
    const RunningWrite swapping(swap); // and this where the file system has no flock
    FileIdentity written;
    identityAt(folder, swap, written);
    code = storeStep(ScoreStoreStep::exchange, path);
    if (code == 0 && ::renameat2(folder, swap.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        code = errno;
    }
    if (code == 0) {
        storeStep(ScoreStoreStep::takenOut, path);
        return judgeTakenOut(folder, swap, name, true, written);
    }
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
        return moveAsideAndPlace(folder, swap, name);
    }
    ::unlinkat(folder, swap.c_str(), 0);
    if (code == ENOENT) {
        return kChanged; // the file went since the check
    }
    outcome = Outcome::failed;
    return code;
}

// No exchange on this file system: the file moves to an aside name of its own, and the written
// table goes in only where no file is, so a table another copy puts there meanwhile is never
// replaced and never lost.
int ScoreMove::moveAsideAndPlace(int folder, const std::string& written, const std::string& name) {
    const std::string asideName = freshSideName(folder, name, kScoreAsideMarker);
    int code = storeStep(ScoreStoreStep::aside, path);
    if (code == 0 && ::renameat(folder, name.c_str(), folder, asideName.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlinkat(folder, written.c_str(), 0);
        if (code == ENOENT) {
            return kChanged;
        }
        outcome = Outcome::failed;
        return code;
    }
    storeStep(ScoreStoreStep::takenOut, path);
    code = placeWhereNone(folder, written, name, path);
    if (code != 0) {
        // Another copy's table took the name (or nothing can go there): what lies aside stays, and
        // the next read enters its rows.
        ::unlinkat(folder, written.c_str(), 0);
        if (code == EEXIST) {
            return kChanged;
        }
        outcome = Outcome::failed;
        return code;
    }
    return judgeTakenOut(folder, asideName, name, false, FileIdentity{});
}

// What the move took out now lies at file: the file read goes; another copy's table keeps an aside
// name, durably, and its rows are the store's to enter; anything else is judged as any file at the
// path (swapped: by going back there).
int ScoreMove::judgeTakenOut(int folder, const std::string& file, const std::string& name, bool swapped,
                             const FileIdentity& written) {
    outcome = Outcome::moved;
    const int fd = ::openat(folder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Another store entered it and removed it already: what the file holds now is read again.
        outcome = Outcome::displaced;
        return 0;
    }
    const FileIdentity out = fileIdentityOf(fd);
    if (out == expected) {
        ::close(fd);
        ::unlinkat(folder, file.c_str(), 0); // every row of it is in the table placed
        return 0;
    }
    std::string reason;
    bool opened = false;
    const ScoreFileRead read = readOpenScoreFile(fd, aside, reason, opened);
    if (read == ScoreFileRead::read) {
        outcome = Outcome::displaced;
        asideRead = true;
        if (swapped) {
            const std::string named = freshSideName(folder, name, kScoreAsideMarker);
            int code = storeStep(ScoreStoreStep::aside, path);
            if (code == 0) {
                code = renameNoReplace(folder, file, named);
            }
            if (code != 0 && code != ENOENT) { // ENOENT: another store entered it and removed it already
                // Under its swap name it is read once this store is gone: nothing is lost.
                std::fprintf(stderr, "scores: another copy's table stays in %s: %s\n", file.c_str(),
                             systemErrorText(code).c_str());
            }
        }
        if (const int code = flushFolder(folder, ScoreStoreStep::asideFlush, path); code != 0) {
            std::fprintf(stderr, "scores: the folder of %s could not be flushed: %s\n", path.c_str(),
                         systemErrorText(code).c_str());
        }
        return 0;
    }
    if (swapped) {
        // No table: it goes back to its place, where the store reads it again and judges it as any.
        // Should that fail, the table written stays and what came out is left beside it.
        if (::renameat2(folder, file.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            outcome = Outcome::changed;
            FileIdentity back;
            if (identityAt(folder, file, back) && back == written) {
                ::unlinkat(folder, file.c_str(), 0);
            }
        }
        return 0;
    }
    // Refused bytes are kept as a refused file at the path would be; anything else (a folder, a FIFO)
    // stays under its aside name.
    const std::filesystem::path besideFile = std::filesystem::path(path).parent_path() / file;
    std::string error = "Not a regular file";
    if (read == ScoreFileRead::refused && copyFileAtomically(besideFile, refusedCopyPath(path), true, error)) {
        ::unlinkat(folder, file.c_str(), 0);
        refusedReason = reason;
        keptAt = refusedCopyPath(path);
        return 0;
    }
    std::fprintf(stderr, "scores: what lay at %s stays as %s (%s)\n", path.c_str(), besideFile.c_str(), error.c_str());
    return 0;
}

} // namespace

void loadScoreTable(ScoreTable& scores, std::string& scoreFilePath, const std::string& defaultSlotPath,
                    const ResourceStore& store, RefusedFile* refused, std::string* notice) {
    scores = makeDefaultScoreTable(kDefaultScoreSeed);
    if (refused != nullptr) {
        *refused = RefusedFile{};
    }
    if (notice != nullptr) {
        notice->clear();
    }
    if (scoreFilePath.empty()) {
        scoreFilePath = (std::filesystem::path(defaultSlotPath).parent_path() / "kv.sco").string();
    }
    // Tables a store left beside the file hold rows stored there.
    const std::vector<SideTable> sides = readSideTablesBeside(scoreFilePath);
    std::string error;
    struct stat info {};
    if (::stat(scoreFilePath.c_str(), &info) == 0) {
        FileIdentity identity;
        const bool read = readScoreFile(scoreFilePath, scores, error, &identity);
        if (!read) {
            std::fprintf(stderr, "scores: %s\n", error.c_str());
            if (refused != nullptr) {
                *refused = RefusedFile{true, identity};
            }
            if (notice != nullptr) {
                *notice = refusedScoreFileNotice(error);
            }
        }
        enterSideTables(scores, sides, read);
        return;
    }
    if (!sides.empty()) {
        enterSideTables(scores, sides, false); // a store that moved the file aside never ended
        return;
    }
    std::vector<uint8_t> original;
    if (store.read("kv.sco", original) && !parseOriginalScoreFile(original, scores, error)) {
        std::fprintf(stderr, "original scores: %s\n", error.c_str());
    }
}

int recordGameScore(ScoreTable& scores, const std::string& scoreFilePath, const std::string& playerName,
                    const std::string& levelId, const ScoreCarry& carry, RefusedFile* refused, std::string* notice) {
    unsigned tower = 0;
    unsigned level = 0;
    if (std::sscanf(levelId.c_str(), "%u.%u", &tower, &level) != 2) {
        return 0;
    }
    const uint32_t money = carry.moneyEarned < 0 ? 0 : clampU32(static_cast<uint64_t>(carry.moneyEarned));
    const ScoreEntry entry =
        makeScoreEntry(playerName, tower, level, clampU32(carry.kills), money, playClockMs(carry.clockMs),
                       clampU32(carry.shotsWithHit), clampU32(carry.shotsWithoutHit));
    // Standard error has the whole path; the screen has room for the reason.
    const auto failed = [notice](const std::string& printed, const std::string& shown) {
        std::fprintf(stderr, "score save failed: %s\n", printed.c_str());
        if (notice != nullptr) {
            *notice = unsavedScoreNotice(shown);
        }
        return 0;
    };
    const std::filesystem::path folder = std::filesystem::path(scoreFilePath).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            // No folder, no file: the entry goes into the table held, and is not stored when it
            // ranks below it.
            ScoreTable held = scores;
            if (insertScore(held, entry) == 0) {
                return 0;
            }
        }
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return failed(ec.message(), ec.message());
        }
    }
    const ScoreFolderLock lock(folder);
    const std::filesystem::path shownFolder = folder.empty() ? std::filesystem::path(".") : folder;
    const FolderHandle held(::open(shownFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int sideFolder = held.fd; // where the tables beside the file are read and removed
    const std::string fileName = std::filesystem::path(scoreFilePath).filename().string();

    RefusedFile noRecord;
    RefusedFile& judged = refused != nullptr ? *refused : noRecord;
    // Once a move of this store took another copy's table out of the path: the table it put there
    // with that copy's new rows added. Every later table holds each of its rows at least as often,
    // so an entry equal to this store's own is kept too, and one already read again is not doubled.
    std::optional<ScoreTable> merged;
    bool placed = false; // the entry went into a table this store put at the path
    std::vector<SideTable> sides; // the tables beside the file at this attempt
    ScoreTable prior;             // the table of this attempt before the entry
    const auto build = [&](const ScoreTable& base, ScoreTable& updated) {
        updated = base;
        for (const SideTable& side : sides) {
            insertMissingRows(updated, side.table, updated);
        }
        if (merged) {
            insertMissingRows(updated, *merged, updated);
        }
        prior = updated;
        const int rank = placed ? rankOf(updated, entry) : 0;
        return rank != 0 ? rank : insertScore(updated, entry);
    };
    const auto belowTable = [&]() {
        if (!judged.refused) {
            scores = prior;
            if (notice != nullptr) {
                notice->clear();
            }
        }
        return 0;
    };
    std::filesystem::path keptAt;
    // The entry is stored, whatever happens to this store's later writes.
    const auto stored = [&](ScoreTable table, int rank) {
        if (notice != nullptr) {
            notice->clear();
        }
        if (judged.refused || !keptAt.empty()) {
            judged = RefusedFile{};
            if (!keptAt.empty()) {
                std::fprintf(stderr, "scores: refused score file kept as %s\n", keptAt.c_str());
                if (notice != nullptr) {
                    *notice = keptScoreFileNotice(keptAt);
                }
            }
        }
        scores = std::move(table);
        return rank;
    };
    // Once placed, the entry is in the file or in a table a move took out of it, which the next
    // store or load enters: the store is done, only the merge waits.
    const auto storedBeside = [&](const std::string& reason) {
        std::fprintf(stderr, "scores: %s; the tables beside %s are entered at the next store\n", reason.c_str(),
                     scoreFilePath.c_str());
        return stored(*merged, rankOf(*merged, entry));
    };
    std::string error;
    for (int attempt = 0; attempt < kScoreStoreAttempts; ++attempt) {
        // The table as the file holds it now, with the tables beside it: every entry another copy of
        // the game stored stays.
        ScoreTable base = scores;
        FileIdentity expected; // what lies at the path: the move checks it is still there
        bool keep = attempt == 0 && judged.refused;
        sides = sideFolder >= 0 ? readSideTables(sideFolder, fileName) : std::vector<SideTable>{};
        bool fromFile = false;
        if (!keep) {
            ScoreTable now;
            switch (readScoreFileNow(scoreFilePath, now, error, &expected)) {
            case ScoreFileRead::read:
                base = std::move(now);
                fromFile = true;
                break;
            case ScoreFileRead::missing:
                break; // the table held: the generated one, the game data's, or the last one read or written
            case ScoreFileRead::refused:
                // Refused since it was last read: its bytes are kept before the table goes over it.
                std::fprintf(stderr, "scores: %s\n", error.c_str());
                judged = RefusedFile{true, expected};
                if (notice != nullptr) {
                    *notice = refusedScoreFileNotice(error);
                }
                keep = true;
                break;
            case ScoreFileRead::unreadable:
                // Whatever it holds, a file that cannot be read is never written over.
                if (placed) {
                    return storedBeside("the score file cannot be read (" + error + ")");
                }
                return failed("the score file " + scoreFilePath + " cannot be read (" + error + ")",
                              "the score file cannot be read (" + error + ")");
            }
        }
        if (!fromFile && !sides.empty()) {
            base = sides.front().table; // a store that moved the file aside never ended
        }
        ScoreTable updated;
        int rank = build(base, updated);
        if (!placed && rank == 0) {
            return belowTable();
        }
        if (keep) {
            ScoreTable readNow;
            FileIdentity readIdentity;
            const RefusedFileJudge judge = [&readNow, &readIdentity](const std::filesystem::path& file,
                                                                     FileIdentity& identity) {
                std::string reason;
                const bool refusedNow = !readScoreFile(file.string(), readNow, reason, &identity);
                readIdentity = identity;
                return refusedNow;
            };
            std::filesystem::path keptNow;
            if (!keepRefusedFile(scoreFilePath, judged, judge, keptNow, error)) {
                if (placed) {
                    return storedBeside("the refused score file could not be kept (" + error + ")");
                }
                return failed("the refused score file " + scoreFilePath + " could not be kept (" + error + ")",
                              "the refused score file could not be kept (" + error + ")");
            }
            if (!keptNow.empty()) {
                keptAt = keptNow;
            }
            // The kept file is the refused one read; nothing there is nothing.
            expected = keptNow.empty() ? FileIdentity{} : judged.identity;
            if (!judged.refused) {
                // Another copy of the game wrote its table meanwhile: the entry goes into that one.
                base = std::move(readNow);
                expected = readIdentity;
                rank = build(base, updated);
                if (!placed && rank == 0) {
                    return belowTable();
                }
            }
        }
        ScoreMove move;
        move.path = scoreFilePath;
        move.expected = expected;
        if (!placed || updated != base) {
            const AtomicMove mover = [&move](int folderHandle, const std::string& temporary, const std::string& name) {
                return move.run(folderHandle, temporary, name);
            };
            if (!writeFileAtomically(std::filesystem::path(scoreFilePath), formatScoreFile(updated), error, nullptr,
                                     mover) &&
                move.outcome != ScoreMove::Outcome::changed) {
                if (placed) {
                    return storedBeside(error);
                }
                scores = prior;
                return failed(error, error);
            }
            if (!move.keptAt.empty()) {
                std::fprintf(stderr, "scores: %s\n", move.refusedReason.c_str());
                keptAt = move.keptAt;
            }
            if (move.outcome == ScoreMove::Outcome::displaced) {
                // The rows the table taken out has beyond the one this table was made from are that
                // copy's new entries. It lies aside, durably, until a table holding them is in place.
                if (move.asideRead) {
                    insertMissingRows(updated, move.aside, prior);
                }
                merged = std::move(updated);
                placed = true;
            }
            if (move.outcome != ScoreMove::Outcome::moved) {
                continue; // read again: the file another copy wrote is the table to enter
            }
        }
        removeMergedSides(sideFolder, sides, scoreFilePath);
        return stored(std::move(updated), rank);
        }
        if (placed) {
            return storedBeside("the score file kept changing");
        }
    // Another copy changed the file at every attempt: no table this store did not read goes over it.
    return failed("the score file " + scoreFilePath + " kept changing", "the score file kept changing");
}

} // namespace kavel
