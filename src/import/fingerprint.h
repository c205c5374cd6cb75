#pragma once

// The identities of the import: the fingerprint that names an import after its disc source, the
// temporary names built from it, the overall progress figures and the import root.

#include "import/disc_image.h"
#include "import/progress.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavel {

inline constexpr size_t kMaxFingerprintDigits = 16;
// Seconds from 1 January 1601 to 1 January 1970: file times count from the former.
inline constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600;

// FNV-1a 64 of text as lower-case hexadecimal without leading zeros.
std::string hexFnv1a64(std::string_view text);

// The image's last-write time in 100-nanosecond intervals since 1601. Throws the file-system
// error "last_write_time".
int64_t imageWriteTime(const std::filesystem::path& path);

// hexFnv1a64 of "import-v1:" + path + ":" + size + ":" + write time + ":" + CUE text.
std::string sourceFingerprint(const DiscSource& source);

// 1 to 16 characters of "0123456789abcdef".
bool isFingerprintText(std::string_view text);

// prefix + fingerprint + "-" + decimal digits.
bool isGeneratedTempName(std::string_view name, std::string_view prefix);

// The state of one run's overall progress, wrapping the caller's callback.
struct OverallProgress {
    std::string lastLabel;
    uint32_t lastPhase = 0;
    uint64_t lastDone = 0;
    uint64_t overallDone = 0;
    uint64_t overallTotal = 0;
    ImportProgressCallback callback;
};

// Adds the report's progress to the sums and hands it on with the overall figures filled in.
bool accumulateOverallProgress(OverallProgress& state, const ImportProgress& report);

// directory joined with "data".
std::string importRootDirectory(const std::string& directory);

} // namespace kavel
