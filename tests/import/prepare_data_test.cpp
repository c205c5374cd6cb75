/*
 * Runs prepareData against disc images, folders and damaged inputs built in a temporary directory,
 * then checks the returned location, the error text and what is left on disk. Nearly all state
 * sits in one ExeFolder per scenario: run clears the report list, starts an import and records its
 * progress, and the helpers then read that list or the import root. Calls on the same ExeFolder
 * build on each other, because the files a run leaves in the root steer the next one. Tests that
 * need a crash or a file size limit do the import in a forked child and look at the disk from the
 * parent.
 */
#include "import/prepare_data.h"

#include "content/fnv1a.h"
#include "content/resource_store.h"
#include "import/fingerprint.h"
#include "import/manifest.h"
#include "import/resource_copy.h"
#include "writers/import_fixtures.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Compared whole at every stopping point, so a cancel that surfaces as some other error fails the
// test.
constexpr const char* kCancelled = "Import cancelled. Your original disc image was not changed.";

// A fake executable folder: exe/ holds the disc, exe/data is the import root.
struct ExeFolder {
    // Declared first because members are initialised in declaration order and exe and root are
    // built from its path.
    ScopedTempDir base{"prepare"};
    fs::path exe = base.path / "exe";
    fs::path root = exe / "data";
    std::vector<ImportProgress> reports;
    std::string error;
    DataLocation location;

    // Creates exe but not root, so a test can tell whether prepareData made the import root
    // itself.
    ExeFolder() { fs::create_directories(exe); }

    // The report is stored before the callback is asked, so the report that stops a run is still
    // in the list. Without a callback the answer is always true and the import runs to its end.
    // The error and location fields are not reset here; the checks on them rely on prepareData
    // setting both.
    bool run(const fs::path& data, const ImportProgressCallback& progress = {}) {
        reports.clear();
        return prepareData(data.string(), root.string(), location, error, [&](const ImportProgress& p) {
            reports.push_back(p);
            return progress ? progress(p) : true;
        });
    }
    // Looks at the latest run only, since run clears the list. Phases 1 and 2 are taken as the
    // copying phases, so false means that an existing import was reused or that the run stopped
    // before copying.
    bool copied() const {
        for (const auto& p : reports) {
            if (p.phase == 1 || p.phase == 2) {
                return true;
            }
        }
        return false;
    }
    // Returns an empty list while the root does not exist. The names are sorted because directory
    // iteration has no fixed order, and callers depend on front and back: '-' sorts before '.', so
    // a ".import-" folder comes ahead of ".import.lock", and names starting with a digit or letter
    // come last.
    std::vector<std::string> rootNames() const {
        std::vector<std::string> names;
        if (fs::exists(root)) {
            for (const auto& entry : fs::directory_iterator(root)) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // No staging folder and no temporary selection file in the root.
    bool noLeftovers() const {
        for (const std::string& name : rootNames()) {
            if (isGeneratedTempName(name, ".import-") || isGeneratedTempName(name, ".receipt-") ||
                isGeneratedTempName(name, ".selected-")) {
                return false;
            }
        }
        return true;
    }
    // Returns the whole file, line end included, so comparing with the fingerprint plus a newline
    // also proves that nothing else was written.
    std::string recordLine(const std::string& name) const {
        const std::vector<uint8_t> bytes = readFileBytes(root / name);
        return std::string(bytes.begin(), bytes.end());
    }
};

uint64_t fileHash(const fs::path& path) {
    return fnv1a64(kFnv1a64Offset, readFileBytes(path));
}

// Runs body in a forked child and returns its wait status.
int inChild(const std::function<int()>& body) {
    // The child gets its own copy of memory, so what it changes in captured objects is lost to the
    // parent; only the disk and open descriptors are shared. Leaving through _exit skips
    // destructors, which keeps the child from deleting the temporary directory that the parent
    // still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status, not the exit code: callers take it apart with WIFSIGNALED,
    // WIFEXITED and WEXITSTATUS.
    return status;
}

TEST(PrepareDataTest, FirstStartImportsIsoAndLaterStartsCopyNothing) {
    ExeFolder f;
    // No audio tracks are asked for, which is why no music folder may appear in the import.
    const GameDiscFiles files = makeGameDiscFiles(70000, 0);
    const fs::path iso = writeGameDiscIso(f.exe, files);
    ASSERT_TRUE(f.run(f.exe)) << f.error;
    EXPECT_EQ(f.error, "");
    DiscSource source;
    source.imagePath = iso;
    const std::string fingerprint = sourceFingerprint(source);
    EXPECT_EQ(f.location.resourceDir, (f.root / fingerprint).string());
    EXPECT_EQ(f.recordLine("current.txt"), fingerprint + "\n");
    std::vector<std::string> expected = {".import.lock", fingerprint, "current.txt"};
    // Sorted like rootNames, because the place of the fingerprint depends on its first character:
    // one starting with 1 comes before current.txt, one starting with d after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(f.rootNames(), expected);
    EXPECT_EQ(readFileBytes(f.root / fingerprint / "kv-data.rsc"), files.dataArchive);
    EXPECT_EQ(readFileBytes(f.root / fingerprint / "Kv-slide.rsc"), files.slideArchive);
    EXPECT_EQ(readFileBytes(f.root / fingerprint / "Intro.avi"), files.intro);
    EXPECT_FALSE(fs::exists(f.root / fingerprint / "music"));
    EXPECT_TRUE(readFileManifest(f.root / fingerprint, true, {}));
    // Progress: the first report, every task counted once, the total reached.
    EXPECT_EQ(f.reports.front().label, "Looking for game resources");
    EXPECT_EQ(f.reports.back().label, "Selecting game resources");
    // Each file's bytes count twice towards the total, so the 70000-byte intro alone adds 140000.
    const uint64_t total = 2 * (files.dataArchive.size() + files.slideArchive.size() + files.intro.size());
    EXPECT_EQ(f.reports.back().overallTotal, total);
    EXPECT_EQ(f.reports.back().overallDone, total);
    std::vector<std::string> labels;
    for (const auto& p : f.reports) {
        // Keeps only steps that have no byte count and folds repeats in a row into one. Reports
        // about single files carry a total and drop out. There is no recovery step in the expected
        // list because a fresh root holds nothing to recover.
        if (p.total == 0 && (labels.empty() || labels.back() != p.label)) {
            labels.push_back(p.label);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Looking for game resources", "Verifying and saving imported files",
                                                "Publishing completed import", "Selecting game resources"}));

    ASSERT_TRUE(f.run(f.exe)) << f.error;
    EXPECT_FALSE(f.copied());
    EXPECT_EQ(f.location.resourceDir, (f.root / fingerprint).string());
    // The single report shows that the record settled the matter at once, with no recovery,
    // verifying or publishing step.
    EXPECT_EQ(f.reports.size(), 1u);

    // Without current.txt the image is fingerprinted again and its import found, not copied.
    fs::remove(f.root / "current.txt");
    ASSERT_TRUE(f.run(f.exe)) << f.error;
    EXPECT_FALSE(f.copied());
    EXPECT_EQ(f.recordLine("current.txt"), fingerprint + "\n");

    // An import made without the intro gets it from the image beside the executable; its
    // manifest stays as it was.
    fs::remove(f.root / fingerprint / "Intro.avi");
    // Written again after the intro is removed; otherwise the intro would be a listed file that is
    // gone, which is the case rejected further down.
    writeFileManifest(f.root / fingerprint, {});
    ASSERT_TRUE(f.run(f.exe)) << f.error;
    EXPECT_EQ(readFileBytes(f.root / fingerprint / "Intro.avi"), files.intro);

    // A changed byte is found by the full check only.
    std::vector<uint8_t> data = files.dataArchive;
    // Flips one bit and keeps the length, so comparing sizes cannot reveal the damage and an
    // ordinary start still accepts the import.
    data[data.size() / 2] ^= 0x40;
    ASSERT_TRUE(writeBinaryFile(f.root / fingerprint / "kv-data.rsc", data));
    ASSERT_TRUE(f.run(f.exe)) << f.error;
    std::string error;
    EXPECT_FALSE(checkImportedFiles(f.location.resourceDir, error, {}));
    EXPECT_EQ(error, "Imported game files are missing or damaged in " + f.location.resourceDir +
                         ". Restore the import from your original disc image.");

    // A listed file gone: the record is rejected and the import is never repaired.
    fs::remove(f.root / fingerprint / "Kv-slide.rsc");
    EXPECT_FALSE(f.run(f.exe));
    EXPECT_EQ(f.error, "Imported data is damaged. Remove this generated cache directory and retry with the original "
                       "image: " + (f.root / fingerprint).string());
    // The location still held the folder from the last good run, so this shows that a failed run
    // clears it.
    EXPECT_EQ(f.location.resourceDir, "");

    // A changed image is a new import beside the old one.
    fs::remove_all(f.root / fingerprint);
    // The image keeps its bytes and only its modification time moves, by 5 seconds, yet the
    // fingerprint must differ. The damaged folder was removed first, so the record no longer leads
    // to an import and the image has to be examined again.
    fs::last_write_time(iso, fs::last_write_time(iso) + std::chrono::seconds(5));
    source.imagePath = iso;
    ASSERT_TRUE(f.run(f.exe)) << f.error;
    EXPECT_NE(sourceFingerprint(source), fingerprint);
    EXPECT_EQ(f.location.resourceDir, (f.root / sourceFingerprint(source)).string());
}

TEST(PrepareDataTest, DataElsewhereGetsItsOwnRecord) {
    ExeFolder f;
    const fs::path other = f.base.path / "discs";
    fs::create_directories(other);
    const fs::path cue = writeGameDiscBinCue(other, makeGameDiscFiles(0, 2));
    ASSERT_TRUE(f.run(cue)) << f.error;
    const std::string fingerprint = fs::path(f.location.resourceDir).filename().string();
    // The record is keyed by the folder that holds the image, not by the image file. That is why
    // the CUE, the BIN beside it and even a deleted CUE all lead to the same import below.
    const std::string record = "location-" + hexFnv1a64(other.string()) + ".txt";
    EXPECT_EQ(f.recordLine(record), fingerprint + "\n");
    EXPECT_EQ(f.recordLine("current.txt"), fingerprint + "\n");
    EXPECT_FALSE(fs::exists(fs::path(f.location.resourceDir) / "Intro.avi"));
    // The data track is number 1, so two audio tracks are 02 and 03, and track03 is the last one.
    EXPECT_TRUE(fs::exists(fs::path(f.location.resourceDir) / "music" / "track03.wav"));
    // The BIN itself, then the image gone: the folder's record still names the import.
    ASSERT_TRUE(f.run(other / "game.bin")) << f.error;
    EXPECT_FALSE(f.copied());
    fs::remove(other / "game.bin");
    fs::remove(cue);
    ASSERT_TRUE(f.run(cue)) << f.error;
    EXPECT_EQ(fs::path(f.location.resourceDir).filename().string(), fingerprint);
    // A folder with no disc and no record.
    const fs::path empty = f.base.path / "empty";
    fs::create_directories(empty);
    // At this point current.txt still names a usable import, but it must not answer for a
    // different folder that was asked for explicitly.
    EXPECT_FALSE(f.run(empty));
    EXPECT_EQ(f.error, "No game data found in " + empty.string() +
                           ". Put your own Kavel ISO or BIN/CUE beside the game executable, or use --data with a "
                           "resource directory or disc image.");
}

TEST(PrepareDataTest, UserFoldersAreUsedInPlace) {
    ExeFolder f;
    const GameDiscFiles files = makeGameDiscFiles(0, 0);
    const fs::path game = f.base.path / "game";
    ASSERT_TRUE(writeBinaryFile(game / "KV-DATA.RSC", files.dataArchive));
    ASSERT_TRUE(writeBinaryFile(game / "KV-SLIDE.RSC", files.slideArchive));
    ASSERT_TRUE(f.run(game)) << f.error;
    EXPECT_EQ(f.location.resourceDir, game.string());
    EXPECT_FALSE(fs::exists(f.root));
    fs::remove(game / "KV-SLIDE.RSC");
    // In a user's own folder the slide archive may be missing, whereas a disc image without it is
    // refused in DiscContentFailures.
    EXPECT_TRUE(f.run(game)) << f.error;
    writeTextFixture(game / "KV-DATA.RSC", "not an archive");
    EXPECT_FALSE(f.run(game));
    EXPECT_EQ(f.error, "Invalid or incomplete game archives in " + game.string() +
                           ". Restore them from your original disc image.");
    // An extracted tree is used when the store opens it; a file named COMMON is no tree.
    const fs::path tree = f.base.path / "tree";
    writeTextFixture(tree / "common" / "data" / "a.txt", "x");
    writeTextFixture(tree / "underground" / "t1u1.3dg", "x");
    // The path goes down into common and back up, and the result must be the plain tree path, so
    // the location is normalised before it is returned.
    ASSERT_TRUE(f.run(tree / "." / "common" / "..")) << f.error;
    EXPECT_EQ(f.location.resourceDir, tree.string());
    // A COMMON the store refuses, or a file of that name, is no tree.
    for (const char* name : {"notree/COMMON", "notree2/COMMON/x"}) {
        // Takes the first part of the relative name, so "notree2/COMMON/x" gives the folder
        // notree2 to run on.
        const fs::path notTree = f.base.path / fs::path(name).begin()->string();
        writeTextFixture(f.base.path / name, "x");
        EXPECT_FALSE(f.run(notTree));
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(f.error.rfind("No game data found in ", 0), 0u);
    }
}

TEST(PrepareDataTest, ChoiceOfTheDiscImage) {
    ExeFolder f;
    const GameDiscFiles files = makeGameDiscFiles(0, 1);
    const fs::path folder = f.base.path / "d";
    fs::create_directories(folder);
    writeGameDiscBinCue(folder, files, "a");
    EXPECT_TRUE(f.run(folder)) << f.error; // a CUE and its BIN: one candidate
    // From here on the folder's record would name that import first.
    fs::remove_all(f.root);
    // The folder now has two candidates, the a.cue and a.bin pair and b.iso, and the import must
    // refuse to pick one.
    writeGameDiscIso(folder, files, "b");
    EXPECT_FALSE(f.run(folder));
    EXPECT_EQ(f.error, "Multiple disc images found in " + folder.string() +
                           ". Select one with --data /path/to/image.iso (or .cue).");
    // The file does not exist yet, so only the failure is checked; the exact message is checked
    // once it does.
    EXPECT_FALSE(f.run(folder / "a.txt"));
    writeTextFixture(folder / "a.txt", "");
    EXPECT_FALSE(f.run(folder / "a.txt"));
    EXPECT_EQ(f.error, "--data expects a resource directory, ISO, BIN or CUE");
    // A BIN whose adjacent sheet names another BIN.
    fs::remove(folder / "b.iso");
    fs::rename(folder / "a.bin", folder / "b.bin");
    std::vector<uint8_t> sheet = readFileBytes(folder / "a.cue");
    std::string text(sheet.begin(), sheet.end());
    // Makes a.cue name b.bin. With the copy made below, a.bin then has a sheet of its own name
    // that points elsewhere, while b.bin has no sheet of its own name.
    text.replace(text.find("a.bin"), 5, "b.bin");
    writeTextFixture(folder / "a.cue", text);
    fs::copy_file(folder / "b.bin", folder / "a.bin");
    EXPECT_FALSE(f.run(folder / "a.bin"));
    EXPECT_EQ(f.error, "Adjacent CUE references a different BIN; select the intended CUE explicitly");
    EXPECT_TRUE(f.run(folder / "b.bin")) << f.error; // no b.cue: a lone BIN
    fs::remove_all(f.root);
    // Since a.cue claims b.bin, the leftover a.bin counts as a second candidate.
    EXPECT_FALSE(f.run(folder)); // a.cue and a.bin
    EXPECT_EQ(f.error, "Multiple disc images found in " + folder.string() +
                           ". Select one with --data /path/to/image.iso (or .cue).");
    fs::remove_all(f.root);
    // A sheet that fails to parse fails the search.
    writeTextFixture(folder / "c.cue", "FILE \"zz.bin\" BINARY\n");
    // The folder still has several candidates, but the broken sheet's own error must come out and
    // not the one about multiple images.
    EXPECT_FALSE(f.run(folder));
    EXPECT_EQ(f.error, "CUE references a missing BIN: zz.bin");
}

TEST(PrepareDataTest, DiscContentFailures) {
    const GameDiscFiles files = makeGameDiscFiles(0, 1);
    // Builds a fresh folder for each disc, so no record from one case affects the next. The checks
    // use EXPECT because ASSERT returns without a value, which a lambda returning a string cannot
    // do.
    const auto isoError = [](const std::vector<IsoNode>& game) {
        ExeFolder f;
        EXPECT_TRUE(writeBinaryFile(f.exe / "g.iso", writeIsoImage({isoFolder("KAVEL", game)})));
        EXPECT_FALSE(f.run(f.exe));
        EXPECT_TRUE(f.noLeftovers());
        // Nothing outside the import root, whatever the disc's names.
        EXPECT_EQ(std::distance(fs::directory_iterator(f.base.path), {}), 1);
        return f.error;
    };
    // The name with "../" must be neither matched as KV-DATA.RSC nor followed as a path, so the
    // archive counts as absent.
    EXPECT_EQ(isoError({isoFile("../KV-DATA.RSC", files.dataArchive), isoFile("KV-SLIDE.RSC", files.slideArchive)}),
              "Disc does not contain Kavel/KV-DATA.RSC");
    EXPECT_EQ(isoError({isoFile("KV-DATA.RSC", files.dataArchive)}), "Disc does not contain Kavel/KV-SLIDE.RSC");
    EXPECT_EQ(isoError({isoFolder("KV-DATA.RSC", {}), isoFile("KV-SLIDE.RSC", files.slideArchive)}),
              "Invalid game resource extent: KV-DATA.RSC");
    EXPECT_EQ(isoError({isoFile("KV-DATA.RSC", files.dataArchive), isoFile("KV-SLIDE.RSC", {1, 2, 3})}),
              "Disc contains invalid or truncated game archives");

    ExeFolder partial;
    const fs::path cue = writeGameDiscBinCue(partial.exe, files);
    std::vector<uint8_t> bin = readFileBytes(partial.exe / "game.bin");
    bin.push_back(0);
    ASSERT_TRUE(writeBinaryFile(partial.exe / "game.bin", bin));
    EXPECT_FALSE(partial.run(cue));
    EXPECT_EQ(partial.error, "BIN ends in a partial audio sector");
    // Drops the extra byte and three whole sectors, 1 + 3 * 2352 = 7057 bytes. The length is a
    // whole number of sectors again, so the failure now comes from the track's extent and not from
    // a partial sector.
    bin.resize(bin.size() - 1 - 3 * 2352);
    ASSERT_TRUE(writeBinaryFile(partial.exe / "game.bin", bin));
    EXPECT_FALSE(partial.run(cue));
    EXPECT_EQ(partial.error, "Invalid CUE audio extent");
    EXPECT_TRUE(partial.noLeftovers());
}

TEST(PrepareDataTest, NotEnoughFreeSpace) {
    ExeFolder f;
    writeGameDiscIso(f.exe, makeGameDiscFiles(0, 0));
    // The probe is a process-wide hook. It is put back straight after the run, before the message
    // is checked, so later tests measure the real disk again.
    const FreeSpaceProbe saved = freeSpaceProbe();
    freeSpaceProbe() = [](const fs::path&, uint64_t& available) {
        // Reports 1 MiB free, below the 2 MiB that the message says this disc needs.
        available = 1024 * 1024;
        return true;
    };
    EXPECT_FALSE(f.run(f.exe));
    freeSpaceProbe() = saved;
    EXPECT_EQ(f.error, "Not enough free space for game files. Need 2 MiB in " + f.root.string() +
                           ". Free space, then Retry.");
    EXPECT_TRUE(f.noLeftovers());
}

TEST(PrepareDataTest, CancelLeavesNothingAndTheNextRunSucceeds) {
    // One stopping point per entry, in the order an import reaches them. The position matters: the
    // expected folder contents below are chosen by index, so a new entry must keep the first two
    // and the last in place.
    const std::vector<std::function<bool(const ImportProgress&)>> stops = {
        [](const ImportProgress& p) { return p.label == "Looking for game resources"; },
        [](const ImportProgress& p) { return p.label == "Recovering interrupted import"; },
        [](const ImportProgress& p) { return p.phase == 1 && p.done > 0 && p.done < p.total; },
        [](const ImportProgress& p) { return p.phase == 2 && p.done > 0 && p.done < p.total; },
        [](const ImportProgress& p) { return p.label.rfind("Verifying ", 0) == 0; },
        [](const ImportProgress& p) { return p.label == "Publishing completed import"; },
        [](const ImportProgress& p) { return p.label == "Selecting game resources"; },
    };
    for (size_t i = 0; i < stops.size(); ++i) {
        ExeFolder f;
        const fs::path cue = writeGameDiscBinCue(f.exe, makeGameDiscFiles(100000, 2, 60));
        const uint64_t imageHash = fileHash(f.exe / "game.bin");
        // Something for the recovery to remove.
        writeTextFixture(f.root / ".import-1f-1" / ".ostra-staging", "Ostra staging v1\n");
        bool stopped = false;
        EXPECT_FALSE(f.run(cue, [&](const ImportProgress& p) {
            // Once stopped, every later report is refused too, so the import cannot carry on by
            // asking again.
            stopped = stopped || stops[i](p);
            return !stopped;
        })) << i;
        EXPECT_TRUE(stopped) << i;
        EXPECT_EQ(f.error, kCancelled) << i;
        EXPECT_EQ(f.location.resourceDir, "");
        EXPECT_FALSE(fs::exists(f.root / "current.txt")) << i;
        EXPECT_EQ(fileHash(f.exe / "game.bin"), imageHash);
        // The last stop comes after the finished folder was published but before it was selected.
        // The folder therefore stays, and the next run takes it without copying.
        const bool published = i == stops.size() - 1;
        // Stopped before the recovery, the earlier run's staging folder is still there.
        std::vector<std::string> names = {".import.lock"};
        if (i == 0) {
            // There is no lock file yet, so a cancel at the first report comes before the root is
            // locked.
            names = {".import-1f-1"};
        } else if (i == 1) {
            names = {".import-1f-1", ".import.lock"};
        } else if (published) {
            // The fingerprint folder sorts last. Its name is taken from the listing itself, so the
            // comparison below proves only that nothing else is there; the two checks that follow
            // prove that it is a proper import.
            names.push_back(fs::path(f.rootNames().back()).string());
            EXPECT_TRUE(isFingerprintText(names.back()));
            EXPECT_TRUE(readFileManifest(f.root / names.back(), true, {}));
        }
        EXPECT_EQ(f.rootNames(), names) << i;
        ASSERT_TRUE(f.run(cue)) << f.error;
        EXPECT_EQ(f.copied(), !published) << i;
        EXPECT_TRUE(readFileManifest(f.location.resourceDir, true, {}));
    }
}

TEST(PrepareDataTest, AKilledRunIsRecoveredByTheNext) {
    int recovered = 0;
    // The number of the report at which the child is killed.
    for (const int k : {2, 5, 9, 14, 20, 24}) {
        ExeFolder f;
        const fs::path cue = writeGameDiscBinCue(f.exe, makeGameDiscFiles(100000, 2, 60));
        const int status = inChild([&] {
            int count = 0;
            f.run(cue, [&](const ImportProgress&) {
                if (++count == k) {
                    // SIGKILL cannot be caught, so no cleanup runs and the staging folder stays as
                    // a real crash would leave it.
                    std::raise(SIGKILL);
                }
                return true;
            });
            return 0;
        });
        // Fails if the import finished before its k-th report, so a kill point that is never
        // reached does not pass unnoticed.
        ASSERT_TRUE(WIFSIGNALED(status)) << k;
        ASSERT_TRUE(f.run(cue)) << f.error;
        for (const auto& p : f.reports) {
            recovered += p.label == "Recovering interrupted import" ? 1 : 0;
        }
        EXPECT_TRUE(f.noLeftovers()) << k;
        // Holds for all six kill points, so each of them must fall before the import is published.
        EXPECT_TRUE(f.copied()) << k;
        EXPECT_TRUE(readFileManifest(f.location.resourceDir, true, {}));
    }
    EXPECT_GE(recovered, 4); // every kill after the staging folder exists
}

TEST(PrepareDataTest, WriteFailuresRemoveTheStagingFolder) {
    // The size limit of a file in the child, set at the start or at the first report of a label:
    // the marker, an archive copy, a track, the manifest and the selection record fail in turn.
    struct Case {
        rlim_t limit;
        std::string atLabel;
        std::string message; // the start of the error; staging + ". File too large..." follows when set
        bool inStaging;
    };
    // The limits rise so that earlier writes fit and the next kind of file fails: at 50000 the
    // marker is written but an archive is not, and at 100000 the archives pass but a track does
    // not. The last two cases wait for a label, so the copies are complete before the limit drops
    // to 0.
    const std::vector<Case> cases = {
        {0, "", "Cannot mark import staging: ", true},
        {50000, "", "Cannot write imported resource: ", true},
        {100000, "", "Cannot write music track: ", true},
        {0, "Verifying kv-data.rsc", "Cannot save verification record: ", true},
        {0, "Selecting game resources", "Cannot save imported-data location", false},
    };
    for (const Case& c : cases) {
        ExeFolder f;
        // The 5000-byte intro stays below both non-zero limits, so it cannot be the file that
        // fails there.
        const fs::path cue = writeGameDiscBinCue(f.exe, makeGameDiscFiles(5000, 2, 60));
        fs::create_directories(f.root);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const int status = inChild([&] {
            ::close(channel[0]);
            // Passing the limit raises SIGXFSZ, which would end the process by default. When it is
            // ignored, the write fails with the "File too large" error that the import has to
            // report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Sets the hard limit as well as the soft one. Only the child is bound by it, so the
            // parent can repeat the import normally afterwards.
            const rlimit size{c.limit, c.limit};
            if (c.atLabel.empty()) {
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            const bool ok = f.run(cue, [&](const ImportProgress& p) {
                if (p.label == c.atLabel) {
                    ::setrlimit(RLIMIT_FSIZE, &size);
                }
                return true;
            });
            // A pipe is not bound by the file size limit.
            const ssize_t written = ::write(channel[1], f.error.data(), f.error.size());
            // The exit code is 1 if the import succeeded against expectation or if the error text
            // did not go through the pipe whole.
            return ok || written != static_cast<ssize_t>(f.error.size()) ? 1 : 0;
        });
        ::close(channel[1]);
        std::string error;
        char buffer[512];
        // Ends at end of file, which needs the parent's own write end closed first. The child has
        // already exited by then, so its message must fit in the pipe's buffer or both sides would
        // wait for each other.
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
            error.append(buffer, static_cast<size_t>(n));
        }
        ::close(channel[0]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.message << " " << error;
        if (c.inStaging) {
            // The staging folder's full name is not known here, so the text is checked up to
            // ".import-" and the reason after the name is looked for separately.
            EXPECT_EQ(error.rfind(c.message + f.root.string() + "/.import-", 0), 0u) << error;
            EXPECT_NE(error.find(". File too large. Check the destination and Retry."), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        EXPECT_TRUE(f.noLeftovers()) << c.message;
        EXPECT_FALSE(fs::exists(f.root / "current.txt"));
        ASSERT_TRUE(f.run(cue)) << f.error;
    }
}

TEST(PrepareDataTest, AnotherImportPublishedFirst) {
    ExeFolder f;
    const GameDiscFiles files = makeGameDiscFiles(0, 0);
    writeGameDiscIso(f.exe, files);
    // Another run publishes the same fingerprint while this one builds: a valid folder is taken.
    fs::path target;
    ASSERT_TRUE(f.run(f.exe, [&](const ImportProgress& p) {
        if (p.label == "Publishing completed import") {
            // The staging name is ".import-", the fingerprint, a dash and a suffix. The prefix has
            // 8 characters, so ".import-1f-1" has its last dash at 10 and gives substr(8, 2),
            // "1f". Staging sorts first in the root, hence front.
            target = f.root / f.rootNames().front().substr(8, f.rootNames().front().rfind('-') - 8);
            writeImportFolder(target, files, true);
        }
        return true;
    })) << f.error;
    EXPECT_TRUE(f.noLeftovers());
    fs::remove_all(f.root);
    // The same race again from an empty root, but now the folder that appears first holds only a
    // one-byte archive. It must be neither accepted nor replaced by the finished staging folder:
    // the run fails and staging is removed.
    EXPECT_FALSE(f.run(f.exe, [&](const ImportProgress& p) {
        if (p.label == "Publishing completed import") {
            for (const std::string& name : f.rootNames()) {
                if (isGeneratedTempName(name, ".import-")) {
                    target = f.root / name.substr(8, name.rfind('-') - 8);
                    writeTextFixture(target / "kv-data.rsc", "x");
                }
            }
        }
        return true;
    }));
    EXPECT_EQ(f.error, "Another import produced invalid data");
    EXPECT_TRUE(f.noLeftovers());
}

} // namespace
} // namespace kavel
