/*
 * Writes a folder's verification record and later holds folders against it. The writer walks the
 * folder, keeps the files whose relative names isManifestEntryName accepts and puts one line of
 * name, size and hash for each below the header line. The reader applies the same header, name
 * test and length limit, so a change to the format has to be made on both sides.
 * validateArchivePair uses the quick form that compares sizes, checkImportedFiles the slow one
 * that hashes the listed files as well.
 */
#include "import/manifest.h"

#include "content/rsc_archive.h"
#include "import/background_hasher.h"
#include "import/file_helpers.h"
#include "import/paths.h"
#include "import/resource_copy.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Decimal digits only, within 64 bits.
bool parseDecimal(const std::string& text, uint64_t& out) {
    if (text.empty()) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. With
        // 1844674407370955161 read so far, a digit 5 gives a bound of that same number and passes
        // as UINT64_MAX; a digit 6 lowers the bound to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    // Written only on success, so a refused word leaves `out` as it was.
    out = value;
    return true;
}

// Splits a line into blank-separated words.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        size_t end = i;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        // Blanks at the end of a line leave end equal to i; they must not add an empty word,
        // because the reader counts the words.
        if (end > i) {
            words.push_back(line.substr(i, end - i));
        }
        i = end;
    }
    return words;
}

// Joins the elements with '/' whatever the platform's separator is, so "music\track02.wav" on
// Windows is recorded as "music/track02.wav", the form isManifestEntryName expects. Paths that
// cannot be related give an empty name, which that test refuses.
std::string relativeName(const std::filesystem::path& entry, const std::filesystem::path& folder) {
    std::string name;
    for (const auto& element : lexicallyRelativePath(entry, folder)) {
        if (!name.empty()) {
            name += '/';
        }
        name += element.string();
    }
    return name;
}

} // namespace

bool isManifestEntryName(const std::string& name) {
    if (name == "kv-data.rsc" || name == "Kv-slide.rsc" || name == "Intro.avi") {
        return true;
    }
    // 11 characters of "music/track", 2 digits and 4 of ".wav" make 17. The length is tested first
    // so that the indexes 11 and 12 exist. No accepted name holds a blank, so a record line splits
    // back into exactly three words.
    return name.size() == 17 && name.compare(0, 11, "music/track") == 0 && isDigit(name[11]) && isDigit(name[12]) &&
           name.compare(13, 4, ".wav") == 0;
}

void writeFileManifest(const std::filesystem::path& folder, const ImportProgressCallback& progress,
                       BackgroundHasher* hasher) {
    const std::filesystem::path manifest = folder / kManifestName;
    std::string text = std::string(kManifestHeader) + "\n";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!std::filesystem::is_regular_file(entry.path())) {
            continue;
        }
        const std::string name = relativeName(entry.path(), folder);
        if (!isManifestEntryName(name)) {
            continue;
        }
        const uint64_t size = std::filesystem::file_size(entry.path());
        uint64_t hash = 0;
        uint64_t hashedSize = 0;
        // The hasher's result counts only when it covered as many bytes as the file has now;
        // otherwise the file is hashed here.
        if (hasher != nullptr && hasher->take(entry.path(), hash, hashedSize) && hashedSize == size) {
            reportProgress(progress, ImportPhase::VerifyingAndSaving, "Verifying " + entry.path().filename().string(),
                           size, size);
        } else {
            hash = hashFile(entry.path(), progress);
        }
        text += name + " " + std::to_string(size) + " " + std::to_string(hash) + "\n";
    }
    // The reader keeps 4096 bytes; a longer record would never be accepted again.
    if (text.size() > kMaxManifestSize) {
        throw std::runtime_error(
            "Disc has too many audio tracks to import (verification record over 4096 bytes)");
    }
    // Cleared so that an error code left by an earlier call is not taken for the cause of this
    // failure.
    errno = 0;
    std::ofstream out(manifest, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error(describeWriteFailure("Cannot create verification record", manifest));
    }
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream's buffer, so a write that fails only then, on a full disk for
    // instance, still shows in the test below.
    out.close();
    if (!out) {
        throw std::runtime_error(describeWriteFailure("Cannot save verification record", manifest));
    }
}

bool readFileManifest(const std::filesystem::path& folder, bool verifyHashes, const ImportProgressCallback& progress) {
    const std::filesystem::path manifest = folder / kManifestName;
    // symlink_status looks at the entry itself. A dangling link is therefore refused below, where
    // status() would call it not found and accept the folder as one without a manifest.
    const std::filesystem::file_status own = std::filesystem::symlink_status(manifest);
    if (own.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    if (own.type() != std::filesystem::file_type::regular) {
        return false; // a link, a folder or anything else
    }
    if (std::filesystem::file_size(manifest) > kMaxManifestSize) {
        return false;
    }
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        return false;
    }
    // One byte more than the limit is asked for, so 4097 bytes received mean the file is too long.
    // A shorter file ends the read early and sets failbit, which is normal here; that is why only
    // bad() is tested afterwards.
    std::string text(static_cast<size_t>(kMaxManifestSize) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxManifestSize || in.bad()) {
        return false; // grew since the size check, or unreadable
    }
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kManifestHeader) {
        return false;
    }
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        const std::vector<std::string> words = splitWords(line);
        uint64_t size = 0;
        uint64_t hash = 0;
        // The word count is tested first because the other tests index into words.
        if (words.size() != 3 || !parseDecimal(words[1], size) || !parseDecimal(words[2], hash) ||
            !isManifestEntryName(words[0])) {
            return false;
        }
        if (!seen.insert(words[0]).second) {
            return false;
        }
        const std::filesystem::path path = folder / words[0];
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path))) {
            return false;
        }
        // The music folder itself may be a link; the file must then still lie in the folder.
        if (words[0].find('/') != std::string::npos &&
            std::filesystem::is_symlink(std::filesystem::symlink_status(path.parent_path()))) {
            return false;
        }
        const std::filesystem::file_status status = std::filesystem::status(path);
        if (status.type() == std::filesystem::file_type::not_found ||
            status.type() != std::filesystem::file_type::regular) {
            return false;
        }
        if (std::filesystem::file_size(path) != size) {
            return false;
        }
        // Left for last because it reads the whole file, while the tests above need only directory
        // data.
        if (verifyHashes && hashFile(path, progress) != hash) {
            return false;
        }
    }
    // The movie and the music tracks may be missing from the record, the two archives may not.
    return seen.contains("kv-data.rsc") && seen.contains("Kv-slide.rsc");
}

bool validateArchivePair(const std::filesystem::path& folder) {
    if (!std::filesystem::is_directory(folder)) {
        return false;
    }
    const std::filesystem::path data = findEntryIgnoringCase(folder, "kv-data.rsc");
    const std::filesystem::path slide = findEntryIgnoringCase(folder, "Kv-slide.rsc");
    if (data.empty() || slide.empty()) {
        return false;
    }
    RscArchive dataArchive;
    RscArchive slideArchive;
    // Both archives must open before the manifest is read; file hashes are not compared here.
    return dataArchive.open(data.string()) && slideArchive.open(slide.string()) &&
           readFileManifest(folder, false, {});
}

bool checkImportedFiles(const std::string& folder, std::string& error, const ImportProgressCallback& progress) {
    try {
        if (!readFileManifest(folder, true, progress)) {
            error = "Imported game files are missing or damaged in " + folder +
                    ". Restore the import from your original disc image.";
            return false;
        }
    } catch (const std::exception& failure) {
        // ImportCancelled is a std::runtime_error, so a cancelled check ends here too, with its
        // message in error.
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

} // namespace kavel
