/*
 * Finds a folder of imported game data and makes the folder that one run writes into. The search
 * tests each place with isGameDataDirectory, which looks at the file names first and opens a
 * resource store only when one of them fits. Run folders are named after the UTC clock, with a
 * counter added when the name is taken.
 */
#include "bench/data_lookup.h"

#include "content/resource_store.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

namespace fs = std::filesystem;

// Takes a copy because it rewrites the name. Only ASCII letters are folded, by hand, so the locale
// plays no part: "Common" becomes "COMMON" and matches.
bool isGameDataMarker(std::string name) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name == "KV-DATA.RSC" || name == "COMMON" || name == "UNDERGROUND";
}

// The first line of a selection record; empty when the file is missing, unreadable or its first
// line is too long to be a fingerprint.
std::string selectionLine(const fs::path& record) {
    std::ifstream in(record, std::ios::binary);
    if (!in) {
        return {};
    }
    // One byte more than the limit is read, so a full buffer without a line end proves that the
    // line is too long. Without a line end in a shorter file, the whole content is the line.
    std::string bytes(kMaxSelectionLineBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    const size_t end = bytes.find('\n');
    if (end == std::string::npos && bytes.size() > kMaxSelectionLineBytes) {
        return {};
    }
    return bytes.substr(0, end);
}

bool isLowerHex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

bool isGameDataDirectory(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || ec) {
        return false;
    }
    fs::directory_iterator it(dir, ec);
    if (ec) {
        throw fs::filesystem_error("directory_iterator::directory_iterator", dir, ec);
    }
    bool candidate = false;
    // The scan goes on after a match, so a listing error further on is still seen. A failed
    // increment ends the loop and leaves ec set for the check below.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        candidate = isGameDataMarker(it->path().filename().string()) || candidate;
    }
    if (ec) {
        throw fs::filesystem_error("directory_iterator::operator++", dir, ec);
    }
    if (!candidate) {
        return false;
    }
    ResourceStore store;
    return store.open(dir.string());
}

std::string findImportedGameData(const fs::path& dir) {
    if (isGameDataDirectory(dir)) {
        return dir.string();
    }
    for (const fs::path& tried : {dir / "data", dir}) {
        const std::string line = selectionLine(tried / "current.txt");
        // Only hex digits may pass, so the line can name nothing but a folder directly below
        // tried.
        if (isLowerHex(line) && isGameDataDirectory(tried / line)) {
            return (tried / line).string();
        }
        if (isGameDataDirectory(tried)) {
            return tried.string();
        }
    }
    throw std::runtime_error(kNoGameDataMessage);
}

fs::path createBenchmarkResultDirectory(const fs::path& output) {
    std::error_code ec;
    fs::create_directories(output, ec);
    if (ec) {
        throw fs::filesystem_error("create_directories", output, ec);
    }
    return createBenchmarkResultDirectory(output, utcTimestamp(true));
}

fs::path createBenchmarkResultDirectory(const fs::path& output, const std::string& stamp) {
    for (int n = 0; n < kMaxRunFolderNames; ++n) {
        const fs::path folder = output / (n == 0 ? stamp : stamp + "-" + std::to_string(n));
        std::error_code ec;
        // A false result with ec clear means that a directory of this name exists, so the next
        // name is tried: stamp, then stamp-1, up to stamp-9999.
        if (fs::create_directory(folder, ec)) {
            return folder;
        }
        if (ec) {
            throw fs::filesystem_error("create_directory", folder, ec);
        }
    }
    throw std::runtime_error("Cannot create a unique benchmark result directory");
}

std::string utcTimestamp(bool compact) {
    // The time is cut to whole seconds first, since to_time_t may round or truncate.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, compact ? "%Y%m%d-%H%M%S" : "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

} // namespace kavel
