/*
 * Builds an import in a temporary folder, publishes it under its final path and records it as the
 * selected one, in that order. ImportRun carries the staging path from build to publish, so a
 * caller can clean up after an exception. Files are flushed before the rename or replacement that
 * exposes them. Recovery works from what an interrupted run leaves on disk: generated names, the
 * staging marker and the text of the records. It leaves in place whatever it cannot recognise.
 */
#include "import/staging.h"

#include "import/background_hasher.h"
#include "import/cd_audio.h"
#include "import/file_helpers.h"
#include "import/fingerprint.h"
#include "import/manifest.h"
#include "import/resource_copy.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <fstream>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Writes text as a new file; false when opening, writing or closing fails.
bool writeTextFile(const std::filesystem::path& path, const std::string& text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer; an error from either the write or the close stays in the stream
    // state and reaches the return value.
    out.close();
    return static_cast<bool>(out);
}

// Recovery depends on this shape: recoverTemporaryRecord expects prefix, fingerprint and a dash at
// the start of the name.
std::filesystem::path temporaryName(const std::filesystem::path& root, const std::string& prefix,
                                    const std::string& fingerprint) {
    return root / (prefix + fingerprint + "-" + std::to_string(monotonicTicks()));
}

// Looks at the entry itself, so a link to a regular file does not count; neither does a missing
// path.
bool isPlainFile(const std::filesystem::path& path, std::error_code& ec) {
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

// Deletes the folder in three cases: its marker holds the expected text, it is empty, or its sole
// entry is an empty marker file. The last two are what a run leaves when it stops before the
// marker text is written. A folder with other content and no valid marker stays.
void recoverStagingFolder(const std::filesystem::path& folder, const ImportProgressCallback& progress) {
    const std::filesystem::path marker = folder / kStagingMarkerName;
    std::error_code ec;
    const bool markerIsFile = isPlainFile(marker, ec);
    std::string line;
    const bool markerValid = markerIsFile && readRecordLine(marker, line) && line == kStagingMarkerText;
    size_t entries = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ++entries;
    }
    if (ec) {
        return; // cannot tell what it holds: leave it
    }
    const bool markerOnly = markerIsFile && entries == 1 && std::filesystem::file_size(marker, ec) == 0 && !ec;
    if (!markerValid && entries != 0 && !markerOnly) {
        return; // not ours
    }
    reportProgress(progress, ImportPhase::Locating, "Recovering interrupted import", 0, 0);
    // remove_all removes a link inside the folder, never what it points to.
    std::filesystem::remove_all(folder, ec);
}

// Removes a record that is empty or whose line is the fingerprint in its own name: a file named
// .receipt-F-12 must hold F. One that is oversized, unreadable or does not match stays.
void recoverTemporaryRecord(const std::filesystem::path& file, const std::string& name) {
    std::error_code ec;
    if (!isPlainFile(file, ec)) {
        return;
    }
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxTemporaryRecordSize) {
        return;
    }
    const std::string prefix = name.rfind(".receipt-", 0) == 0 ? ".receipt-" : ".selected-";
    std::string line;
    const bool readable = readRecordLine(file, line);
    bool remove = size == 0;
    if (readable && isFingerprintText(line) && name.rfind(prefix + line + "-", 0) == 0) {
        remove = true;
    }
    if (remove) {
        std::filesystem::remove(file, ec);
    }
}

// Accepts .intro-123 but neither .intro- nor .intro-12a, matching the names copyIntroMovie gives
// its temporary files.
bool isIntroTemporaryName(const std::string& name) {
    const std::string prefix = ".intro-";
    return name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// Clears movie copies that stopped before their rename, looking only at the folder's top level.
// Paths are gathered first so that deletion does not disturb the listing. Errors are ignored, so a
// leftover that cannot be removed does not stop recovery.
void recoverPublishedImport(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (isIntroTemporaryName(it->path().filename().string()) && isPlainFile(it->path(), ec)) {
            leftovers.push_back(it->path());
        }
    }
    for (const auto& leftover : leftovers) {
        std::filesystem::remove(leftover, ec);
    }
}

// Flushes the files on up to threads helpers at once; the first failure is thrown once all are
// joined.
void syncFiles(const std::vector<std::filesystem::path>& files, unsigned threads) {
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto work = [&] {
        // The atomic increment hands each index to one thread, so no file is flushed twice and no
        // lock is needed to share the work.
        for (size_t i = next++; i < files.size(); i = next++) {
            // An exception leaving a helper thread would end the process. Catching it per file
            // also lets the remaining files be flushed.
            try {
                syncImportedPath(files[i], false);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    // A helper that cannot start is one fewer: the others and this thread flush its share.
    try {
        // The calling thread works too, so one helper fewer than the files is enough: 3 files and
        // 8 allowed threads start 2 helpers. With no files or one, none start.
        for (unsigned i = 0; i < threads && i + 1 < files.size(); ++i) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // Read without the lock, since the joins above have ended all other writers.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

bool readRecordLine(const std::filesystem::path& path, std::string& line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string text(kMaxRecordBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() counts as failure: a file shorter than the buffer sets the eof and fail flags in
    // normal use.
    if (in.bad()) {
        return false;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    // Without a newline the whole text read is the line, so a longer line is cut at 64 bytes. An
    // empty file gives an empty line and still succeeds.
    line = text.substr(0, text.find('\n'));
    return true;
}

std::filesystem::path buildStagingFolder(const std::filesystem::path& root, const std::string& fingerprint,
                                         DiscImage& image, const DiscIndex& index, const DiscSource& source,
                                         const ImportProgressCallback& progress, ImportRun& run) {
    const std::filesystem::path staging = temporaryName(root, ".import-", fingerprint);
    // False means that the name already exists; such a folder is refused rather than filled.
    if (!std::filesystem::create_directory(staging)) {
        fail("Cannot create import staging directory");
    }
    // Set as soon as the folder exists, so that a failure in any later step leaves the caller the
    // path to remove.
    run.staging = staging;

    const std::filesystem::path marker = staging / kStagingMarkerName;
    if (!writeTextFile(marker, std::string(kStagingMarkerText) + "\n")) {
        fail(describeWriteFailure("Cannot mark import staging", staging));
    }
    // The marker, its folder and the root are flushed before any game data is copied. A crash
    // during the copy then leaves a folder that recovery can recognise as its own.
    syncImportedPath(marker, false);
    syncImportedPath(staging, true);
    syncImportedPath(root, true);

    // Finished files are hashed on spare cores while the rest is copied; the helpers are joined
    // when this returns or throws, before the caller removes the folder.
    BackgroundHasher hasher(BackgroundHasher::spareCores());
    for (const char* name : {"kv-data.rsc", "Kv-slide.rsc"}) {
        const std::filesystem::path destination = staging / name;
        // Index keys are upper case, so kv-data.rsc is looked up as KV-DATA.RSC. Both archives are
        // required: at() throws when one is missing, while the movie below is optional.
        copyDiscResource(image, index.at(asciiUpper(name)), destination, progress, name);
        // Submitted only once the copy has closed the file, so the hash covers all of its bytes.
        hasher.submit(destination);
    }
    // Checked before the movie and audio are copied, so a bad disc fails without that work.
    if (!validateArchivePair(staging)) {
        fail("Disc contains invalid or truncated game archives");
    }
    const auto movie = index.find("INTRO.AVI");
    if (movie != index.end()) {
        const std::filesystem::path destination = staging / "Intro.avi";
        copyDiscResource(image, movie->second, destination, progress, "Intro.avi");
        hasher.submit(destination);
    }
    extractCdAudioTracks(source, staging / "music", progress,
                         [&hasher](const std::filesystem::path& track) { hasher.submit(track); });
    writeFileManifest(staging, progress, &hasher);
    hasher.stop();

    reportProgress(progress, ImportPhase::VerifyingAndSaving, "Verifying and saving imported files", 0, 0);
    // Listed after the manifest step, so that files added up to then are flushed as well.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    syncFiles(files, BackgroundHasher::spareCores());
    // Flushing a file does not cover its directory entry, so each folder is flushed after its
    // files, with the staging folder last.
    if (std::filesystem::is_directory(staging / "music")) {
        syncImportedPath(staging / "music", true);
    }
    syncImportedPath(staging, true);
    return staging;
}

// When the target already exists, its archives must validate; it is then kept and this run's
// staging folder is dropped. If they do not, the exception leaves run.staging set for the caller's
// cleanup.
void publishImport(const std::filesystem::path& staging, const std::filesystem::path& target,
                   const ImportProgressCallback& progress, ImportRun& run) {
    reportProgress(progress, ImportPhase::VerifyingAndSaving, "Publishing completed import", 0, 0);
    if (!std::filesystem::exists(target)) {
        std::filesystem::rename(staging, target);
    } else {
        if (!validateArchivePair(target)) {
            fail("Another import produced invalid data");
        }
        std::filesystem::remove_all(staging);
    }
    // Cleared before the last flush: from here the staging path is gone, and a failing flush must
    // not send the caller after it.
    run.staging.clear();
    syncImportedPath(target.parent_path(), true);
}

void selectImport(const std::filesystem::path& root, const std::filesystem::path& selectionRecord,
                  const std::string& fingerprint, const ImportProgressCallback& progress,
                  std::vector<std::filesystem::path>& temporaryFiles) {
    reportProgress(progress, ImportPhase::VerifyingAndSaving, "Selecting game resources", 0, 0);
    const std::string line = fingerprint + "\n";
    const std::filesystem::path receipt = temporaryName(root, ".receipt-", fingerprint);
    // Noted before the file is created, so that a partly written one is cleaned up too.
    temporaryFiles.push_back(receipt);
    if (!writeTextFile(receipt, line)) {
        fail("Cannot save imported-data location");
    }
    syncImportedPath(receipt, false);
    std::string reason;
    if (!replaceFile(receipt, selectionRecord, reason)) {
        fail("Cannot publish import receipt: " + reason);
    }
    const std::filesystem::path current = root / kCurrentSelectionName;
    // When the caller's record is current.txt itself, the replacement above has already selected
    // the import. Otherwise current.txt changes second, and a failure here leaves the caller's
    // record already naming the new import.
    if (selectionRecord != current) {
        const std::filesystem::path selected = temporaryName(root, ".selected-", fingerprint);
        temporaryFiles.push_back(selected);
        if (!writeTextFile(selected, line)) {
            fail("Cannot save selected game data");
        }
        syncImportedPath(selected, false);
        if (!replaceFile(selected, current, reason)) {
            fail("Cannot publish selected import: " + reason);
        }
        syncImportedPath(root, true);
    }
}

// Must not run while another import is being built under the same root, because a live staging
// folder passes the same marker test as an abandoned one. A root that cannot be listed throws.
void recoverInterruptedImport(const std::filesystem::path& root, const ImportProgressCallback& progress) {
    // Collected first: removing entries while listing would disturb the listing.
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        entries.push_back(entry);
    }
    for (const auto& entry : entries) {
        // The link itself is examined, not its target, so recovery never deletes through a link
        // placed in the root.
        const std::filesystem::file_status own = std::filesystem::symlink_status(entry.path());
        if (std::filesystem::is_symlink(own)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const bool folder = std::filesystem::is_directory(own);
        if (isGeneratedTempName(name, ".import-") && folder) {
            recoverStagingFolder(entry.path(), progress);
        } else if ((isGeneratedTempName(name, ".receipt-") || isGeneratedTempName(name, ".selected-")) &&
                   std::filesystem::is_regular_file(own)) {
            recoverTemporaryRecord(entry.path(), name);
        } else if (isFingerprintText(name) && folder) {
            recoverPublishedImport(entry.path());
        }
    }
}

} // namespace kavel
