// Save files of sample levels in both forms, older versions, and the container's limits.

#include "content/content_loading.h"
#include "content/level.h"
#include "fuzz/seeds.h"
#include "persist/archive/archive_testing.h"
#include "persist/save/save_container.h"
#include "sample_world/sample_level_loading.h"
#include "sample_world/sample_world.h"
#include "world/game_world.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kavel;

// Builds the seed saves the container fuzzer starts from. Sample levels are loaded from files held
// in memory, captured as checkpoints and encoded plain and packed. A small hand-made save then
// serves as the base for the rest: its header is patched, cut or lengthened field by field, so
// each later seed differs from a well formed file in a known place.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Built on the first call and kept, since the reader asks for it on each lookup. Keys are upper
// case, so a lookup must pass its path through upper() as well.
const std::map<std::string, std::vector<uint8_t>>& sampleFiles() {
    static const std::map<std::string, std::vector<uint8_t>> files = [] {
        std::map<std::string, std::vector<uint8_t>> byName;
        for (auto& [path, bytes] : buildSampleWorld().files) {
            byName[upper(path)] = bytes;
        }
        return byName;
    }();
    return files;
}

// A sample level captured right after loading, or nothing when it does not load.
std::optional<WorldCheckpoint> capturedLevel(const std::string& levelPath) {
    const ContentFileReader reader = [](const std::string& path, std::vector<uint8_t>& bytes) {
        const auto found = sampleFiles().find(upper(path));
        if (found == sampleFiles().end()) {
            return false;
        }
        bytes = found->second;
        return true;
    };
    Level level;
    SceneContent content;
    auto world = std::make_unique<GameWorld>();
    std::string error;
    if (!sample_levels::loadLevelInto(reader, levelPath, level, content, *world, error)) {
        return std::nullopt;
    }
    return world->captureCheckpoint();
}

// Writes the low `width` bytes of the value, lowest first: 38 at width 4 becomes 26 00 00 00 in
// hex. The vector is not grown, so at + width must lie within it.
void put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        bytes[at + i] = uint8_t(value >> (8 * i));
    }
}

fuzzseeds::Registration reg("save_container", [](fuzzseeds::Sink& s) {
    std::string error;
    for (const std::string path : {"UNDERGROUND/T1U1.3DG", "CAVE/DEMO.3DG"}) {
        const std::optional<WorldCheckpoint> world = capturedLevel(path);
        if (!world) {
            continue;
        }
        SaveData save;
        save.currentLevel = path;
        save.levels[path].world = *world;
        // The same world is now held twice; if that does not encode, the save is tried again with
        // the current level alone.
        save.restartCheckpoint = save.levels[path];
        std::vector<uint8_t> plain, packed;
        if (!encodeSave(save, plain, error)) {
            save.restartCheckpoint.reset();
            encodeSave(save, plain, error);
        }
        // packSave works in place, so it gets a copy and the plain form stays usable.
        packed = plain;
        packSave(packed, error);
        // Four characters after the slash: "UNDERGROUND/T1U1.3DG" gives "sample-T1U1".
        const std::string name = "sample-" + path.substr(path.find('/') + 1, 4);
        s.add(name + "-plain.kvs", plain);
        s.add(name + "-packed.kvs", packed);
    }

    SaveData small;
    small.currentLevel = "A/B.3DG";
    small.levels["A/B.3DG"] = SavedLevel{};
    small.levels["A/B.3DG"].world.pendingTransition = LevelTransition{0, "*END", 0};
    std::vector<uint8_t> plain;
    encodeSave(small, plain, error);
    s.add("small-plain.kvs", plain);
    std::vector<uint8_t> packed = plain;
    packSave(packed, error);
    s.add("small-packed.kvs", packed);

    // Older versions, written with the fields each lacked left out.
    for (const uint32_t version : {1u, 3u, 4u, 10u, 11u, 20u, 37u}) {
        SaveArchive archive = openVersionedWriter(version);
        SaveData old = small;
        transferSaveData(archive, old);
        // The 28 header bytes come from the current plain save; the magic in the first 8 stays,
        // while version (8), payload length (12) and checksum (20) are replaced to match the older
        // payload.
        std::vector<uint8_t> file(plain.begin(), plain.begin() + 28);
        put(file, 8, version, 4);
        put(file, 12, archive.output.size(), 8);
        // 64-bit FNV-1a over the payload alone, xor before multiply; a different order gives
        // another hash.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (const uint8_t b : archive.output) {
            hash = (hash ^ b) * 0x100000001b3ull;
        }
        put(file, 20, hash, 8);
        file.insert(file.end(), archive.output.begin(), archive.output.end());
        s.add("version-" + std::to_string(version) + ".kvs", file);
    }

    // Both sides of each limit.
    for (const uint32_t version : {0u, 38u, 39u}) {
        std::vector<uint8_t> file = plain;
        put(file, 8, version, 4);
        s.add("header-version-" + std::to_string(version) + ".kvs", file);
    }
    // In a packed file the field at 12 announces the whole unpacked size, header included: 27 is
    // one short of a bare header, and 268435457 is one past 256 MiB.
    for (const uint64_t size : {27ull, 28ull, 268435456ull, 268435457ull}) {
        std::vector<uint8_t> file = packed;
        put(file, 12, size, 8);
        s.add("unpacked-" + std::to_string(size) + ".kvs", file);
    }
    std::vector<uint8_t> packVersion = packed;
    put(packVersion, 8, 2, 4);
    s.add("pack-version-2.kvs", packVersion);
    std::vector<uint8_t> extra = packed;
    extra.push_back(0);
    s.add("packed-extra-byte.kvs", extra);
    // Ends inside the 8-byte magic; the next seed stops one byte short of a full header.
    s.add("magic-5.kvs", std::vector<uint8_t>(plain.begin(), plain.begin() + 5));
    s.add("header-27.kvs", std::vector<uint8_t>(plain.begin(), plain.begin() + 27));
    s.add("wrong-first.kvs", {'X', 'A', 'V'});
    std::vector<uint8_t> flipped = plain;
    // Byte 40 is payload offset 12, so the header stays intact and the stored checksum no longer
    // matches.
    flipped[40] ^= 1;
    s.add("flipped.kvs", flipped);
});

} // namespace
