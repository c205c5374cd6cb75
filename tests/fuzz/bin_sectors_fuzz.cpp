// fuzz-link: kavel_import
// Raw BIN sectors under a fixed sheet (a MODE1 or MODE2 data track and two audio tracks): the
// image is indexed, its files copied and its tracks extracted, or each step fails with a message.
// sample-world: .bin

#include "import_scratch.h"
#include "import/cd_audio.h"
#include "import/disc_image.h"
#include "import/resource_copy.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavel;
    const std::filesystem::path bin = fuzzimport::scratchDir() / "disc.bin";
    fuzzimport::writeInput(bin, data, size);
    const std::filesystem::path out = fuzzimport::freshFolder("bin-out");
    DiscSource source;
    source.imagePath = bin;
    // The audio tracks start in the last quarter of the image, at whole sectors.
    const uint64_t sectors = size / 2352;
    source.tracks = {{1, false, 0, true},
                     {2, true, sectors * 3 / 4 + 1, true},
                     {3, true, sectors * 7 / 8 + 2, true}};
    try {
        DiscImage image = openDiscImage(source);
        const DiscIndex index = indexDiscResources(image);
        for (const char* name : {"KV-DATA.RSC", "KV-SLIDE.RSC", "INTRO.AVI"}) {
            const auto found = index.find(name);
            if (found == index.end() || found->second.directory || found->second.size > 16 * 1024 * 1024) {
                continue;
            }
            try {
                copyDiscResource(image, found->second, out / "copy.bin", {}, name);
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    try {
        extractCdAudioTracks(source, out / "music", {});
        for (const char* name : {"track02.wav", "track03.wav"}) {
            if (std::filesystem::file_size(out / "music" / name) < 44 + 2352) {
                std::abort();
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
