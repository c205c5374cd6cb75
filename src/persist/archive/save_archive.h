#pragma once

// The bidirectional codec of a save's payload. Every stored type has exactly one transfer function
// taking the archive and a reference to the object: writing emits the fields in a fixed order,
// reading walks the same order and overwrites them, so the two directions cannot drift apart.
// Every stored number but a bool takes 8 little-endian bytes. Every fault is raised as `Failure`
// and ends the whole encode or decode; the entry points turn it into an error text.

#include "content/text_format.h"
#include "world/records/state_ranges.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavel {

inline constexpr uint32_t kSaveFormatVersion = 41; // the only version written
inline constexpr uint32_t kOldestSaveFormatVersion = 1;
// 1 GiB of plain form: a world of 100,000 actors takes about half of it.
inline constexpr uint64_t kSaveOutputLimit = 1073741824;
// Bytes of one string: the content reader refuses a longer name, word or value, so whatever a
// world takes from its files saves.
inline constexpr uint64_t kSaveStringLimit = kTextMaxStringBytes;
// Entries of one vector, map or set: as many as the largest collection of a world the game runs,
// the cell heads of a grid at its limit. The output limit and the allocation budget bound the
// whole; this only stops a count from claiming more than any world holds.
inline constexpr uint64_t kSaveCollectionLimit = state_ranges::kCells;
// Nested transfers. Definition statements are the only content that nests without bound in the
// format, and the text format lets a file nest kTextMaxDepth blocks with a plain statement inside
// the last: kTextMaxDepth + 1 statements. Their deepest home in a save is an object's property list
// as a held key keeps it: the save, its level (or restart checkpoint), the level's record, the
// checkpoint, its actors, an actor, its held classes, one entry, its carried source, that item,
// its object and the object's list hold the outermost statement list (12 levels); each statement
// takes two (the statement and the list of its children); the innermost one's deepest primitive
// three more (a string of its words: the vector, the string, its length). Every world the loader
// takes therefore saves; only damaged or made-up files go deeper.
inline constexpr uint64_t kSaveDepthLimit = 12 + 2 * (uint64_t{kTextMaxDepth} + 1) + 3;
// What one decode may hold at its peak, whatever the file: the caller's file bytes, the inflated
// plain form, zlib's state and everything the decode builds, each charged as the allocator spends
// it. Records are charged by their stored count, which the collection limits cap; strings and
// statements by their blocks. No multiple of the stored bytes bounds a legal world: distinct bare
// statements build up to about eight times their bytes, one-letter words over three, a level at
// the token limit its many small records; the ceiling alone does.
inline constexpr uint64_t kSaveDecodeCeiling = 1'500'000'000;
// The budget of an archive made without a payload.
inline constexpr uint64_t kSaveAllocationBudget = kSaveDecodeCeiling;

// The bytes a general-purpose allocator spends on one block: the bytes asked for and a word of
// header, rounded up to 16, never below 32. Not this machine's allocator: a model that holds for
// the common ones, so that the charges below bound what a decode really holds.
constexpr uint64_t heapBlockBytes(uint64_t requested) {
    if (requested == 0) {
        return 0;
    }
    const uint64_t block = requested > UINT64_MAX - 32 ? UINT64_MAX & ~uint64_t{15} : (requested + 8 + 15) & ~uint64_t{15};
    return block < 32 ? 32 : block;
}
// The characters a std::string keeps inside its own object (15 in the smallest of the common
// layouts); a longer string costs a heap block of its length and terminator.
inline constexpr uint64_t kStringInPlaceBytes = 15;
constexpr uint64_t stringHeapBytes(uint64_t length) {
    return length <= kStringInPlaceBytes ? 0 : heapBlockBytes(length + 1);
}
// Kept back from every budget for what a decode holds uncharged: the decoded root, zlib's state,
// the checks' small temporaries.
inline constexpr uint64_t kSaveDecodeReserve = 4'000'000;
// What is left to allocate once `heldBytes` are spent (0 when they reach the ceiling). Tests pass a
// lower ceiling.
constexpr uint64_t saveDecodeBudget(uint64_t heldBytes, uint64_t ceiling = kSaveDecodeCeiling) {
    return heldBytes >= ceiling || ceiling - heldBytes <= kSaveDecodeReserve ? 0 : ceiling - heldBytes - kSaveDecodeReserve;
}

// The last few distinct text sources met, so that a source equal to one of them is shared rather
// than built again. Reading keeps the texts it built; writing keeps where in its output it wrote
// them (the output moves as it grows), so that it charges exactly what reading them back will.
template <class Text>
struct RecentTexts {
    std::array<Text, 8> texts{};
    uint32_t next = 0; // the slot the next new text takes
    uint32_t last = 0; // the slot matched or filled last

    // The text equal to `bytes` (never empty), the one matched last tried first; null when none
    // is. `view(text)` gives a text's bytes, empty for a slot not yet filled.
    template <class View>
    const Text* find(std::string_view bytes, View&& view) {
        if (view(texts[last]) == bytes) {
            return &texts[last];
        }
        for (uint32_t i = 0; i < texts.size(); ++i) {
            if (view(texts[i]) == bytes) {
                last = i;
                return &texts[i];
            }
        }
        return nullptr;
    }
    void add(Text text) {
        last = next;
        texts[next] = std::move(text);
        next = (next + 1) % texts.size();
    }
};

// Where a written text's bytes are in the output.
struct WrittenText {
    uint32_t at = 0;
    uint32_t size = 0;
};

struct StatementTable;
struct WrittenStatementTable;

// The codec's one error type; what() is the fixed English message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SaveArchive {
    uint32_t version = kSaveFormatVersion;
    bool reading = false;
    std::vector<uint8_t> output;    // writing only
    const uint8_t* input = nullptr; // reading only
    uint64_t inputSize = 0;
    uint64_t position = 0;
    uint64_t depth = 0;
    uint64_t budget = kSaveAllocationBudget; // reading: left to the decode
    // What the decode builds, as charged: by reading as it goes, by writing as reading the bytes
    // written will (saturating). The writer refuses a save whose charges its decode could not pay.
    uint64_t charged = 0;
    // Reading: the last few distinct text sources read, shared by the equal ones that follow.
    RecentTexts<std::shared_ptr<const std::string>> recentSources;
    // Writing: the same for the sources written.
    RecentTexts<WrittenText> writtenSources;
    // The statements so far by their stored bytes, so that equal ones share: read ones by reading,
    // written ones by writing, which charges only what reading will build.
    std::shared_ptr<StatementTable> statements;
    std::shared_ptr<WrittenStatementTable> writtenStatements;

    // A writing archive at the current version.
    static SaveArchive writer();
    // A reading archive over the payload of a file of that version; the bytes must outlive it.
    // Its budget is the ceiling less the payload, which the caller holds.
    static SaveArchive reader(std::span<const uint8_t> payload, uint32_t version);

    // Fields added in version v are transferred only from that version on.
    bool since(uint32_t v) const { return version >= v; }
    uint64_t unread() const { return inputSize - position; }

    // Writing appends the low `bytes` bytes (1..8), least significant first, and returns the value;
    // reading returns the next `bytes` bytes assembled the same way ("Truncated save").
    uint64_t transferUInt(uint64_t value, unsigned bytes);
    void transferU64(uint64_t& value);
    void transferInt32(int32_t& value);
    void transferUInt32(uint32_t& value);
    void transferFloat(float& value);
    void transferDouble(double& value);
    void transferBool(bool& value);
    // Charged as a std::string of its length costs, in both directions.
    void transferString(std::string& value);
    // Reading only: the next stored string's bytes, checked and charged as a std::string made of
    // them costs; they stay valid as long as the input.
    std::string_view readStringBytes();
    // Reading only: the same checks without the charge, for bytes that are skipped or shared.
    std::string_view readStringView();
    // Writing only: stores a string as transferString does, uncharged.
    void writeString(std::string_view value);
    // A uint32 that must not exceed `limit` in either direction ("Invalid save enum").
    void transferEnum(uint32_t& value, uint32_t limit);
    void transferEnum(int32_t& value, uint32_t limit);
    // Signed members kept in stored uint32 or u64 fields keep their bit pattern.
    void transferUInt32Bits(int32_t& value);
    void transferInt64Bits(int64_t& value);

    // The charges of what a decode builds, called alike by both directions so that the writer
    // counts what the reader will spend. Reading also takes them from the budget ("Save allocation
    // limit exceeded"). One heap block of count * elementSize bytes (an array):
    void chargeAllocation(uint64_t count, uint64_t elementSize);
    // `count` heap blocks of `blockBytes` each (tree or hash nodes, records).
    void chargeBlocks(uint64_t count, uint64_t blockBytes);
    // `bytes` as already modelled.
    void chargeBytes(uint64_t bytes);
    // A std::string of `length` characters.
    void chargeString(uint64_t length) { chargeBytes(stringHeapBytes(length)); }

    // Raises the depth for one transfer; above the limit: "Save nesting limit exceeded".
    void enter();
    void leave() { --depth; }
    // Fails unless `levels` more levels stay within the limit.
    void reach(unsigned levels) const;

    [[noreturn, gnu::cold]] static void fail(const char* message);

    // A collection count: at most the collection limit and, when reading, the unread bytes.
    uint64_t transferCount(uint64_t count, const char* limitMessage);

    // The next `bytes` bytes of the input, least significant first; the caller checked they exist.
    uint64_t take(unsigned bytes);
    void append(uint64_t value, unsigned bytes);
};

// The primitives run once per stored number, so they are inline; their failures are not.

inline void SaveArchive::reach(unsigned levels) const {
    // A primitive raises the depth for itself and for each primitive it calls, and lowers it again
    // before returning; checking the deepest level it reaches is the same test without the writes.
    if (depth + levels > kSaveDepthLimit) [[unlikely]] {
        fail("Save nesting limit exceeded");
    }
}

inline void SaveArchive::enter() {
    if (++depth > kSaveDepthLimit) [[unlikely]] {
        fail("Save nesting limit exceeded");
    }
}

inline uint64_t SaveArchive::take(unsigned bytes) {
    uint64_t result = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&result, input + position, bytes);
    } else {
        for (unsigned i = 0; i < bytes; ++i) {
            result |= uint64_t{input[position + i]} << (8 * i);
        }
    }
    position += bytes;
    return result;
}

inline void SaveArchive::append(uint64_t value, unsigned bytes) {
    if (output.size() + bytes > kSaveOutputLimit) [[unlikely]] {
        fail("Save exceeds 1 GiB limit");
    }
    const size_t at = output.size();
    output.resize(at + bytes);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(output.data() + at, &value, bytes);
    } else {
        for (unsigned i = 0; i < bytes; ++i) {
            output[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
}

inline uint64_t SaveArchive::transferUInt(uint64_t value, unsigned bytes) {
    reach(1);
    bytes = bytes > 8 ? 8 : bytes; // a u64 is the widest stored number
    if (reading) {
        if (unread() < bytes) [[unlikely]] {
            fail("Truncated save");
        }
        return take(bytes);
    }
    append(value, bytes);
    return value;
}

inline void SaveArchive::transferU64(uint64_t& value) { value = transferUInt(value, 8); }

inline void SaveArchive::transferInt32(int32_t& value) {
    reach(2);
    const uint64_t stored = transferUInt(static_cast<uint64_t>(static_cast<int64_t>(value)), 8);
    if (reading) {
        const auto wide = static_cast<int64_t>(stored);
        if (wide < INT32_MIN || wide > INT32_MAX) [[unlikely]] {
            fail("Saved integer out of range");
        }
        value = static_cast<int32_t>(wide);
    }
}

inline void SaveArchive::transferUInt32(uint32_t& value) {
    reach(2);
    const uint64_t stored = transferUInt(value, 8);
    if (reading) {
        if (stored > UINT32_MAX) [[unlikely]] {
            fail("Saved integer out of range");
        }
        value = static_cast<uint32_t>(stored);
    }
}

inline void SaveArchive::transferUInt32Bits(int32_t& value) {
    auto bits = static_cast<uint32_t>(value);
    transferUInt32(bits);
    value = static_cast<int32_t>(bits);
}

inline void SaveArchive::transferInt64Bits(int64_t& value) {
    auto bits = static_cast<uint64_t>(value);
    transferU64(bits);
    value = static_cast<int64_t>(bits);
}

inline void SaveArchive::transferEnum(uint32_t& value, uint32_t limit) {
    reach(3);
    if (!reading && value > limit) [[unlikely]] {
        fail("Invalid save enum");
    }
    uint32_t stored = value;
    transferUInt32(stored);
    if (stored > limit) [[unlikely]] {
        fail("Invalid save enum");
    }
    value = stored;
}

inline void SaveArchive::transferEnum(int32_t& value, uint32_t limit) {
    auto bits = static_cast<uint32_t>(value);
    transferEnum(bits, limit);
    value = static_cast<int32_t>(bits);
}

inline void SaveArchive::transferFloat(float& value) {
    reach(2);
    if (!reading && !std::isfinite(value)) [[unlikely]] {
        fail("Non-finite save number");
    }
    const uint64_t stored = transferUInt(std::bit_cast<uint32_t>(value), 8);
    if (reading) {
        if (stored > UINT32_MAX) [[unlikely]] {
            fail("Saved integer out of range");
        }
        const float read = std::bit_cast<float>(static_cast<uint32_t>(stored));
        if (!std::isfinite(read)) [[unlikely]] {
            fail("Non-finite save number");
        }
        value = read;
    }
}

inline void SaveArchive::transferDouble(double& value) {
    reach(2);
    if (!reading && !std::isfinite(value)) [[unlikely]] {
        fail("Non-finite save number");
    }
    const uint64_t stored = transferUInt(std::bit_cast<uint64_t>(value), 8);
    if (reading) {
        const double read = std::bit_cast<double>(stored);
        if (!std::isfinite(read)) [[unlikely]] {
            fail("Non-finite save number");
        }
        value = read;
    }
}

inline void SaveArchive::transferBool(bool& value) {
    reach(2);
    const uint64_t stored = transferUInt(value ? 1 : 0, 1);
    if (reading) {
        if (stored > 1) [[unlikely]] {
            fail("Invalid save boolean");
        }
        value = stored == 1;
    }
}

inline void SaveArchive::chargeBytes(uint64_t bytes) {
    if (__builtin_add_overflow(charged, bytes, &charged)) [[unlikely]] {
        charged = UINT64_MAX;
    }
    if (reading) {
        if (bytes > budget) [[unlikely]] {
            fail("Save allocation limit exceeded");
        }
        budget -= bytes;
    }
}

// The heap bytes of `count` elements in one block, and of `count` blocks of `blockBytes` each.
inline uint64_t arrayHeapBytes(uint64_t count, uint64_t elementSize) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(count, elementSize, &product)) [[unlikely]] {
        SaveArchive::fail("Save allocation limit exceeded");
    }
    return heapBlockBytes(product);
}

inline uint64_t blocksHeapBytes(uint64_t count, uint64_t blockBytes) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(count, heapBlockBytes(blockBytes), &product)) [[unlikely]] {
        SaveArchive::fail("Save allocation limit exceeded");
    }
    return product;
}

inline void SaveArchive::chargeAllocation(uint64_t count, uint64_t elementSize) {
    chargeBytes(arrayHeapBytes(count, elementSize));
}

inline void SaveArchive::chargeBlocks(uint64_t count, uint64_t blockBytes) {
    chargeBytes(blocksHeapBytes(count, blockBytes));
}

inline uint64_t SaveArchive::transferCount(uint64_t count, const char* limitMessage) {
    if (!reading && count > kSaveCollectionLimit) [[unlikely]] {
        fail(limitMessage);
    }
    const uint64_t stored = transferUInt(count, 8);
    if (reading && (stored > kSaveCollectionLimit || stored > unread())) [[unlikely]] {
        fail(limitMessage);
    }
    return stored;
}

// Counts one transfer level for the lifetime of a scope.
struct SaveDepth {
    SaveArchive& archive;
    explicit SaveDepth(SaveArchive& a) : archive(a) { archive.enter(); }
    ~SaveDepth() { archive.leave(); }
    SaveDepth(const SaveDepth&) = delete;
    SaveDepth& operator=(const SaveDepth&) = delete;
};

// The links and colour of a tree node, ahead of its entry.
inline constexpr uint64_t kTreeNodeLinkBytes = 4 * sizeof(void*);

inline constexpr const char* kCollectionLimitMessage = "Save collection limit exceeded";
inline constexpr const char* kMapLimitMessage = "Save map limit exceeded";
inline constexpr const char* kSetLimitMessage = "Save set limit exceeded";

// optional T: presence bool, then T. Reading discards the old value and fills a fresh T.
template <class T, class Transfer>
void transferOptional(SaveArchive& archive, std::optional<T>& value, Transfer&& transfer) {
    SaveDepth depth(archive);
    bool present = value.has_value();
    archive.transferBool(present);
    if (archive.reading) {
        value.reset();
        if (!present) {
            return;
        }
        value.emplace();
    } else if (!present) {
        return;
    }
    transfer(archive, *value);
}

// An optional whose reading starts from a given record rather than the type's default.
template <class T, class Transfer>
void transferOptionalFrom(SaveArchive& archive, std::optional<T>& value, const T& fresh, Transfer&& transfer) {
    SaveDepth depth(archive);
    bool present = value.has_value();
    archive.transferBool(present);
    if (archive.reading) {
        value.reset();
        if (!present) {
            return;
        }
        value.emplace(fresh);
    } else if (!present) {
        return;
    }
    transfer(archive, *value);
}

// owned T (any holder with get/reset/emplace or a unique_ptr): presence, then T. One record is
// charged before reading creates it.
template <class Holder, class Transfer>
void transferOwned(SaveArchive& archive, Holder& holder, Transfer&& transfer) {
    using T = std::remove_reference_t<decltype(*holder)>;
    SaveDepth depth(archive);
    bool present = holder.get() != nullptr;
    archive.transferBool(present);
    if (!present) {
        if (archive.reading) {
            holder.reset();
        }
        return;
    }
    archive.chargeBlocks(1, sizeof(T));
    if (archive.reading) {
        holder = std::make_unique<T>();
    }
    transfer(archive, *holder.get());
}

// vector of T: count, then each element. Reading checks the count before anything is allocated,
// resizes (new elements default-constructed) and overwrites every element.
template <class T, class Alloc, class Transfer>
void transferVector(SaveArchive& archive, std::vector<T, Alloc>& values, Transfer&& transfer,
                    const char* limitMessage = kCollectionLimitMessage) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(values.size(), limitMessage);
    archive.chargeAllocation(count, sizeof(T));
    if (archive.reading) {
        if (values.empty()) {
            // Each element is built and filled while it is in cache: large records (an actor's
            // state) are not cleared all at once and then read over again.
            values.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) {
                transfer(archive, values.emplace_back());
            }
            return;
        }
        values.resize(static_cast<size_t>(count));
    }
    for (T& value : values) {
        transfer(archive, value);
    }
}

// map K to V: count, then key and value of each entry in ascending key order.
template <class Map, class TransferKey, class TransferValue>
void transferMap(SaveArchive& archive, Map& map, TransferKey&& transferKey, TransferValue&& transferValue,
                 const typename Map::mapped_type& fresh = typename Map::mapped_type{}) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(map.size(), kMapLimitMessage);
    // A tree node holds the entry behind three links and a colour.
    archive.chargeBlocks(count, sizeof(typename Map::value_type) + kTreeNodeLinkBytes);
    if (!archive.reading) {
        for (auto& [key, value] : map) {
            typename Map::key_type k = key;
            transferKey(archive, k);
            transferValue(archive, value);
        }
        return;
    }
    map.clear();
    for (uint64_t i = 0; i < count; ++i) {
        typename Map::key_type key{};
        transferKey(archive, key);
        typename Map::mapped_type value = fresh;
        transferValue(archive, value);
        // As a set: ascending keys go in at the end without a search.
        if (map.empty() || map.key_comp()(map.rbegin()->first, key)) {
            map.emplace_hint(map.end(), std::move(key), std::move(value));
        } else if (!map.emplace(std::move(key), std::move(value)).second) {
            SaveArchive::fail("Duplicate save map key");
        }
    }
}

// set of T: count, then the elements in ascending order.
template <class T, class Transfer>
void transferSet(SaveArchive& archive, std::set<T>& set, Transfer&& transfer) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(set.size(), kSetLimitMessage);
    archive.chargeBlocks(count, sizeof(T) + kTreeNodeLinkBytes);
    if (!archive.reading) {
        for (T value : set) {
            transfer(archive, value);
        }
        return;
    }
    set.clear();
    for (uint64_t i = 0; i < count; ++i) {
        T value{};
        transfer(archive, value);
        // Written in ascending order: each entry goes in at the end without a search. A file out of
        // order is still read, each such entry searched for.
        if (set.empty() || *set.rbegin() < value) {
            set.emplace_hint(set.end(), value);
        } else if (!set.insert(value).second) {
            SaveArchive::fail("Duplicate save set entry");
        }
    }
}

// A hash map is stored as the ordered map of its entries, so equal tables give equal bytes.
template <class K, class V, class Hash, class Eq, class Alloc, class TransferKey, class TransferValue>
void transferHashMap(SaveArchive& archive, std::unordered_map<K, V, Hash, Eq, Alloc>& hashMap,
                     TransferKey&& transferKey, TransferValue&& transferValue, const V& fresh = V{}) {
    SaveDepth depth(archive);
    std::map<K, V> ordered;
    if (!archive.reading) {
        ordered.insert(hashMap.begin(), hashMap.end());
    }
    transferMap(archive, ordered, transferKey, transferValue, fresh);
    // The hash map is filled while the ordered one still holds its entries: both count at once.
    // A node holds the entry, a link and a cached hash; the buckets are at most twice the entries.
    archive.chargeBlocks(ordered.size(), sizeof(std::pair<const K, V>) + 2 * sizeof(void*));
    archive.chargeAllocation(2 * ordered.size() + 1, sizeof(void*));
    if (archive.reading) {
        hashMap.clear();
        hashMap.reserve(ordered.size());
        for (auto& [key, value] : ordered) {
            hashMap.emplace(key, std::move(value));
        }
    }
}

} // namespace kavel
