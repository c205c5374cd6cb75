// fuzz-link: kavel_import
// ISO 9660 images: any input opens and indexes or fails with a message, and every indexed file
// is copied within its extent, only to names the import chooses.
// sample-world: .iso

#include "import_scratch.h"
#include "import/disc_image.h"
#include "import/resource_copy.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavel;
    const std::filesystem::path image = fuzzimport::scratchDir() / "disc.iso";
    fuzzimport::writeInput(image, data, size);
    const std::filesystem::path out = fuzzimport::freshFolder("out");
    DiscSource source;
    source.imagePath = image;
    try {
        DiscImage disc = openDiscImage(source);
        if (disc.volumeSpaceSize <= 16 || disc.root.extent >= disc.volumeSpaceSize) {
            std::abort();
        }
        const DiscIndex index = indexDiscResources(disc);
        int copied = 0;
        for (const auto& [name, entry] : index) {
            if (entry.extent >= disc.volumeSpaceSize || name.find(';') != std::string::npos) {
                std::abort();
            }
            if (entry.directory || entry.size > 4 * 1024 * 1024 || copied == 8) {
                continue;
            }
            try {
                copyDiscResource(disc, entry, out / "copy.bin", {}, name);
                if (std::filesystem::file_size(out / "copy.bin") != entry.size) {
                    std::abort();
                }
            } catch (const std::runtime_error&) {
            }
            ++copied;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
