// The generated sample world, read the way the game reads game data: both forms open, every
// resource decodes with its decoder, every level of the level list loads its terrain and content,
// and the two forms hold the same resources byte for byte.

#include "content/chunk.h"
#include "content/content_loading.h"
#include "content/font.h"
#include "content/gaf.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "content/resource_store.h"
#include "content/sample_bank.h"
#include "content/terrain_metadata.h"
#include "content/text_format.h"
#include "content/tga.h"
#include "content/wav.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/native_tiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kavel {
namespace {

using sample_levels::sampleWorldDir;

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
// The comparison is case-sensitive, so the suffixes passed below are in upper case like the
// canonical names.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Canonical name to bytes, for every resource the store can hand out.
std::map<std::string, std::vector<uint8_t>> readEverything(const ResourceStore& store) {
    std::vector<std::string> names;
    for (const auto& [key, path] : store.looseFiles) {
        // The two archive files are containers with no counterpart in the tree form. Listing them
        // as resources would make the two forms differ in size and names.
        if (key != "KV-DATA.RSC" && key != "KV-SLIDE.RSC") {
            names.push_back(key);
        }
    }
    for (const RscArchive* archive : {&store.dataArchive, &store.slideArchive}) {
        for (const RscEntry& entry : archive->entries) {
            // Entry names are made canonical so that they use the same spelling as the loose-file
            // keys; otherwise the maps of the two forms could not be compared by name.
            names.push_back(canonicalResourceName(entry.name));
        }
    }
    std::map<std::string, std::vector<uint8_t>> resources;
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(store.read(name, bytes)) << name;
        // The names come from three lists, so a resource that lies both loose and in an archive,
        // or in both archives, appears twice here. The second emplace is refused and reported.
        EXPECT_TRUE(resources.emplace(name, std::move(bytes)).second) << "resource found twice: " << name;
    }
    return resources;
}

// Opens both forms of the generated world once for the whole suite and shares the two stores
// between the tests. The tests only read from them, so their order does not matter. SetUp runs
// before each test and turns a failed open into a fatal failure, which keeps the test body from
// running on a store that did not open.
class SampleWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = new ResourceStore;
        archives_ = new ResourceStore;
        // The results are kept in flags instead of being asserted here, so that SetUp can report
        // them for each test together with the store's own error text.
        treeOpen_ = tree_->open((sampleWorldDir() / "tree").string());
        archivesOpen_ = archives_->open((sampleWorldDir() / "archives").string());
    }
    static void TearDownTestSuite() {
        delete tree_;
        delete archives_;
        tree_ = nullptr;
        archives_ = nullptr;
    }

    // A failed open must fail every test, not skip it.
    void SetUp() override {
        ASSERT_TRUE(treeOpen_) << tree_->error;
        ASSERT_TRUE(archivesOpen_) << archives_->error;
    }

    static ResourceStore* tree_;
    static ResourceStore* archives_;
    static bool treeOpen_;
    static bool archivesOpen_;
};

ResourceStore* SampleWorldTest::tree_ = nullptr;
ResourceStore* SampleWorldTest::archives_ = nullptr;
bool SampleWorldTest::treeOpen_ = false;
bool SampleWorldTest::archivesOpen_ = false;

TEST_F(SampleWorldTest, BothFormsOpenAndHoldTheSameResources) {
    // The tree form must work without archives and the archive form must really use them, with
    // entries in both. Otherwise the comparison below could pass on two loose folders.
    EXPECT_FALSE(tree_->archivesInUse());
    EXPECT_TRUE(archives_->archivesInUse());
    EXPECT_FALSE(archives_->dataArchive.entries.empty());
    EXPECT_FALSE(archives_->slideArchive.entries.empty());

    const auto fromTree = readEverything(*tree_);
    const auto fromArchives = readEverything(*archives_);
    // Equal sizes plus finding each tree name in the other map prove that both hold the same set
    // of names. Without the size check, extra resources in the archives would go unnoticed.
    ASSERT_EQ(fromTree.size(), fromArchives.size());
    for (const auto& [name, bytes] : fromTree) {
        const auto other = fromArchives.find(name);
        ASSERT_NE(other, fromArchives.end()) << name << " is missing from the archive form";
        EXPECT_EQ(bytes, other->second) << name << " differs between the two forms";
    }
}

TEST_F(SampleWorldTest, EveryResourceDecodes) {
    // These counters show at the end that each kind of file was met at least once. Without them an
    // empty world, or a renamed extension, would skip the branches and still pass.
    size_t gafs = 0, fonts = 0, banks = 0, pictures = 0, sounds = 0, texts = 0;
    for (const auto& [name, bytes] : readEverything(*tree_)) {
        SCOPED_TRACE(name);
        if (endsWith(name, ".GAF")) {
            ++gafs;
            GafAnimation animation;
            ASSERT_TRUE(decodeGaf(bytes, animation, kGafModeAll));
            for (const GafImage& image : animation.images) {
                std::vector<uint8_t> rgba;
                ASSERT_TRUE(convertGafImageToRgba(image, rgba));
            }
            // Fonts, samples and names are optional parts of a bank. The chunk tree shows which of
            // them this bank has, and only those are decoded, so a bank without fonts does not
            // count as a failure.
            ChunkNode root;
            ASSERT_TRUE(parseChunkFile(bytes, root));
            const ChunkNode* data = findChunk(root, "DATA");
            ASSERT_NE(data, nullptr);
            if (findChunk(*data, "FNT_") != nullptr) {
                ++fonts;
                std::vector<FontGlyph> glyphs;
                // The image count comes from the full decode above, so the font table is read
                // against the bank it belongs to.
                EXPECT_TRUE(decodeFont(bytes, static_cast<uint32_t>(animation.images.size()), glyphs));
                EXPECT_FALSE(glyphs.empty());
            }
            if (findChunk(*data, "SMP_") != nullptr) {
                ++banks;
                std::vector<PcmData> samples;
                std::string error;
                EXPECT_TRUE(parseGafSampleBank(bytes, samples, error)) << error;
                EXPECT_FALSE(samples.empty());
            }
            if (findChunk(*data, "NAM_") != nullptr) {
                AnimationNames names;
                EXPECT_TRUE(readAnimationNames(bytes, names));
                EXPECT_FALSE(names.empty());
            }
        } else if (endsWith(name, ".TGA")) {
            ++pictures;
            RgbaImage image;
            EXPECT_TRUE(decodeTga(bytes, image));
        } else if (endsWith(name, ".WAV")) {
            ++sounds;
            PcmData pcm;
            EXPECT_TRUE(parseWav(bytes, pcm));
            EXPECT_FALSE(pcm.bytes.empty());
        } else if (endsWith(name, ".3DC") || endsWith(name, ".3DP") || endsWith(name, ".3DO")) {
            // The three text formats share one parser, which also receives the resource name.
            // Files with other extensions pass through the loop unchecked, apart from having been
            // read from the store.
            ++texts;
            ContentDocument document;
            std::string error;
            EXPECT_TRUE(parseTextDocument(bytes, name, document, error)) << error;
        }
    }
    EXPECT_GT(gafs, 0u);
    EXPECT_GT(fonts, 0u);
    EXPECT_GT(banks, 0u);
    EXPECT_GT(pictures, 0u);
    EXPECT_GT(sounds, 0u);
    EXPECT_GT(texts, 0u);
}

// The road of a level load: map, terrain metadata, native tiles, animated terrain, content.
void loadLevel(const ResourceStore& store, const std::string& levelPath) {
    // The assertions below return from this helper only, so the calling loop goes on to the next
    // level after a failure. The trace adds the level path to each message.
    SCOPED_TRACE(levelPath);
    const ContentFileReader reader = sample_levels::storeReader(store);
    Level level;
    NativeTileSections sections;
    std::string error;
    ASSERT_TRUE(sample_levels::loadLevelTerrain(reader, levelPath, level, sections, error)) << error;
    // Loading without an error is not enough: a level must also bring collision edges, classes,
    // objects and a player object, so one that loads but is empty still fails.
    EXPECT_FALSE(level.collisionEdges.empty());

    SceneContent content;
    ASSERT_TRUE(loadSceneContent(reader, levelPath, content, error)) << error;
    EXPECT_FALSE(content.classes.empty());
    EXPECT_FALSE(content.objects.empty());
    EXPECT_TRUE(content.playerObject.has_value());
}

// A weapon plays the sounds its class names: plain names are files of COMMON/DATA/SOUND/.
TEST_F(SampleWorldTest, WeaponSoundsNameSoundFiles) {
    const ContentFileReader reader = sample_levels::storeReader(*tree_);
    SceneContent content;
    std::string error;
    ASSERT_TRUE(loadSceneContent(reader, "UNDERGROUND/T1U1.3DG", content, error)) << error;
    size_t named = 0;
    for (const ContentClass& cls : content.classes) {
        const TextNode* weapon = findTypeNode(textNodesOrEmpty(cls.properties), "weapon");
        // Most of the checks concern weapons only, so classes without a weapon node are passed
        // over.
        if (weapon == nullptr) {
            continue;
        }
        // Fire-sound is the one sound that each weapon must name. The other three keys may be
        // absent, and an empty value is skipped in the loop below.
        EXPECT_FALSE(propertyValueOr(weapon->children, "Fire-sound", "").empty()) << cls.name;
        for (const char* key : {"Fire-start-sound", "Fire-sound", "Fire-end-sound", "No-ammo-sound"}) {
            const std::string name = propertyValueOr(weapon->children, key, "");
            if (name.empty()) {
                continue;
            }
            ++named;
            std::vector<uint8_t> bytes;
            PcmData pcm;
            // The file is parsed only if the read succeeded, as && stops at the first failure.
            // Either fault is reported with the class, the key and the sound name.
            EXPECT_TRUE(tree_->read("COMMON/DATA/SOUND/" + name, bytes) && parseWav(bytes, pcm))
                << cls.name << " " << key << " " << name;
        }
    }
    // Guards against a pass with nothing tested: at least four sound names must have been followed
    // to a file across the level's weapons.
    EXPECT_GE(named, 4u);
}

TEST_F(SampleWorldTest, EveryLevelOfTheLevelListLoadsFromBothForms) {
    // The list comes from the catalogue, so a new level is covered without a change here. Loading
    // it from both stores shows that the path lookup works for loose files and for archive entries
    // alike.
    for (const auto& entry : sampleLevelCatalogue()) {
        loadLevel(*tree_, entry.mapPath());
        loadLevel(*archives_, entry.mapPath());
    }
}

} // namespace
} // namespace kavel
