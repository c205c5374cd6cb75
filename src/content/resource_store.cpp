/*
 * Maps canonical resource names to files on disk and to entries of two archives. Opening walks the
 * directory tree into looseFiles, then finds both archives through that index, so their names
 * match whatever case the disk uses. A read turns the name into a key, refuses keys with forbidden
 * parts, and then tries the loose file, the data archive and the slide archive in that order.
 * Exceptions from the file system and the archives are caught in open and read and become a false
 * result.
 */
#include "content/resource_store.h"

#include "import/paths.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace kavel {

namespace fs = std::filesystem;

namespace {

// Both archive names are written in canonical form because openStore looks them up in looseFiles
// without converting them.
const char* const kDataArchiveName = "KV-DATA.RSC";
const char* const kSlideArchiveName = "KV-SLIDE.RSC";
// When neither archive is there, the presence of this one key decides whether the directory is
// accepted as an extracted tree.
const char* const kExtractedTreeMarker = "UNDERGROUND\\T1U1.3DG";

std::string cannotAccess(const std::error_code& ec) {
    return "Cannot access game data: " + ec.message();
}

// Names that could leave the game-data tree or name a device are never looked up.
bool isRefusedKey(const std::string& key) {
    if (key.empty() || key.front() == '\\' || key.find(':') != std::string::npos) {
        return true;
    }
    size_t start = 0;
    // The bound includes key.size() so that the piece after a trailing backslash is also seen. For
    // "A\.." the pieces are "A" at 0 and ".." at 2, and the second refuses the key.
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) {
            end = key.size();
        }
        const std::string_view piece(key.data() + start, end - start);
        if (piece == "." || piece == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Fills store.looseFiles from the tree; returns false with store.error set.
bool indexLooseFiles(ResourceStore& store) {
    std::error_code ec;
    fs::recursive_directory_iterator it(store.root, fs::directory_options::none, ec);
    if (ec) {
        store.error = cannotAccess(ec);
        return false;
    }
    const fs::path rootPath(store.root);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A failed increment can also leave the iterator at the end, which stops the loop before
        // this test, so ec is checked again below.
        if (ec) {
            break;
        }
        const fs::file_status status = it->status(ec);
        if (ec) {
            // A link whose target is gone is simply not a file of the tree.
            if (status.type() != fs::file_type::not_found) {
                store.error = cannotAccess(ec);
                return false;
            }
            ec.clear();
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        const std::string relative = lexicallyRelativePath(it->path(), rootPath).string();
        const auto [slot, inserted] = store.looseFiles.emplace(canonicalResourceName(relative), it->path().string());
        // Two files can share a key: names differing in case do, and so do data/x and
        // common/data/x, both COMMON\DATA\X. Failing here keeps the result independent of the
        // directory order.
        if (!inserted) {
            store.error = "Ambiguous case-insensitive resource: " + relative;
            return false;
        }
    }
    if (ec) {
        store.error = cannotAccess(ec);
        return false;
    }
    return true;
}

bool openStore(ResourceStore& store) {
    std::error_code ec;
    const fs::file_status status = fs::status(store.root, ec);
    // A missing path also sets ec, with type not_found; it passes on to the directory test and its
    // clearer message.
    if (ec && status.type() != fs::file_type::not_found) {
        store.error = cannotAccess(ec);
        return false;
    }
    if (!fs::is_directory(status)) {
        store.error = "Not a game-data directory: " + store.root;
        return false;
    }
    if (!indexLooseFiles(store)) {
        return false;
    }
    const std::pair<const char*, RscArchive*> archives[] = {{kDataArchiveName, &store.dataArchive},
                                                            {kSlideArchiveName, &store.slideArchive}};
    for (const auto& [key, archive] : archives) {
        const auto found = store.looseFiles.find(key);
        // An absent archive is no error, but one that is there and cannot be opened fails the
        // whole store.
        if (found != store.looseFiles.end() && !archive->open(found->second)) {
            store.error =
                "Invalid or truncated archive: " + found->second + ". Restore it from your original disc image.";
            return false;
        }
    }
    store.archivesPresent = store.archivesInUse();
    if (store.archivesPresent) {
        return true;
    }
    if (store.looseFiles.count(kExtractedTreeMarker) != 0) {
        return true;
    }
    store.error = "No Kavel resources in " + store.root +
                  ". Supply the directory containing kv-data.rsc, or an extracted resource tree.";
    return false;
}

// Returns false when the key is absent; a failed read throws instead and ends in the catch of
// ResourceStore::read.
bool readFromArchive(const RscArchive& archive, const std::string& key, std::vector<uint8_t>& out) {
    const int index = archive.findEntry(key);
    if (index < 0) {
        return false;
    }
    out = archive.readEntry(static_cast<uint32_t>(index));
    return true;
}

} // namespace

// Slashes and case are settled first so that the prefix tests match: "../data/a.txt" becomes
// "..\DATA\A.TXT", then "DATA\A.TXT", then "COMMON\DATA\A.TXT". A second "..\" stays and makes
// isRefusedKey reject the key.
std::string canonicalResourceName(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c == '/') {
            c = '\\';
        }
    }
    if (key.size() > 2 && key.compare(0, 3, "..\\") == 0) {
        key.erase(0, 3);
    }
    if (key.size() > 4 && key.compare(0, 5, "DATA\\") == 0) {
        key.insert(0, "COMMON\\");
    }
    return key;
}

bool readLooseFile(const std::string& path, std::vector<uint8_t>& out) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        // The size is bounded before the buffer is allocated; a failed tellg gives -1 and is
        // refused too.
        if (!in || end < 0 || static_cast<uint64_t>(end) > kMaxLooseFileSize) {
            return false;
        }
        const size_t size = static_cast<size_t>(end);
        in.seekg(0, std::ios::beg);
        if (!in) {
            return false;
        }
        std::vector<uint8_t> bytes(size);
        if (size != 0) {
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
            if (!in || static_cast<size_t>(in.gcount()) != size) {
                return false;
            }
        }
        out = std::move(bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ResourceStore::open(const std::string& rootPath) {
    // Copied before the reset: rootPath may be this store's own root.
    std::string newRoot = rootPath;
    *this = ResourceStore{};
    root = std::move(newRoot);
    try {
        return openStore(*this);
    } catch (const std::exception& e) {
        error = std::string("Cannot access game data: ") + e.what();
        return false;
    }
}

bool ResourceStore::read(const std::string& name, std::vector<uint8_t>& out) const {
    out.clear();
    try {
        const std::string key = canonicalResourceName(name);
        if (isRefusedKey(key)) {
            return false;
        }
        const auto loose = looseFiles.find(key);
        if (loose != looseFiles.end()) {
            // A loose file hides an archive entry of the same key, even when reading it fails:
            // there is no fallback to the archives.
            return readLooseFile(loose->second, out);
        }
        return readFromArchive(dataArchive, key, out) || readFromArchive(slideArchive, key, out);
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
}

bool ResourceStore::archivesInUse() const {
    return !dataArchive.entries.empty() || !slideArchive.entries.empty();
}

} // namespace kavel
