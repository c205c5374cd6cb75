/*
 * Tries the possible sources of game data in a fixed order and settles on one folder. A folder
 * that already holds the archives or a COMMON folder is used in place; next come the import named
 * by the selection record and the archives in the import root itself; a disc image is imported
 * last. An import is keyed by the fingerprint of its source, built in a staging folder, published
 * under that name and only then selected. Helpers report failure by throwing, and prepareData
 * turns the exception into its error text after removing what the run left behind.
 */
#include "import/prepare_data.h"

#include "content/resource_store.h"
#include "content/rsc_archive.h"
#include "import/cd_audio.h"
#include "import/disc_image.h"
#include "import/fingerprint.h"
#include "import/import_lock.h"
#include "import/manifest.h"
#include "import/resource_copy.h"
#include "import/staging.h"

#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace kavel {

namespace {

namespace fs = std::filesystem;

// Absolute and lexically normal, without a trailing separator.
fs::path normalPath(const std::string& text) {
    // An empty argument means the current folder. "/games/kavel/" normalizes to a path with an
    // empty last element, which parent_path() cuts off to give "/games/kavel"; a bare root has no
    // relative part and stays. The result has to be uniform because prepareData compares these
    // paths and hashes their text.
    fs::path path = fs::absolute(text.empty() ? fs::path(".") : fs::path(text)).lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

std::string extensionUpper(const fs::path& path) {
    return asciiUpper(path.extension().string());
}

// The import a selection record names, if any.
std::optional<std::string> selectedImport(const fs::path& root, const fs::path& record) {
    std::string line;
    // Only lowercase hex digits are accepted, so the line can hold no separator or ".." and names
    // a direct child of root. An empty line would name root itself.
    if (!readRecordLine(record, line) || line.empty() ||
        line.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    // A record whose import has gone or no longer matches by size counts as no record, and the
    // caller goes on looking.
    if (!validateArchivePair(root / line)) {
        return std::nullopt;
    }
    return line;
}

DiscSource imageSource(const fs::path& path) {
    DiscSource source;
    source.imagePath = path;
    return source;
}

// One disc image of the folder: a CUE, or an ISO or BIN that no sheet names.
std::optional<DiscSource> searchDiscImage(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::vector<DiscSource> candidates;
    std::set<fs::path> namedBins;
    for (const fs::path& file : files) {
        // The sheets go first in a pass of their own, since a folder is listed in no particular
        // order and a BIN may come before the CUE that names it. With game.cue naming game.bin,
        // the second pass skips the BIN and one candidate is left, not two.
        if (extensionUpper(file) == ".CUE") {
            candidates.push_back(parseCueSheet(file));
            namedBins.insert(candidates.back().imagePath);
        }
    }
    for (const fs::path& file : files) {
        const std::string ext = extensionUpper(file);
        if (ext == ".ISO" || (ext == ".BIN" && !namedBins.contains(file))) {
            candidates.push_back(imageSource(file));
        }
    }
    // The choice is left to the user when there are several images; none at all is no error here.
    throwUnless(candidates.size() < 2, "Multiple disc images found in " + folder.string() +
                                           ". Select one with --data /path/to/image.iso (or .cue).");
    if (candidates.empty()) {
        return std::nullopt;
    }
    return std::move(candidates.front());
}

// The bytes the import will write: the three files and the WAV files of the audio tracks.
uint64_t importSize(const DiscIndex& index, const DiscSource& source, uint64_t& audioTracks) {
    uint64_t total = 0;
    for (const char* name : {"KV-DATA.RSC", "KV-SLIDE.RSC", "INTRO.AVI"}) {
        const auto found = index.find(name);
        if (found == index.end()) {
            // Only the movie may be missing from the disc; either archive missing ends the import
            // with this message.
            throwUnless(std::string(name) == "INTRO.AVI", std::string("Disc does not contain Kavel/") + name);
            continue;
        }
        throwUnless(!found->second.directory && found->second.size <= kMaxGameResourceSize,
                    std::string("Invalid game resource extent: ") + name);
        total += found->second.size;
    }
    audioTracks = 0;
    if (source.tracks.size() >= 2) {
        const uint64_t binSize = fs::file_size(source.imagePath);
        throwUnless(binSize % kRawSectorSize == 0, "BIN ends in a partial audio sector");
        // Starts at 1, because the first track holds the data; each later track becomes a WAV file
        // with a header of its own.
        for (size_t i = 1; i < source.tracks.size(); ++i) {
            total += kWavHeaderSize + cdAudioExtent(source, i, binSize).bytes;
            ++audioTracks;
        }
    }
    return total;
}

} // namespace

// Any number of images may lie in the folder, because the fingerprint decides which one belongs to
// the import. When none matches, the import simply stays without a movie.
void restoreMissingIntro(const fs::path& sourceFolder, const fs::path& importFolder, const std::string& fingerprint,
                         const ImportProgressCallback& progress) {
    if (!findEntryIgnoringCase(importFolder, "Intro.avi").empty()) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(sourceFolder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path& file = entry.path();
        const std::string ext = extensionUpper(file);
        DiscSource source;
        if (ext == ".CUE") {
            source = parseCueSheet(file);
        } else if (ext == ".ISO") {
            source = imageSource(file);
        } else if (ext == ".BIN") {
            // A BIN with a sheet of the same name is read through that sheet, as prepareData does
            // for a BIN it is given.
            const fs::path cue = findEntryIgnoringCase(sourceFolder, file.stem().string() + ".cue");
            source = cue.empty() ? imageSource(file) : parseCueSheet(cue);
        } else {
            continue;
        }
        if (sourceFingerprint(source) == fingerprint) {
            copyIntroMovie(source, importFolder, progress);
            return;
        }
    }
}

bool prepareData(const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                 std::string& error, const ImportProgressCallback& progress) {
    location = {};
    error.clear();
    OverallProgress overall;
    overall.callback = progress;
    // Steps report to this wrapper instead of the caller's callback, so that their progress also
    // goes into the running total. It refers to overall, which has to outlive it.
    const ImportProgressCallback report = [&overall](const ImportProgress& p) {
        return accumulateOverallProgress(overall, p);
    };
    // Both are declared outside the try block so that the handler still has the list of files to
    // delete, and the lock if one was taken.
    std::optional<ImportLock> lock;
    ImportRun run;
    try {
        reportProgress(report, ImportPhase::Locating, "Looking for game resources", 0, 0);
        const fs::path dataPath = normalPath(dataArg);
        const fs::path root = normalPath(importRoot);
        const fs::path sourceFolder = fs::is_directory(dataPath) ? dataPath : dataPath.parent_path();
        const bool besideExecutable = sourceFolder == root.parent_path();
        // The executable's own folder has one fixed record. Any other source folder gets a record
        // named by the hash of its path, so each keeps its own selection.
        const fs::path selectionRecord =
            besideExecutable ? root / kCurrentSelectionName
                             : root / ("location-" + hexFnv1a64(sourceFolder.string()) + ".txt");
        // Recovery comes after the lock, so that the remains of an interrupted run are handled
        // only while this process holds it.
        const auto takeLock = [&] {
            lock.emplace(acquireImportLock(root));
            recoverInterruptedImport(root, report);
        };

        std::optional<DiscSource> source;
        if (fs::is_directory(dataPath)) {
            const fs::path archive = findEntryIgnoringCase(dataPath, "kv-data.rsc");
            // From here the folder is either used as it is or refused: bad archives end the call
            // and no disc image is tried in their place.
            if (!archive.empty()) {
                RscArchive data;
                bool valid = data.open(archive.string());
                const fs::path slide = findEntryIgnoringCase(dataPath, "Kv-slide.rsc");
                if (valid && !slide.empty()) {
                    RscArchive slides;
                    valid = slides.open(slide.string());
                }
                throwUnless(valid && readFileManifest(dataPath, false, {}),
                            "Invalid or incomplete game archives in " + dataPath.string() +
                                ". Restore them from your original disc image.");
                location.resourceDir = dataPath.string();
                return true;
            }
            const fs::path common = findEntryIgnoringCase(dataPath, "COMMON");
            if (!common.empty() && fs::is_directory(common)) {
                ResourceStore store;
                // The store is opened only as a test; if it fails, the search goes on below.
                if (store.open(dataPath.string())) {
                    location.resourceDir = dataPath.string();
                    return true;
                }
            }
            // Without an import root there is nothing to recover, and the folder is not created
            // before an image has been found.
            if (fs::exists(root)) {
                takeLock();
            }
            if (const auto selected = selectedImport(root, selectionRecord)) {
                const fs::path folder = root / *selected;
                restoreMissingIntro(sourceFolder, folder, *selected, report);
                location.resourceDir = folder.string();
                return true;
            }
            if (besideExecutable && validateArchivePair(root)) {
                location.resourceDir = root.string();
                return true;
            }
            source = searchDiscImage(sourceFolder);
        } else if (fs::is_regular_file(dataPath)) {
            const std::string ext = extensionUpper(dataPath);
            throwUnless(ext == ".ISO" || ext == ".BIN" || ext == ".CUE",
                        "--data expects a resource directory, ISO, BIN or CUE");
            if (ext == ".CUE") {
                source = parseCueSheet(dataPath);
            } else if (ext == ".BIN") {
                const fs::path cue = findEntryIgnoringCase(dataPath.parent_path(), dataPath.stem().string() + ".cue");
                if (!cue.empty()) {
                    source = parseCueSheet(cue);
                    // A sheet of the same name may still describe another image, and importing
                    // that one would not be what the user asked for.
                    throwUnless(source->imagePath == dataPath,
                                "Adjacent CUE references a different BIN; select the intended CUE explicitly");
                } else {
                    source = imageSource(dataPath);
                }
            } else {
                source = imageSource(dataPath);
            }
        }

        if (!source) {
            // Also reached when the argument names a file that does not exist, such as an image
            // deleted after its import; the record of its parent folder can still supply the data.
            if (const auto selected = selectedImport(root, selectionRecord)) {
                location.resourceDir = (root / *selected).string();
                return true;
            }
            throw std::runtime_error("No game data found in " + dataPath.string() +
                                     ". Put your own Kavel ISO or BIN/CUE beside the game executable, or use --data "
                                     "with a resource directory or disc image.");
        }

        if (!lock) {
            fs::create_directories(root);
            takeLock();
        }
        const std::string fingerprint = sourceFingerprint(*source);
        const fs::path target = root / fingerprint;
        // The same image was imported before, so the archives are kept and only the movie step
        // runs.
        if (validateArchivePair(target)) {
            copyIntroMovie(*source, target, report);
        } else {
            // An existing folder that fails validation is not overwritten; the user is asked to
            // remove it.
            throwUnless(!fs::exists(target),
                        "Imported data is damaged. Remove this generated cache directory and retry with the original "
                        "image: " +
                            target.string());
            fs::create_directories(root);
            DiscImage image = openDiscImage(*source);
            const DiscIndex index = indexDiscResources(image);
            uint64_t audioTracks = 0;
            const uint64_t total = importSize(index, *source, audioTracks);
            // File bytes count twice, while the header of each WAV file counts only once. With
            // 1000 bytes of resources and one track of 2352 data bytes, that is 6704 plus one
            // header.
            overall.overallTotal = 2 * total - kWavHeaderSize * audioTracks;
            // Checked before the staging folder is built, so a full disk is noticed before the
            // long copy.
            checkFreeSpace(root, total);
            const fs::path staging = buildStagingFolder(root, fingerprint, image, index, *source, report, run);
            publishImport(staging, target, report, run);
        }
        // Comes last, so the record never names a folder that was neither validated nor published
        // in this run.
        selectImport(root, selectionRecord, fingerprint, report, run.temporaryFiles);
        location.resourceDir = target.string();
        return true;
    } catch (const std::exception& failure) {
        location = {};
        error = failure.what();
        std::error_code ignored;
        // Removal errors are ignored, so that error keeps the reason of the first failure and
        // nothing is thrown from here.
        for (const fs::path& file : run.temporaryFiles) {
            fs::remove(file, ignored);
        }
        if (!run.staging.empty()) {
            fs::remove_all(run.staging, ignored);
        }
        return false;
    }
}

} // namespace kavel
