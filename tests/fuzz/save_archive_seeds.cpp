// Seeds of the save payload: captures of sample levels and of a replay with the AI on, the same
// capture in every older layout, small worlds on both sides of the archive's limits, and a set and
// a map whose duplicate entry the read refuses. The first byte of each seed is its version minus one.

#include "fuzz/seeds.h"
#include "persist/archive/archive_testing.h"
#include "persist/archive/stored_records.h"
#include "persist/checkpoint/checkpoint_fixture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace kavel;

std::vector<uint8_t> seed(uint32_t version, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{static_cast<uint8_t>(version - 1)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Writes at a version.
std::vector<uint8_t> written(uint32_t version, const WorldCheckpoint& c) {
    SaveArchive archive = openVersionedWriter(version);
    transferWorldCheckpoint(archive, const_cast<WorldCheckpoint&>(c));
    return archive.output;
}

WorldCheckpoint smallWorld() {
    WorldCheckpoint c;
    c.objects.resize(2);
    c.actors.resize(2);
    c.objects[1].index = 1;
    c.actors[1].knockedBack = true;
    return c;
}

void addLimitSeeds(fuzzseeds::Sink& sink) {
    WorldCheckpoint c = smallWorld();
    sink.add("small", seed(38, written(38, c)));

    // Strings of 1 MiB and one byte more: the second is the first with its length raised.
    c.statusText.assign(kSaveStringLimit, 's');
    std::vector<uint8_t> bytes = written(38, c);
    sink.add("string-limit", seed(38, bytes));
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0x10 && bytes[i + 3] == 0 && bytes[i + 8] == 's') {
            bytes[i] = 1;
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i + 8), 's');
            break;
        }
    }
    sink.add("string-over-limit", seed(38, bytes));
    c.statusText.clear();

    // A set at the collection limit, and the same with its count raised by one. The count's place
    // is where the write first differs from that of an empty set, whose count is 0. Both are
    // 8 bytes an entry (80 MB at 10,000,000): too slow to mutate, so they are only replayed. In the
    // layout written, so that the target reads the legal one once (it writes back to its bytes).
    const std::vector<uint8_t> empty = written(kSaveFormatVersion, c);
    for (uint64_t i = 0; i < kSaveCollectionLimit; ++i) {
        c.rejectedLifts.insert(i);
    }
    bytes = written(kSaveFormatVersion, c);
    sink.addLarge("set-limit", seed(kSaveFormatVersion, bytes));
    const size_t differs = static_cast<size_t>(
        std::mismatch(empty.begin(), empty.end(), bytes.begin()).first - empty.begin());
    bool patched = false;
    for (size_t at = differs >= 7 ? differs - 7 : 0; at <= differs && at + 8 <= bytes.size() && !patched; ++at) {
        uint64_t stored = 0;
        for (size_t b = 0; b < 8; ++b) {
            stored |= uint64_t{bytes[at + b]} << (8 * b);
        }
        if (stored == kSaveCollectionLimit) {
            for (size_t b = 0; b < 8; ++b) {
                bytes[at + b] = static_cast<uint8_t>((kSaveCollectionLimit + 1) >> (8 * b));
            }
            patched = true;
        }
    }
    // The reader must refuse it at the count, or the seed no longer shows the limit.
    WorldCheckpoint refused;
    std::string refusal;
    if (patched && !decodeWorldCheckpoint(bytes, kSaveFormatVersion, refused, refusal) && refusal == kSetLimitMessage) {
        sink.addLarge("set-over-limit", seed(kSaveFormatVersion, bytes));
    } else {
        sink.fail("set-over-limit: the raised count is not refused by the set limit (" + refusal + ")");
    }
    c.rejectedLifts.clear();

    // Definition statements nested as deep as a file writes them and a save holds them, and one
    // deeper.
    TextNode* at = &c.objects[0].source;
    for (int depth = 0; depth < 200; ++depth) {
        at->children.resize(1);
        at = &at->children[0];
        std::string error;
        std::vector<uint8_t> unused;
        if (!encodeWorldCheckpoint(c, unused, error)) {
            // Back to the deepest chain that saves.
            TextNode* parent = &c.objects[0].source;
            while (!parent->children.empty() && !parent->children[0].children.empty()) {
                parent = &parent->children[0];
            }
            parent->children.clear();
            const std::string marker = "deepest-statement";
            parent->name = marker;
            bytes = written(38, c);
            sink.add("depth-limit", seed(38, bytes));
            // One statement more under its deepest, patched into the bytes, since the writer
            // refuses to go there: after the name, the counts of words, values and children.
            const auto named = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
            const size_t counts = static_cast<size_t>(named - bytes.begin()) + marker.size();
            if (named == bytes.end() || counts + 24 > bytes.size() ||
                !std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(counts),
                             bytes.begin() + static_cast<std::ptrdiff_t>(counts + 24),
                             [](uint8_t b) { return b == 0; })) {
                sink.fail("depth-over-limit: the deepest statement is not where it was written");
                break;
            }
            bytes[counts + 16] = 1;
            // An empty assignment: kind, name, words, values, children, source and line, all 0.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(counts + 24), 7 * 8, uint8_t{0});
            WorldCheckpoint tooDeep;
            std::string deepRefusal;
            if (!decodeWorldCheckpoint(bytes, 38, tooDeep, deepRefusal) && deepRefusal == "Save nesting limit exceeded") {
                sink.add("depth-over-limit", seed(38, bytes));
            } else {
                sink.fail("depth-over-limit: the deeper chain is not refused by the nesting limit (" + deepRefusal + ")");
            }
            break;
        }
    }

    // A presence byte of 2, and a float with its upper half set.
    bytes = written(38, smallWorld());
    bytes[0] = 2;
    sink.add("bool-two", seed(38, bytes));
    WorldCheckpoint speed = smallWorld();
    speed.speedMode.emplace();
    speed.speedMode->speed = 1.0f;
    bytes = written(38, speed);
    bytes[1 + 4] = 1;
    sink.add("float-upper-half", seed(38, bytes));
}

// The little-endian bytes of stored numbers, one after another.
std::vector<uint8_t> storedNumbers(std::initializer_list<uint64_t> numbers) {
    std::vector<uint8_t> bytes;
    for (const uint64_t n : numbers) {
        for (size_t b = 0; b < 8; ++b) {
            bytes.push_back(static_cast<uint8_t>(n >> (8 * b)));
        }
    }
    return bytes;
}

// A set and a map of two entries each, in the layout written: as written, with the two entries
// swapped (which reads), and with the second entry's key made the first's, a duplicate the read
// must refuse rather than merge. Merged, it would write back a shorter payload.
void addDuplicateSeeds(fuzzseeds::Sink& sink) {
    const uint64_t first = 0x5eed000000000001;
    const uint64_t second = 0x5eed000000000002;
    struct Shape {
        const char* name;
        std::vector<uint8_t> entries;  // as written: count, then each entry
        std::vector<uint8_t> swapped;  // the entries out of order
        std::vector<uint8_t> duplicate; // the second key the first's
    };
    WorldCheckpoint c = smallWorld();
    c.rejectedLifts = {first, second};
    c.activeSet.emplace().projectileSlots = {{first, 7}, {second, 9}};
    const std::vector<Shape> shapes = {
        {"set", storedNumbers({2, first, second}), storedNumbers({2, second, first}), storedNumbers({2, first, first})},
        {"map", storedNumbers({2, first, 7, second, 9}), storedNumbers({2, second, 9, first, 7}),
         storedNumbers({2, first, 7, first, 9})},
    };
    const std::vector<uint8_t> bytes = written(kSaveFormatVersion, c);
    sink.add("two-entry-set-and-map", seed(kSaveFormatVersion, bytes));
    for (const Shape& shape : shapes) {
        const auto at = std::search(bytes.begin(), bytes.end(), shape.entries.begin(), shape.entries.end());
        if (at == bytes.end()) {
            sink.fail(std::string("duplicate-") + shape.name + ": its entries are not where the write put them");
            continue;
        }
        for (const bool duplicate : {false, true}) {
            std::vector<uint8_t> patched = bytes;
            const std::vector<uint8_t>& entries = duplicate ? shape.duplicate : shape.swapped;
            std::copy(entries.begin(), entries.end(), patched.begin() + (at - bytes.begin()));
            sink.add(std::string(duplicate ? "duplicate-" : "out-of-order-") + shape.name,
                     seed(kSaveFormatVersion, patched));
        }
    }
}

// An actor's step state naming a number that it stores as zero: the writer leaves a zero out, so a
// read that took it would write back a shorter payload. The number's place is where the write of a
// second value first differs.
void addStepStateSeed(fuzzseeds::Sink& sink) {
    WorldCheckpoint c = smallWorld();
    c.actors[1].fadeLevel = 12.0f;
    std::vector<uint8_t> bytes = written(kSaveFormatVersion, c);
    c.actors[1].fadeLevel = 13.0f;
    const std::vector<uint8_t> other = written(kSaveFormatVersion, c);
    const size_t differs =
        static_cast<size_t>(std::mismatch(bytes.begin(), bytes.end(), other.begin()).first - bytes.begin());
    const float twelve = 12.0f;
    uint8_t expected[sizeof twelve];
    std::memcpy(expected, &twelve, sizeof twelve);
    bool zeroed = false;
    for (size_t at = differs >= 3 ? differs - 3 : 0; at <= differs && at + sizeof twelve <= bytes.size() && !zeroed;
         ++at) {
        if (std::equal(std::begin(expected), std::end(expected), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), sizeof twelve, uint8_t{0});
            zeroed = true;
        }
    }
    if (!zeroed) {
        sink.fail("step-number-zero: the fade level is not where the write put it");
        return;
    }
    WorldCheckpoint refused;
    std::string refusal;
    if (!decodeWorldCheckpoint(bytes, kSaveFormatVersion, refused, refusal) && refusal == "Invalid actor step state") {
        sink.add("step-number-zero", seed(kSaveFormatVersion, bytes));
    } else {
        sink.fail("step-number-zero: a named number stored as zero is not refused (" + refusal + ")");
    }
}

fuzzseeds::Registration reg("save_archive", [](fuzzseeds::Sink& sink) {
    addLimitSeeds(sink);
    addDuplicateSeeds(sink);
    addStepStateSeed(sink);
    ResourceStore store;
    if (!store.open((replay::sampleWorld() / "tree").string())) {
        sink.fail("no sample world at " + replay::sampleWorld().string());
        return;
    }
    for (const char* path : {"UNDERGROUND/T1U1.3DG", "HITEK/T1H1.3DG", "CPU/T3P2.3DG"}) {
        replay::LoadedLevel level;
        std::string error;
        if (!replay::loadLevel(store, path, level, error)) {
            sink.fail(std::string(path) + ": " + error);
            continue;
        }
        std::string name = std::string("level-") + path;
        for (char& ch : name) {
            ch = ch == '/' || ch == '.' ? '-' : ch;
        }
        sink.add(name, seed(38, written(38, level.world->captureCheckpoint())));
    }
    std::string error;
    replay::ReplayRun run = checkpoint_test::huntRun(store, "UNDERGROUND/T1U1.3DG", "Tank", 200, error);
    if (!error.empty()) {
        sink.fail(error);
        return;
    }
    for (size_t t = 0; t < run.script.size(); ++t) {
        run.step();
    }
    const WorldCheckpoint hunt = run.world().captureCheckpoint();
    // Every layout change: the version that added it and the one before.
    for (const uint32_t version : {1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  12u, 13u, 15u, 18u, 19u,
                                   22u, 23u, 24u, 27u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u,
                                   39u, 40u, 41u}) {
        sink.add("hunt-v" + std::to_string(version), seed(version, written(version, hunt)));
    }
});

} // namespace
