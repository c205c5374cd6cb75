/*
 * Lays out an ISO 9660 image in two passes. The first sizes the directories and gives directories
 * and files their block numbers, and the second writes the records, now that those numbers are
 * known, and copies the file contents. Both passes build their records with the same helper,
 * because a difference in names or order would make the sizes disagree. The volume descriptor and
 * its terminator follow last. Tweaks and options change the values that are written, not the
 * layout, apart from startsNewBlock, versionSuffix and the final truncation.
 */
#include "writers/iso_writer.h"

#include <algorithm>
#include <deque>

namespace kavel {

namespace {

constexpr size_t kBlock = 2048;

// ISO 9660 stores numbers in both byte orders, little-endian first: 18 becomes 12 00 00 00 00 00
// 00 12 in hex. Eight bytes from at must exist.
void putBoth32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        out[at + 7 - static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putBoth16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

size_t blocksFor(size_t bytes) {
    return (bytes + kBlock - 1) / kBlock;
}

struct Record {
    std::string identifier; // stored bytes
    uint32_t extent = 0;
    uint32_t size = 0;
    bool directory = false;
    IsoRecordTweaks tweaks;
    bool startsNewBlock = false;
};

// 33 fixed bytes plus the identifier, with a pad byte when its length is even so that the record's
// length is even. An 11-character name gives 44, a 12-character one 46.
size_t recordLength(const Record& r) {
    const size_t n = r.identifier.size();
    return 33 + n + (n % 2 == 0 ? 1 : 0);
}

std::vector<uint8_t> recordBytes(const Record& r) {
    std::vector<uint8_t> out(recordLength(r), 0);
    // An overridden length changes only this byte; the record still takes up its natural size.
    out[0] = r.tweaks.recordLength.value_or(static_cast<uint8_t>(out.size()));
    out[1] = r.tweaks.extendedAttributeLength;
    putBoth32(out, 2, r.tweaks.extent.value_or(r.extent));
    putBoth32(out, 10, r.tweaks.size.value_or(r.size));
    out[25] = static_cast<uint8_t>((r.directory ? 0x02 : 0x00) | r.tweaks.extraFlags);
    putBoth16(out, 28, 1);
    out[32] = r.tweaks.identifierLength.value_or(static_cast<uint8_t>(r.identifier.size()));
    std::copy(r.identifier.begin(), r.identifier.end(), out.begin() + 33);
    return out;
}

// Directory content: self, parent, then the entries, each record inside one block.
std::vector<uint8_t> directoryBytes(const std::vector<Record>& records) {
    std::vector<uint8_t> out;
    for (const Record& r : records) {
        const std::vector<uint8_t> bytes = recordBytes(r);
        const size_t used = out.size() % kBlock;
        // A record may not cross a block boundary. With 2030 bytes used, a 34-byte record would
        // end at 2064, so zeros fill the block and the record starts at 2048.
        if ((used != 0 && used + bytes.size() > kBlock) || (r.startsNewBlock && used != 0)) {
            out.resize(blocksFor(out.size()) * kBlock, 0);
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Even a directory without records takes up one block.
    out.resize(std::max<size_t>(1, blocksFor(out.size())) * kBlock, 0);
    return out;
}

// Borrows the caller's entry list, so the node tree must outlive it. parent is an index into the
// list of directories, and the root is its own parent.
struct Dir {
    const std::vector<IsoNode>* entries;
    size_t parent;
    uint32_t extent = 0;
    uint32_t size = 0;
};

} // namespace

IsoNode isoFile(std::string identifier, std::vector<uint8_t> bytes) {
    IsoNode node;
    node.identifier = std::move(identifier);
    node.bytes = std::move(bytes);
    return node;
}

IsoNode isoFolder(std::string identifier, std::vector<IsoNode> children) {
    IsoNode node;
    node.identifier = std::move(identifier);
    node.directory = true;
    node.children = std::move(children);
    return node;
}

std::vector<uint8_t> writeIsoImage(const std::vector<IsoNode>& rootEntries, const IsoOptions& options) {
    // Directories breadth first, each sized before any extent is known (sizes do not depend on
    // extents), then files.
    std::vector<Dir> dirs = {{&rootEntries, 0}};
    // Runs parallel to dirs, so a node's position here is its directory index; the root has no
    // node and holds null.
    std::vector<const IsoNode*> dirNodes = {nullptr};
    // The list grows while it is walked, so it is indexed afresh: push_back may move its elements.
    // The inner loop runs over the caller's nodes, which do not move.
    for (size_t i = 0; i < dirs.size(); ++i) {
        for (const IsoNode& node : *dirs[i].entries) {
            if (node.directory) {
                dirs.push_back({&node.children, i});
                dirNodes.push_back(&node);
            }
        }
    }
    const auto identifierOf = [&](const IsoNode& node) {
        return node.directory || !options.versionSuffix ? node.identifier : node.identifier + ";1";
    };
    const auto sizeRecords = [&](size_t d) {
        std::vector<Record> records(2);
        // The one-byte names 0 and 1 stand for the directory itself and its parent. The entries
        // follow in node order from index 2, which the second pass relies on.
        records[0].identifier = std::string(1, '\0');
        records[1].identifier = std::string(1, '\1');
        for (const IsoNode& node : *dirs[d].entries) {
            Record r;
            r.identifier = identifierOf(node);
            r.tweaks = node.tweaks;
            r.startsNewBlock = node.startsNewBlock;
            records.push_back(r);
        }
        return records;
    };
    // Blocks 0 to 15 are the system area, 16 holds the volume descriptor and 17 the terminator, so
    // content starts at 18.
    uint32_t next = 18;
    for (size_t d = 0; d < dirs.size(); ++d) {
        dirs[d].size = static_cast<uint32_t>(directoryBytes(sizeRecords(d)).size());
        dirs[d].extent = next;
        next += static_cast<uint32_t>(dirs[d].size / kBlock);
    }
    std::vector<std::pair<const IsoNode*, uint32_t>> files;
    for (const Dir& dir : dirs) {
        for (const IsoNode& node : *dir.entries) {
            if (!node.directory) {
                files.push_back({&node, next});
                // An empty file still gets a block, and so an extent of its own, though its record
                // says size 0.
                next += static_cast<uint32_t>(std::max<size_t>(1, blocksFor(node.bytes.size())));
            }
        }
    }
    const auto fileExtent = [&](const IsoNode* node) {
        for (const auto& [file, extent] : files) {
            if (file == node) {
                return extent;
            }
        }
        return 0u;
    };
    const auto dirIndex = [&](const IsoNode* node) {
        return static_cast<size_t>(std::find(dirNodes.begin(), dirNodes.end(), node) - dirNodes.begin());
    };

    // By now next is the first block past the last file, which is the image's length in blocks.
    std::vector<uint8_t> image(static_cast<size_t>(next) * kBlock, 0);
    for (size_t d = 0; d < dirs.size(); ++d) {
        std::vector<Record> records = sizeRecords(d);
        records[0].extent = dirs[d].extent;
        records[0].size = dirs[d].size;
        records[0].directory = true;
        records[1].extent = dirs[dirs[d].parent].extent;
        records[1].size = dirs[dirs[d].parent].size;
        records[1].directory = true;
        size_t k = 2;
        for (const IsoNode& node : *dirs[d].entries) {
            Record& r = records[k++];
            r.directory = node.directory;
            if (node.directory) {
                // Nodes are matched by address, not by name, so equal names in different folders
                // cannot be confused.
                const Dir& child = dirs[dirIndex(&node)];
                r.extent = child.extent;
                r.size = child.size;
            } else {
                r.extent = fileExtent(&node);
                r.size = static_cast<uint32_t>(node.bytes.size());
            }
        }
        const std::vector<uint8_t> bytes = directoryBytes(records);
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(dirs[d].extent * kBlock));
    }
    // Contents go to the extents assigned above even when a tweak makes the record point
    // elsewhere.
    for (const auto& [node, extent] : files) {
        std::copy(node->bytes.begin(), node->bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(extent * kBlock));
    }

    const size_t pvd = 16 * kBlock;
    image[pvd] = options.descriptorType;
    // At most five characters fit the field; a shorter identifier leaves zeros after it.
    for (size_t i = 0; i < 5 && i < options.standardIdentifier.size(); ++i) {
        image[pvd + 1 + i] = static_cast<uint8_t>(options.standardIdentifier[i]);
    }
    image[pvd + 6] = options.descriptorVersion;
    // Two 32-byte text fields, the system and the volume identifier, are blanked with spaces
    // before the volume name is put at the start of the second.
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(pvd + 8), image.begin() + static_cast<std::ptrdiff_t>(pvd + 72),
              ' ');
    const std::string volume = "KAVEL";
    std::copy(volume.begin(), volume.end(), image.begin() + static_cast<std::ptrdiff_t>(pvd + 40));
    putBoth32(image, pvd + 80, options.volumeSpaceSize.value_or(next));
    putBoth16(image, pvd + 120, 1);
    putBoth16(image, pvd + 124, 1);
    putBoth16(image, pvd + 128, options.logicalBlockSize);
    // The descriptor holds its own copy of the root's record, 34 bytes for the one-byte name. A
    // reader starts from it to find the directory tree.
    Record root;
    root.identifier = std::string(1, '\0');
    root.extent = dirs[0].extent;
    root.size = dirs[0].size;
    root.directory = !options.rootIsFile;
    std::vector<uint8_t> rootBytes = recordBytes(root);
    if (options.rootRecordLength) {
        rootBytes[0] = *options.rootRecordLength;
    }
    std::copy(rootBytes.begin(), rootBytes.end(), image.begin() + static_cast<std::ptrdiff_t>(pvd + 156));
    image[pvd + 881] = 1;
    const size_t terminator = 17 * kBlock;
    image[terminator] = 255;
    std::copy_n("CD001", 5, image.begin() + static_cast<std::ptrdiff_t>(terminator + 1));
    image[terminator + 6] = 1;
    // Cutting comes last because the writes above need the full buffer. A limit at or beyond the
    // image size changes nothing.
    if (options.truncateTo < image.size()) {
        image.resize(options.truncateTo);
    }
    return image;
}

std::vector<uint8_t> writeGameDiscIso(const std::vector<uint8_t>& dataArchive, const std::vector<uint8_t>& slideArchive,
                                      const std::vector<uint8_t>* introMovie) {
    std::vector<IsoNode> game = {isoFile("KV-DATA.RSC", dataArchive), isoFile("KV-SLIDE.RSC", slideArchive)};
    // Null leaves the movie out, while a pointer to an empty vector still adds an INTRO.AVI of
    // size 0.
    if (introMovie != nullptr) {
        game.push_back(isoFile("INTRO.AVI", *introMovie));
    }
    return writeIsoImage({isoFolder("KAVEL", std::move(game))});
}

} // namespace kavel
