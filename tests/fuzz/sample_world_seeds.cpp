// Seeds taken from the sample world for the targets whose input is not one whole file: the
// placements and terrain text of some levels, and the packed streams of their maps.

#include "content/byte_reader.h"
#include "content/chunk.h"
#include "fuzz/seeds.h"
#include "sample_world/sample_world.h"
#include "writers/byte_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kLevels[] = {"UNDERGROUND/T1U1", "CAVE/DEMO", "CPU/T3P2"};

// Built on first use and kept until the process ends, so the pointers that file() hands out stay
// valid for all three registrations.
const kavel::SampleWorld& world() {
    static const kavel::SampleWorld built = kavel::buildSampleWorld();
    return built;
}

const std::vector<uint8_t>* file(const std::string& path) {
    const auto found = world().files.find(path);
    return found == world().files.end() ? nullptr : &found->second;
}

// A slash would make the seed's name a path, so "CAVE/DEMO" with ".bin" becomes
// "sample-CAVE-DEMO.bin".
std::string seedName(const std::string& level, const char* suffix) {
    std::string name = "sample-" + level + suffix;
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

// Each leaf chunk of the tree whose data starts with a stream table.
void forEachLeaf(const kavel::ChunkNode& node, const std::function<void(const kavel::ChunkNode&)>& visit) {
    // A root without children is visited too. Whether a leaf's data really is a stream table is
    // left to the visitor to check.
    if (node.children.empty()) {
        visit(node);
    }
    for (const kavel::ChunkNode& child : node.children) {
        forEachLeaf(child, visit);
    }
}

kavel::fuzzseeds::Registration terrain("terrain_metadata", [](kavel::fuzzseeds::Sink& s) {
    for (const char* level : kLevels) {
        const auto* map = file(std::string(level) + ".3DG");
        const auto* placements = file(std::string(level) + ".3DI");
        const auto* text = file(std::string(level) + ".3DX");
        if (map == nullptr || placements == nullptr || text == nullptr) {
            continue;
        }
        // The map size comes from the placements header: 64 and 32 pixels a grid step.
        kavel::ByteReader header(*placements);
        uint16_t xSpan = 0, ySpan = 0;
        if (!header.readU16(xSpan) || !header.readU16(ySpan)) {
            continue;
        }
        kavel::ByteWriter w;
        // A span of whole steps has one more grid point than steps: an xSpan of 640 gives 640 / 64
        // + 1 = 11. The largest span, 65535, gives 1024 here and 2048 below, so neither cast loses
        // bits.
        w.u16(static_cast<uint16_t>(xSpan / 64 + 1));
        w.u16(static_cast<uint16_t>(ySpan / 32 + 1));
        // The length marks where the placements end and the text begins; the text needs none,
        // since it runs to the end of the seed.
        w.u32(static_cast<uint32_t>(placements->size()));
        w.raw(*placements);
        w.raw(*text);
        s.add(seedName(level, ".bin"), std::move(w.bytes));
    }
});

// The same layout as the terrain seeds without the two map sizes, so the map file is not needed
// here.
kavel::fuzzseeds::Registration tiles("native_tiles", [](kavel::fuzzseeds::Sink& s) {
    for (const char* level : kLevels) {
        const auto* placements = file(std::string(level) + ".3DI");
        const auto* text = file(std::string(level) + ".3DX");
        if (placements == nullptr || text == nullptr) {
            continue;
        }
        kavel::ByteWriter w;
        w.u32(static_cast<uint32_t>(placements->size()));
        w.raw(*placements);
        w.raw(*text);
        s.add(seedName(level, ".bin"), std::move(w.bytes));
    }
});

kavel::fuzzseeds::Registration lzss("lzss", [](kavel::fuzzseeds::Sink& s) {
    for (const char* level : kLevels) {
        const auto* map = file(std::string(level) + ".3DG");
        kavel::ChunkNode root;
        if (map == nullptr || !kavel::parseChunkFile(*map, root)) {
            continue;
        }
        size_t index = 0;
        forEachLeaf(root, [&](const kavel::ChunkNode& leaf) {
            kavel::ByteReader table(leaf.data);
            uint32_t method = 0, packed = 0, unpacked = 0;
            std::span<const uint8_t> stream;
            // The method is at byte 0, the packed size at 12 and the unpacked size at 16. Each
            // read comes before the test of its value, and a leaf that is too short, stored by
            // another method or empty once unpacked gives no seed.
            if (!table.readU32(method) || !table.skip(8) || !table.readU32(packed) || !table.readU32(unpacked) ||
                method != kavel::kStreamLzss || unpacked == 0 || !table.seek(kavel::kStreamTableBytes) ||
                !table.readSpan(packed, stream)) {
                return;
            }
            kavel::ByteWriter w;
            // The packed size is left out, as the stream is the rest of the seed.
            w.u32(unpacked);
            w.raw(stream);
            // The index moves on only when a seed is added, so skipped leaves leave no gaps in the
            // numbering. The temporary string lives until the whole call ends, which keeps its
            // c_str() valid inside seedName.
            s.add(seedName(level, ("-" + std::to_string(index++) + ".bin").c_str()), std::move(w.bytes));
        });
    }
});

} // namespace
