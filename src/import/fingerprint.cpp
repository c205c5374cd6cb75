/*
 * Derives an import's identity from its disc source and sums the progress of its steps.
 * sourceFingerprint hashes path, size, write time and CUE text through hexFnv1a64, and
 * isGeneratedTempName accepts names carrying such a fingerprint. accumulateOverallProgress keeps
 * its running sums in the state passed to it, so one run must use one state throughout.
 */
#include "import/fingerprint.h"

#include "content/fnv1a.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace kavel {

std::string hexFnv1a64(std::string_view text) {
    uint64_t hash = fnv1a64(kFnv1a64Offset, text);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Digits come out lowest first, so 0x1a3 is built as 3a1 and then reversed. The loop runs at
    // least once, which gives 0 for a zero hash.
    do {
        out.push_back(kDigits[hash & 0xF]);
        hash >>= 4;
    } while (hash != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

int64_t imageWriteTime(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::filesystem::filesystem_error("last_write_time", path, std::error_code(errno, std::generic_category()));
    }
    // The start of 1970 becomes 116444736000000000; nanoseconds below a full 100 are dropped.
    return (static_cast<int64_t>(info.st_mtim.tv_sec) + kFileTimeEpochOffsetSeconds) * 10000000 +
           static_cast<int64_t>(info.st_mtim.tv_nsec) / 100;
}

std::string sourceFingerprint(const DiscSource& source) {
    const int64_t time = imageWriteTime(source.imagePath);
    const uint64_t size = std::filesystem::file_size(source.imagePath);
    const std::string text = "import-v1:" + source.imagePath.string() + ":" + std::to_string(size) + ":" +
                             std::to_string(time) + ":" + source.cueText;
    return hexFnv1a64(text);
}

bool isFingerprintText(std::string_view text) {
    return !text.empty() && text.size() <= kMaxFingerprintDigits &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isGeneratedTempName(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    const std::string_view rest = name.substr(prefix.size());
    // With the prefix tmp- the name tmp-1a3-42 splits into 1a3 and 42. A further dash lands in the
    // ticks and is refused.
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    const std::string_view ticks = rest.substr(dash + 1);
    return isFingerprintText(rest.substr(0, dash)) && !ticks.empty() &&
           ticks.find_first_not_of("0123456789") == std::string_view::npos;
}

bool accumulateOverallProgress(OverallProgress& state, const ImportProgress& report) {
    if (report.total != 0) {
        // A new label or phase starts from zero: 10 and then 30 of one label add 10 and 20, and 5
        // of the next adds 5.
        if (report.label != state.lastLabel || report.phase != state.lastPhase) {
            state.lastLabel = report.label;
            state.lastPhase = report.phase;
            state.lastDone = 0;
        }
        const uint64_t done = std::min(report.done, report.total);
        // A report that steps back adds nothing, as the unsigned difference would wrap.
        if (done >= state.lastDone) {
            state.overallDone += done - state.lastDone;
        }
        state.lastDone = done;
    }
    if (!state.callback) {
        return true;
    }
    ImportProgress passed = report;
    passed.overallDone = std::min(state.overallDone, state.overallTotal);
    passed.overallTotal = state.overallTotal;
    return state.callback(passed);
}

std::string importRootDirectory(const std::string& directory) {
    return (std::filesystem::path(directory) / "data").string();
}

} // namespace kavel
