// fuzz-link: kavel_import
// CUE sheets beside a small BIN: any input parses or fails with a message; a parsed sheet names
// a file of its own folder and describes one data track followed by ordered audio tracks.
// sample-world: .cue

#include "import_scratch.h"
#include "import/disc_image.h"

#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavel;
    const std::filesystem::path folder = fuzzimport::scratchDir() / "cue";
    static const bool prepared = [&] {
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bin(2352 * 40, 0);
        for (const char* name : {"kavel.bin", "disc.bin", "game.bin"}) {
            fuzzimport::writeInput(folder / name, bin.data(), bin.size());
        }
        return true;
    }();
    (void)prepared;
    fuzzimport::writeInput(folder / "disc.cue", data, size);
    try {
        const DiscSource source = parseCueSheet(folder / "disc.cue");
        if (source.imagePath.parent_path() != folder || !std::filesystem::is_regular_file(source.imagePath) ||
            source.tracks.empty() || source.tracks[0].audio) {
            std::abort();
        }
        for (size_t i = 1; i < source.tracks.size(); ++i) {
            if (!source.tracks[i].audio || source.tracks[i].index01 <= source.tracks[i - 1].index01 ||
                source.tracks[i].number <= source.tracks[i - 1].number) {
                std::abort();
            }
        }
        try {
            DiscImage image = openDiscImage(source);
            indexDiscResources(image);
        } catch (const std::runtime_error&) {
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
