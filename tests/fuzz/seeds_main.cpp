// Writes the generated seed corpus of every fuzz target: OUTDIR/<target>/<file>.
// Usage: kavel_fuzz_seeds [--only=writers|third-party] OUTDIR
// --only=writers leaves out the seeds made from third-party test data; --only=third-party writes
// those alone and exits with kLeftOut when their folder is missing, so that CTest shows them as
// skipped. Without --only every seed is written, and the missing folder is one line.
#include "fuzz/seeds.h"
#include "sample_world/sample_world_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kavel::fuzzseeds {

std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

Registration::Registration(const char* target, void (*write)(Sink&), bool thirdPartyData) {
    registry().push_back({target, write, thirdPartyData});
}

} // namespace kavel::fuzzseeds

namespace {

using SeedFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The exit code of --only=third-party when its seeds were left out (CTest's SKIP_RETURN_CODE).
constexpr int kLeftOut = 77;

} // namespace

int main(int argc, char** argv) {
    enum class Only { All, Writers, ThirdParty } only = Only::All;
    if (argc == 3 && std::string(argv[1]) == "--only=writers") {
        only = Only::Writers;
    } else if (argc == 3 && std::string(argv[1]) == "--only=third-party") {
        only = Only::ThirdParty;
    } else if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kavel_fuzz_seeds [--only=writers|third-party] OUTDIR\n");
        return 2;
    }
    // Some seeds are captures of sample levels: use the sample world of the build this program
    // belongs to unless told otherwise, so that it runs the same from any folder.
    setenv("KAVEL_BINARY_DIR", KAVEL_BUILD_DIR, 0);
    const std::filesystem::path sampleTree = kavel::sample_levels::sampleWorldTree();
    std::error_code missing;
    if (!std::filesystem::is_directory(sampleTree, missing)) {
        std::fprintf(stderr, "no sample world at %s: build the sample_world target first\n",
                     sampleTree.string().c_str());
        return 1;
    }
    const std::filesystem::path root(argv[argc - 1]);
    size_t count = 0;
    size_t failures = 0;
    bool leftOut = false;
    for (const auto& entry : kavel::fuzzseeds::registry()) {
        if ((only == Only::Writers && entry.thirdPartyData) || (only == Only::ThirdParty && !entry.thirdPartyData)) {
            continue;
        }
        kavel::fuzzseeds::Sink sink;
        entry.write(sink);
        leftOut = leftOut || sink.leftOut;
        for (const std::string& failure : sink.failures) {
            std::fprintf(stderr, "%s seeds: %s\n", entry.target, failure.c_str());
        }
        failures += sink.failures.size();
        const std::pair<const char*, const SeedFiles*> folders[] = {{"", &sink.files}, {"-large", &sink.largeFiles}};
        for (const auto& [suffix, files] : folders) {
            if (files->empty() && *suffix != '\0') {
                continue;
            }
            const std::filesystem::path dir = root / (std::string(entry.target) + suffix);
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            for (const auto& [name, bytes] : *files) {
                std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                if (!out) {
                    std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
                    return 1;
                }
                ++count;
            }
        }
    }
    std::printf("wrote %zu seed files\n", count);
    if (failures != 0) {
        std::fprintf(stderr, "%zu seeds could not be made\n", failures);
        return 1;
    }
    return only == Only::ThirdParty && leftOut ? kLeftOut : 0;
}
