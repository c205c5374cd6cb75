// The sample world's disc images imported as a user's first start would, and the result read
// like the archive form.
#include "import/manifest.h"
#include "import/prepare_data.h"

#include "content/pcm.h"
#include "content/resource_store.h"
#include "content/wav.h"
#include "sample_world/sample_world_dir.h"
#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldDir;

// Runs the import on a copy of the disc files and compares the outcome with the archive form,
// first as whole files, then entry by entry through ResourceStore.
void expectImportLikeArchives(const fs::path& disc, bool withMusic) {
    ScopedTempDir exe("sample-disc");
    // The copy keeps the import from writing into the shared sample world.
    fs::copy(disc, exe.path);
    DataLocation location;
    std::string error;
    ASSERT_TRUE(prepareData(exe.path.string(), (exe.path / "data").string(), location, error, {})) << error;
    const fs::path imported = location.resourceDir;
    const fs::path archives = sampleWorldDir() / "archives";
    // The names are spelled exactly, so on a case-sensitive file system the import must also
    // produce this mixed case.
    for (const char* name : {"kv-data.rsc", "Kv-slide.rsc"}) {
        EXPECT_EQ(readFileBytes(imported / name), readFileBytes(archives / name)) << name;
    }
    EXPECT_TRUE(checkImportedFiles(imported.string(), error, {})) << error;

    ResourceStore fromImport;
    ResourceStore fromArchives;
    ASSERT_TRUE(fromImport.open(imported.string())) << fromImport.error;
    ASSERT_TRUE(fromArchives.open(archives.string())) << fromArchives.error;
    size_t compared = 0;
    // Walking the entries of the archives makes an entry that the import lacks fail at its read.
    for (const RscEntry& entry : fromArchives.dataArchive.entries) {
        std::vector<uint8_t> a;
        std::vector<uint8_t> b;
        ASSERT_TRUE(fromImport.read(entry.name, a)) << entry.name;
        ASSERT_TRUE(fromArchives.read(entry.name, b));
        ASSERT_EQ(a, b) << entry.name;
        ++compared;
    }
    // Without this floor, an empty entry list would pass with nothing compared.
    EXPECT_GT(compared, 100u);

    // The plain ISO has no audio tracks, so there a music folder would be wrong.
    EXPECT_EQ(fs::exists(imported / "music"), withMusic);
    if (withMusic) {
        // Track 1 holds the data, so the seven music files start at track 2.
        for (int track = 2; track <= 8; ++track) {
            const std::string name = "music/track0" + std::to_string(track) + ".wav";
            const std::vector<uint8_t> wav = readFileBytes(imported / name);
            PcmData pcm;
            ASSERT_TRUE(parseWav(wav, pcm)) << name;
            EXPECT_EQ(pcm.sampleRate, 44100u);
            EXPECT_EQ(wav, readFileBytes(archives / name)) << name;
        }
    }
}

TEST(SampleDiscTest, IsoImportReadsLikeTheArchives) {
    expectImportLikeArchives(sampleWorldDir() / "disc-iso", false);
}

TEST(SampleDiscTest, BinCueImportReadsLikeTheArchivesWithItsMusic) {
    expectImportLikeArchives(sampleWorldDir() / "disc-bincue", true);
}

} // namespace
} // namespace kavel
